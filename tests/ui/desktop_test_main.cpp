// Runs the desktop tests inside a QApplication. Under the offscreen platform the desktop is the
// one the window once opened off: a 1366 x 768 laptop screen at a scale factor of 1.5, with a
// second, wider screen to its right. Another platform (xcb under xvfb-run) is used as it comes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QTemporaryFile>

int main(int argc, char** argv) {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  QTemporaryFile screens;
  if (platform.isEmpty() || platform == "offscreen") {
    if (!screens.open()) return 1;
    screens.write(R"({"windowFrameMargins": true, "screens": [
      {"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768, "dpr": 1},
      {"name": "wide", "x": 1366, "y": 0, "width": 1920, "height": 1080, "dpr": 1}]})");
    screens.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "1.5");
  }
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
