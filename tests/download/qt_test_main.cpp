#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// The download and its dialog need a QApplication, as in the program. Test discovery runs this
// without the test environment, so it chooses the offscreen platform itself when none is set.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
