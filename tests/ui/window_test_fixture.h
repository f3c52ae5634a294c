// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A main window on the offscreen platform, with its file-open dialog answered by the test, every
// message box recorded (a test that expects boxes takes them out of messages_) and a
// configuration folder of its own.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "ui/chart_layer.h"
#include "ui/file_actions.h"
#include "ui/main_window.h"
#include "ui/window_settings.h"

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Each test has its own configuration folder, with channels kept, none ticked: a file opened
    // shows no line until the test ticks one. First starts are tested on their own.
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toLocal8Bit());
    if (keepChannels_) WindowSettings().SetChannel(0, {});
    previous_ =
        platform::SetMessageBoxFunction([this](const std::string& text, const std::string& caption,
                                               platform::MessageButtons, platform::MessageIcon) {
          messages_.push_back(caption + ": " + text);
          return answer_;
        });
    window_ = MakeWindow({});
  }
  void TearDown() override {
    window_.reset();
    platform::SetMessageBoxFunction(previous_);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
  }

  std::unique_ptr<MainWindow> MakeWindow(const std::string& startFile) {
    auto window = std::make_unique<MainWindow>(startFile);
    window->SetOpenDialog([this](QWidget*, const std::string& startFolder, std::string* path) {
      openFolders_.push_back(startFolder);
      if (chosen_.empty()) return false;
      *path = chosen_;
      return true;
    });
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }

  std::string Path(const char* name) const { return (dir_.path() + "/" + name).toStdString(); }
  template <typename Widget>
  Widget* Find(const char* name) const {
    auto* widget = window_->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QAction* Action(const char* name) const { return Find<QAction>(name); }
  QString Text(const char* field) const { return Find<QLineEdit>(field)->text(); }
  ChartLayer* Chart() const { return window_->Chart(); }

  // Waits until the stretch of the archive asked for is read (on a thread of Qt's pool) and
  // shown, or told why not.
  void WaitForArchive() {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->Files().ArchiveReadUnderWay(); }, 30000));
  }
  void Open(const std::string& path) {
    chosen_ = path;
    Action("ActionFile")->trigger();
  }
  // Chooses an entry of a drop-down list with the keyboard, as the user may.
  void Choose(QComboBox* combo, int index) {
    QTest::keyClick(combo, Qt::Key_Home);
    if (combo->currentIndex() < 0) QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() < index) QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentIndex(), index);
  }

  bool keepChannels_ = true;  // false: a first start, without any kept channel
  QTemporaryDir dir_;
  std::unique_ptr<MainWindow> window_;
  std::string chosen_;
  std::vector<std::string> openFolders_;  // where each Open dialog started
  std::vector<std::string> messages_;
  platform::MessageAnswer answer_ = platform::MessageAnswer::Ok;
  platform::MessageBoxFunction previous_;
};
