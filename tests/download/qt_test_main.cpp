#include <QApplication>

#include <gtest/gtest.h>

// The download and its dialog need a QApplication, as in the program.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
