// SPDX-License-Identifier: GPL-3.0-or-later
#include "process_and_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

// Starts programs as child processes and gives a test a private X server on which it can close a
// program's window. ChildProcess keeps one piece of state, pid_: positive while a child is still
// to be collected, and -1 once WaitForExit has collected it. VirtualDisplay runs the server as
// such a child, learns its display number through a pipe and then connects as an ordinary X
// client. Start must have succeeded before CloseWindowWhenShown, which uses that connection.
extern char** environ;

namespace app_test {

using namespace std::chrono_literals;

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  // The last entry has no colon after it, so min turns npos into the string's length. With
  // "/usr/bin:/bin", start goes 0, 9, 14, and 14 exceeds the length 13, which ends the loop.
  for (size_t start = 0; start <= folders.size();) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // A successful wait has already collected the child. Otherwise SIGKILL, which a process cannot
  // catch, lets the blocking waitpid return and leaves no zombie.
  if (!WaitForExit(3s)) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool ChildProcess::Start(const std::vector<std::string>& command, const std::string& folder,
                         const std::vector<std::string>& variables) {
  std::vector<std::string> environment = variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // The name keeps its "=", so a given "DISPLAY=:5" replaces an inherited "DISPLAY=:0" but not a
    // longer name that merely starts with DISPLAY.
    const std::string name(*entry, std::strcspn(*entry, "=") + 1);
    const bool replaced = std::any_of(variables.begin(), variables.end(), [&](const auto& v) {
      return v.compare(0, name.size(), name) == 0;
    });
    if (!replaced) environment.push_back(*entry);
  }
  // These arrays point into the strings of command and environment, which must stay unchanged
  // until the fork. Building them beforehand spares the child any allocation.
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& variable : environment) {
    envp.push_back(const_cast<char*>(variable.c_str()));
  }
  envp.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // execve returns only on failure and does not search PATH, so command[0] must be a path. A
    // failed chdir or execve shows up as exit code 127 from WaitForExit, while Start still returns
    // true.
    if (chdir(folder.c_str()) == 0) execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid_ > 0;
}

std::optional<int> ChildProcess::WaitForExit(Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  while (pid_ > 0) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Forgetting the pid keeps the destructor from signalling a number the system may have
      // reused. A second wait returns nullopt at once.
      pid_ = -1;
      // A child ended by SIGKILL, signal 9, gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (done < 0 || Clock::now() > deadline) break;
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

namespace {
// A window may go away between listing and asking about it; that is no reason to stop.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }
}  // namespace

// This body runs before the members are destroyed, so the connection closes while the server still
// runs; server_ then ends it.
VirtualDisplay::~VirtualDisplay() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool VirtualDisplay::Start(const std::string& xvfb) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  // The child inherits the pipe's write end under the same descriptor number, which is why that
  // number can be passed as an argument.
  const bool started = server_.Start({xvfb, "-displayfd", std::to_string(pipeEnds[1]), "-nolisten",
                                      "tcp", "-screen", "0", "1024x768x24"},
                                     "/", {});
  // With the parent's copy closed, a server that dies early gives end of file on the read end
  // instead of using up the 20 seconds.
  close(pipeEnds[1]);
  // Xvfb writes the number of the display it took once it accepts clients.
  std::string number;
  const auto deadline = Clock::now() + 20s;
  while (started && Clock::now() < deadline) {
    pollfd ready{pipeEnds[0], POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char c = 0;
    if (read(pipeEnds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(pipeEnds[0]);
  if (number.empty()) return false;
  name_ = ":" + number;
  // Xlib's default handler ends the whole process on a protocol error. The replacement applies to
  // every connection in the process.
  XSetErrorHandler(IgnoreXError);
  display_ = XOpenDisplay(name_.c_str());
  return display_ != nullptr;
}

bool VirtualDisplay::CloseWindowWhenShown(const std::string& title, Clock::duration limit) {
  const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
  const Atom deleteWindow = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (const std::optional<Window> window = FindShownWindow(title)) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = *window;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(deleteWindow);
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display_, *window, False, NoEventMask, &event);
      // XSendEvent only buffers the request; XSync pushes it out and waits until the server has
      // handled it. True therefore means the request was sent, not that the window has closed.
      XSync(display_, False);
      return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::string VirtualDisplay::Title(Window window) {
  for (const Atom property : {XInternAtom(display_, "_NET_WM_NAME", False), XA_WM_NAME}) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, property, 0, 1024, False, AnyPropertyType, &type,
                           &format, &items, &after, &data) == Success &&
        data != nullptr) {
      // items counts bytes only for format 8. Any other format yields an empty text, and the next
      // property is tried.
      const std::string text(reinterpret_cast<char*>(data), format == 8 ? items : 0);
      XFree(data);
      if (!text.empty()) return text;
    }
  }
  return {};
}

std::optional<unsigned long> VirtualDisplay::FindShownWindow(const std::string& title) {
  Window root = DefaultRootWindow(display_);
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::optional<Window> found;
  if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) return found;
  // Only direct children of the root are looked at, which is where top-level windows sit when no
  // window manager reparents them.
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
        attributes.map_state == IsViewable && Title(children[i]) == title) {
      found = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace app_test
