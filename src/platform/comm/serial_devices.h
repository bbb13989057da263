// The serial devices of this machine, as the modem settings offer them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace beepline::comm {

// One device that a COM port can be mapped to.
struct SerialDevice {
  std::string path;   // what the port map stores and the line opens
  std::string label;  // what the list shows
  bool operator==(const SerialDevice&) const = default;
};

// The serial devices under root ("/" on the machine itself; tests hand in a
// folder laid out like it): first the links of /dev/serial/by-id, shown by
// their names (they stay the same when a USB modem is plugged into another
// socket), then /dev/ttyUSB*, /dev/ttyACM* and /dev/ttyS*, each kind in
// number order (ttyS2 before ttyS10).
//
// Only devices that exist are listed: a link that leads nowhere is left out,
// and so is an on-board port that the kernel found no UART behind (its
// sys/class/tty/<name>/type reads 0; the kernel makes such nodes for every
// port it might have). The active system console (as root's
// sys/class/tty/console/active names it, links followed) is never listed:
// modem commands must not land there.
//
// Listing opens no device.
std::vector<SerialDevice> ListSerialDevices(const std::filesystem::path& root = "/");

}  // namespace beepline::comm
