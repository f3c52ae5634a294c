// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Xlib's display connection.
struct _XDisplay;

namespace app_test {

using Clock = std::chrono::steady_clock;

// Full path of an executable found on PATH; empty when there is none.
std::string FindProgram(const std::string& name);

// A child process; one still running when this goes away is ended.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Runs command in folder with the given variables ("NAME=value") set in its environment.
  bool Start(const std::vector<std::string>& command, const std::string& folder,
             const std::vector<std::string>& variables);
  // The exit code (128 + signal for a killed process), or nullopt when the process is still
  // running after limit.
  std::optional<int> WaitForExit(Clock::duration limit);

 private:
  pid_t pid_ = -1;
};

// An X server of its own (Xvfb on a display it picks itself), watched the way a window manager
// would: a window that appears with a given title can be asked to close.
class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  ~VirtualDisplay();

  bool Start(const std::string& xvfb);
  // ":N", for DISPLAY.
  const std::string& Name() const { return name_; }
  // Waits for a shown top-level window titled title and sends it the close request of a window
  // manager's close button. False when no such window appears within limit.
  bool CloseWindowWhenShown(const std::string& title, Clock::duration limit);

 private:
  std::optional<unsigned long> FindShownWindow(const std::string& title);
  std::string Title(unsigned long window);

  ChildProcess server_;
  _XDisplay* display_ = nullptr;
  std::string name_;
};

}  // namespace app_test
