// The simulated serial port: a pseudo-terminal whose slave end Beepline
// opens as its COM port, and the symbolic link that names it.
#pragma once

#include <string>

namespace beepline::pager {

// Opens a pty in raw byte mode (no echo, no line editing, no CR/LF
// translation: the modem, not the tty, decides what is echoed) with a
// non-blocking master. The simulator keeps its own slave descriptor open, so
// that the master stays usable while no program has the port open and
// Beepline can close and reopen it (a change of port) at any time.
class PtyPort {
 public:
  PtyPort();
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  bool Ok() const { return m_master >= 0; }
  const std::string& Error() const { return m_error; }
  int Master() const { return m_master; }
  const std::string& SlaveName() const { return m_slaveName; }

  // Makes link a symbolic link to the slave, and holds the lock file
  // link + ".lock" (an flock, and the simulator's pid in it) while it has
  // the link. A link that another running simulator holds is refused, naming
  // its pid; one whose simulator has ended (the lock free, its pty gone) is
  // taken over. Only a symbolic link to a pseudo-terminal slave
  // ("/dev/pts/N", what an earlier run leaves behind when it is killed) is
  // replaced: any other file or link is the user's and is left alone, and
  // the call fails. Empty on success, else what went wrong.
  std::string Link(const std::string& link);
  // Removes the link again, if it still leads to this pty, and the lock.
  void Unlink();

 private:
  int m_master = -1;
  int m_slave = -1;
  std::string m_slaveName;
  // Takes the lock file at path; empty, or why not.
  std::string Lock(const std::string& path, const std::string& link);
  void Unlock();

  std::string m_link;
  int m_lockFd = -1;
  std::string m_lockPath;
  std::string m_error;
};

}  // namespace beepline::pager
