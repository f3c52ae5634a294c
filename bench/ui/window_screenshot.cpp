// Saves a picture of the main window as the offscreen platform draws it, for checking the layout:
//   ui_window_screenshot OUTPUT.png [HISTORY-FILE [CHANNELS]]
// CHANNELS is a string of channel numbers to check, such as "125" (default: none).
#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <cstdio>

#include "ui/form_data_view.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png [HISTORY-FILE [CHANNELS]]\n", argv[0]);
    return 2;
  }
  TFormDataView window(argc > 2 ? argv[2] : "");
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  for (const char* c = argc > 3 ? argv[3] : ""; *c; ++c)
    if (*c >= '1' && *c <= '8') window.ChannelCheck(*c - '1')->click();
  window.FormKeyDown(Qt::Key_Right);
  QApplication::processEvents();
  return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
