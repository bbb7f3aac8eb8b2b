// Tests that drive real X11 windows share one display (CI runs every test
// under a single Xvfb): pointer and keyboard grabs, and windows read back
// where others may overlap them, make them interfere when ctest runs them
// side by side. Each holds this lock (a file lock per display, across
// processes) while it uses the display.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace mvtest {

class XDisplayLock {
 public:
  XDisplayLock() {
    const char* display = std::getenv("DISPLAY");
    std::string name = "/tmp/mv-x-tests";
    for (const char* c = display ? display : ""; *c; ++c)
      name += (*c >= '0' && *c <= '9') ? *c : '_';
    name += ".lock";
    fd_ = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~XDisplayLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  XDisplayLock(const XDisplayLock&) = delete;
  XDisplayLock& operator=(const XDisplayLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace mvtest
