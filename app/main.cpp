// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QString>
#include <QThreadPool>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "shell/command_line.h"
#include "shell/process_settings.h"
#include "shell/start_up.h"
#include "ui/main_window.h"
#include "ui/signals_close_window.h"
#include "ui/window_message_box.h"

namespace {

// An exception thrown by an event handler is shown in the standard exception box, and the
// window goes on running.
class OrvaneApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      ShowCurrentException();
      return false;
    }
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::string> arguments(argc > 0 ? argv + 1 : argv, argv + argc);
  // Answered before Qt starts, so it needs no display.
  if (const std::string information = CommandLineInformation(arguments, ORVANE_VERSION);
      !information.empty()) {
    return std::fputs(information.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
  }
  // Qt sees only the program name, so every argument keeps the meaning orvane gives it.
  int qtArgumentCount = argc > 0 ? 1 : 0;
  OrvaneApplication application(qtArgumentCount, argv);
  platform::SetMessageBoxFunction(ShowWindowMessageBox);
  const int result = RunOrvane(arguments, [] {
    MainWindow formDataView(Settings().StartFile, Settings().NoSample);
    const SignalsCloseWindow signalsCloseWindow(&formDataView);
    formDataView.show();
    QApplication::exec();
  });
  // An archive read the window started on Qt's pool ends before the database connections go
  // (one against a server that stopped answering, at its time-out).
  QThreadPool::globalInstance()->waitForDone();
  return result;
}
