// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the desktop tests inside a QApplication. Under the offscreen platform the desktop is the
// one the window once opened off: a 1366 x 768 laptop screen at a scale factor of 1.5, with a
// second, wider screen to its right; ORVANE_TEST_SCREEN ("1920x1080") sizes the first screen
// otherwise. Another platform (xcb under xvfb-run) is used as it comes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTemporaryFile>
#include <QThreadPool>
#include <cstdio>

int main(int argc, char** argv) {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  QTemporaryFile screens;
  if (platform.isEmpty() || platform == "offscreen") {
    if (!screens.open()) return 1;
    int width = 1366;
    int height = 768;
    const QByteArray size = qgetenv("ORVANE_TEST_SCREEN");
    if (!size.isEmpty() && std::sscanf(size.constData(), "%dx%d", &width, &height) != 2) return 1;
    screens.write(QStringLiteral(R"({"windowFrameMargins": true, "screens": [
      {"name": "laptop", "x": 0, "y": 0, "width": %1, "height": %2, "dpr": 1},
      {"name": "wide", "x": %1, "y": 0, "width": 1920, "height": 1080, "dpr": 1}]})")
                      .arg(width)
                      .arg(height)
                      .toUtf8());
    screens.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "1.5");
  }
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // Reads a window started on Qt's pool may still run: they end before the database
  // connections and the application go.
  QThreadPool::globalInstance()->waitForDone();
  return result;
}
