/*
 * Starts Xvfb as a child process and learns its display from a pipe, so display_ is empty whenever
 * the server could not be started. click and closeWindow each load the X libraries by name on
 * first use, resolve the functions they need with dlsym, open their own connection to display_ and
 * close it before returning, so no connection outlives a call. The destructor stops the child with
 * SIGTERM and waits for it.
 */
#include "support/xvfb.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace velk::test {

Xvfb::Xvfb(const std::string& screen) {
  const char* exe = "/usr/bin/Xvfb";
  // Without the executable pid_ stays -1 and display_ empty, so the destructor does nothing.
  if (access(exe, X_OK) != 0) return;
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  // In the child, the write end's descriptor number goes on Xvfb's command line; pipe() does not
  // set close-on-exec, so the descriptor survives execl.
  if (pid_ == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    // -displayfd: the server picks a free display and writes its number to the pipe when ready.
    execl(exe, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
          "tcp", static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit leaves without running the parent's copied atexit
    // handlers or flushing its stdio buffers twice.
    _exit(127);
  }
  // With the parent's write end closed, a child that dies without writing gives end of file rather
  // than a wait for the full timeout.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  // The number is read one byte at a time until a newline, each byte waited for up to 10 seconds;
  // for example "12\n" gives ":12". A timeout, an error or end of file stops the loop.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    // waitpid blocks until the server has exited and reaps it, so no zombie is left behind.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool Xvfb::useForSdl() const {
  if (display_.empty()) return false;
  // These change the whole process's environment, so they only affect SDL video set up after this
  // call.
  setenv("DISPLAY", display_.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  return true;
}

namespace {

// The X client libraries, loaded by name: the test tree needs no X development headers.
void* x11Library() {
  // The function-local static makes dlopen run once; the handle is never closed, and a failed load
  // stays null for every later call.
  static void* x11 = dlopen("libX11.so.6", RTLD_NOW);
  return x11;
}

template <typename F>
F x11Function(void* library, const char* name) {
  return library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

}  // namespace

bool Xvfb::click(int x, int y) const {
  if (display_.empty()) return false;
  void* x11 = x11Library();
  // Loaded once, like libX11; either library missing makes every click fail.
  static void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
  if (!x11 || !xtst) return false;
  using OpenDisplay = void* (*)(const char*);
  using CloseDisplay = int (*)(void*);
  using Sync = int (*)(void*, int);
  using FakeMotion = int (*)(void*, int, int, int, unsigned long);
  using FakeButton = int (*)(void*, unsigned, int, unsigned long);
  auto open_display = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
  auto close_display = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
  auto sync = reinterpret_cast<Sync>(dlsym(x11, "XSync"));
  auto motion = reinterpret_cast<FakeMotion>(dlsym(xtst, "XTestFakeMotionEvent"));
  auto button = reinterpret_cast<FakeButton>(dlsym(xtst, "XTestFakeButtonEvent"));
  if (!open_display || !close_display || !sync || !motion || !button) return false;
  void* display = open_display(display_.c_str());
  if (!display) return false;
  // Each XSync waits until the server has handled the request, and the 50 ms pauses separate
  // motion, press and release. The button calls come before && ok, so a failed step still lets the
  // release be sent.
  bool ok = motion(display, -1, x, y, 0) != 0;
  sync(display, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ok = button(display, 1, 1, 0) != 0 && ok;
  sync(display, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ok = button(display, 1, 0, 0) != 0 && ok;
  sync(display, 0);
  close_display(display);
  return ok;
}

bool Xvfb::closeWindow(const std::string& title) const {
  if (display_.empty()) return false;
  void* x11 = x11Library();
  using Window = unsigned long;
  using Atom = unsigned long;
  // XClientMessageEvent, padded to the size of an XEvent (24 longs).
  struct ClientMessage {
    int type;
    unsigned long serial;
    int send_event;
    void* display;
    Window window;
    Atom message_type;
    int format;
    long data[5];
    long pad[12];
  };
  auto open_display = x11Function<void* (*)(const char*)>(x11, "XOpenDisplay");
  auto close_display = x11Function<int (*)(void*)>(x11, "XCloseDisplay");
  auto root_window = x11Function<Window (*)(void*)>(x11, "XDefaultRootWindow");
  auto query_tree = x11Function<int (*)(void*, Window, Window*, Window*, Window**, unsigned*)>(x11, "XQueryTree");
  auto fetch_name = x11Function<int (*)(void*, Window, char**)>(x11, "XFetchName");
  auto intern_atom = x11Function<Atom (*)(void*, const char*, int)>(x11, "XInternAtom");
  auto send_event = x11Function<int (*)(void*, Window, int, long, void*)>(x11, "XSendEvent");
  auto x_free = x11Function<int (*)(void*)>(x11, "XFree");
  auto sync = x11Function<int (*)(void*, int)>(x11, "XSync");
  if (!open_display || !close_display || !root_window || !query_tree || !fetch_name || !intern_atom || !send_event ||
      !x_free || !sync)
    return false;
  void* display = open_display(display_.c_str());
  if (!display) return false;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  int sent = 0;
  // Only direct children of the root window are searched; if the query fails, sent stays 0 and the
  // result is false.
  if (query_tree(display, root_window(display), &root, &parent, &children, &count)) {
    const Atom protocols = intern_atom(display, "WM_PROTOCOLS", 0);
    const Atom delete_window = intern_atom(display, "WM_DELETE_WINDOW", 0);
    for (unsigned i = 0; i < count; ++i) {
      char* name = nullptr;
      // Windows without a name are skipped; each name returned is released with XFree after the
      // comparison.
      if (!fetch_name(display, children[i], &name) || !name) continue;
      const bool match = title == name;
      x_free(name);
      if (!match) continue;
      ClientMessage event{};
      event.type = 33;  // ClientMessage
      event.window = children[i];
      event.message_type = protocols;
      event.format = 32;
      event.data[0] = static_cast<long>(delete_window);
      // The event goes to the matching window with propagation off and an empty event mask. A
      // nonzero return counts the event as sent, not as acted on.
      if (send_event(display, children[i], 0, 0, &event)) ++sent;
    }
    if (children) x_free(children);
  }
  // The sync makes the server receive the queued events before the connection closes.
  sync(display, 0);
  close_display(display);
  return sent > 0;
}

}  // namespace velk::test
