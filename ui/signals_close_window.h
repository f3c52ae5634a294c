// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <csignal>
#include <iterator>

#include <QObject>

class QSocketNotifier;
class QWidget;

// While it lives, SIGINT, SIGTERM and SIGHUP close the window as its close button does: a download
// under way ends after the exchange under way, its whole records are written and imported, and
// then the window closes. The handler only writes a byte to a pipe, which the window's event
// loop reads (also while a download waits for a reply), so nothing else runs inside the signal.
class SignalsCloseWindow : public QObject {
 public:
  explicit SignalsCloseWindow(QWidget* window);
  ~SignalsCloseWindow() override;
  SignalsCloseWindow(const SignalsCloseWindow&) = delete;
  SignalsCloseWindow& operator=(const SignalsCloseWindow&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

  QWidget* window_;
  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
  struct sigaction previous_[std::size(kSignals)] = {};
};
