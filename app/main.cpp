#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <string>
#include <vector>

#include "platform/message_box.h"
#include "shell/process_settings.h"
#include "shell/start_up.h"
#include "ui/form_data_view.h"
#include "ui/form_progress.h"
#include "ui/signals_close_window.h"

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

QMessageBox::Icon QtIcon(platform::MessageIcon icon) {
  switch (icon) {
    case platform::MessageIcon::Information: return QMessageBox::Information;
    case platform::MessageIcon::Warning: return QMessageBox::Warning;
    case platform::MessageIcon::Error: break;
  }
  return QMessageBox::Critical;
}

platform::MessageAnswer ShowQtMessageBox(const std::string& text, const std::string& caption,
                                         platform::MessageButtons buttons,
                                         platform::MessageIcon icon) {
  const QMessageBox::StandardButtons qtButtons = buttons == platform::MessageButtons::YesNo
                                                     ? QMessageBox::Yes | QMessageBox::No
                                                     : QMessageBox::Ok;
  QMessageBox box(QtIcon(icon), QString::fromLocal8Bit(caption), QString::fromLocal8Bit(text),
                  qtButtons);
  switch (box.exec()) {
    case QMessageBox::Yes: return platform::MessageAnswer::Yes;
    case QMessageBox::No: return platform::MessageAnswer::No;
    default: return platform::MessageAnswer::Ok;
  }
}

// Owns the current progress dialog while the window runs. It makes the application's own dialog,
// never shown: each download phase releases the current dialog and makes its own. Whichever
// dialog is current when the window has closed goes with the owner.
class ProgressDialogOwner {
 public:
  ProgressDialogOwner() { FormProgress = new TFormProgress(nullptr); }
  ~ProgressDialogOwner() {
    delete FormProgress;
    FormProgress = nullptr;
  }
  ProgressDialogOwner(const ProgressDialogOwner&) = delete;
  ProgressDialogOwner& operator=(const ProgressDialogOwner&) = delete;
};

}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::string> arguments(argc > 0 ? argv + 1 : argv, argv + argc);
  // Qt sees only the program name, so every argument keeps the meaning orvane gives it.
  int qtArgumentCount = argc > 0 ? 1 : 0;
  OrvaneApplication application(qtArgumentCount, argv);
  platform::SetMessageBoxFunction(ShowQtMessageBox);
  return RunOrvane(arguments, [] {
    TFormDataView formDataView(Settings().StartFile, Settings().NoSample);
    const ProgressDialogOwner progressDialog;
    const SignalsCloseWindow signalsCloseWindow(&formDataView);
    formDataView.show();
    QApplication::exec();
  });
}
