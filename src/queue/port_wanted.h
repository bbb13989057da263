// The window's "I want this port" mark: while a person's send waits for the
// modem, the window leaves a mark that the queue's runner reads before each
// claim, so that the person's page goes before the queued ones. A mark is a
// file in the queue's folder, named after the port's device, that holds the
// window's process id and that the window keeps flock()ed while it wants
// the port: a mark left by a process that died is unlocked, and counts for
// nothing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace beepline::queue {

// Where the marks of the queue in queueFolder are kept.
std::filesystem::path PortMarkFolder(const std::filesystem::path& queueFolder);

// The mark's file for device ("/dev/ttyUSB0") in folder.
std::filesystem::path PortMarkFile(const std::filesystem::path& folder, std::string_view device);

// A mark that stands while the object lives (or until Drop).
class PortWantedMark {
 public:
  PortWantedMark() = default;
  // Leaves the mark for device in folder (made when missing). Ok() says
  // whether this object holds it; a mark that cannot be made, or that
  // another process holds for the same device, only means that the window
  // waits its turn like any other sender. Never waits more than a moment.
  PortWantedMark(const std::filesystem::path& folder, std::string_view device);
  ~PortWantedMark() { Drop(); }
  PortWantedMark(PortWantedMark&& other) noexcept;
  PortWantedMark& operator=(PortWantedMark&& other) noexcept;
  PortWantedMark(const PortWantedMark&) = delete;
  PortWantedMark& operator=(const PortWantedMark&) = delete;

  bool Ok() const { return m_fd >= 0; }
  void Drop();

 private:
  int m_fd = -1;
  std::filesystem::path m_file;
};

// Whether a live process has left the mark for device in folder.
bool PortWanted(const std::filesystem::path& folder, std::string_view device);

// Whether the queue's runner may claim a job for device now: no live mark
// stands for it and no program holds its lock.
bool PortFreeForQueue(const std::filesystem::path& folder, std::string_view device);

}  // namespace beepline::queue
