// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/signals_close_window.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <iterator>

namespace {

// The pipe's writing end, for the handler: a signal handler can reach nothing else.
volatile std::sig_atomic_t signalPipe = -1;

void WriteToSignalPipe(int) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up: the byte may be dropped.
  [[maybe_unused]] const ssize_t written = write(signalPipe, &byte, 1);
  errno = saved;
}

}  // namespace

SignalsCloseWindow::SignalsCloseWindow(QWidget* window) : window_(window) {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  signalPipe = pipe_[1];
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    while (read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    window_->close();
  });
  struct sigaction action {};
  action.sa_handler = WriteToSignalPipe;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

SignalsCloseWindow::~SignalsCloseWindow() {
  if (notifier_ == nullptr) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  signalPipe = -1;
  close(pipe_[0]);
  close(pipe_[1]);
}
