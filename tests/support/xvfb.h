// A private X server for tests that open real windows.
#pragma once

#include <sys/types.h>

#include <string>

namespace velk::test {

// An Xvfb server of our own on the first free display it finds; stopped with the object.
// display() is empty when Xvfb is not installed or did not come up.
class Xvfb {
 public:
  // screen: Xvfb's "-screen 0" geometry, WIDTHxHEIGHTxDEPTH.
  explicit Xvfb(const std::string& screen = "800x600x24");
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }
  // Points DISPLAY at this server and SDL at its X11 driver; false when there is no server.
  bool useForSdl() const;
  // A press and release of the first mouse button at (x, y) of the screen, as a person's click
  // (through the server's XTEST extension); false when the server or the X libraries are missing.
  bool click(int x, int y) const;
  // Asks every top-level window of that title to close, as a window manager's close button does
  // (WM_DELETE_WINDOW); false when none was found.
  bool closeWindow(const std::string& title) const;

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace velk::test
