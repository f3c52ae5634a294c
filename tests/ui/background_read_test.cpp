// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/background_read.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <future>
#include <vector>

namespace {

bool CursorIsBusy() {
  return QApplication::overrideCursor() != nullptr &&
         QApplication::overrideCursor()->shape() == Qt::BusyCursor;
}

// On a pool of one thread, a read waits; the two asked after it queue behind it. Once the first
// ends, the second, replaced, never runs, and only the last asked is answered.
TEST(BackgroundRead, TheLastAskedWinsAndAReplacedReadThatWaitsNeverRuns) {
  const int threads = QThreadPool::globalInstance()->maxThreadCount();
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  std::vector<int> answers;
  std::atomic<int> ran{0};
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  {
    BackgroundRead<int> read([&](int answer) { answers.push_back(answer); });
    read.Start([&, released] {
      started.set_value();
      released.wait();
      return ran += 1;
    });
    started.get_future().wait();
    read.Start([&] { return ran += 10; });
    read.Start([&] { return ran += 100; });
    EXPECT_TRUE(read.UnderWay());
    EXPECT_TRUE(CursorIsBusy());
    release.set_value();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !read.UnderWay(); }, 5000));
    EXPECT_FALSE(CursorIsBusy());
    EXPECT_EQ(answers, std::vector<int>({101}));
    EXPECT_EQ(ran, 101);

    // Dropped, or its owner gone, a read is told nothing and the cursor is itself again.
    read.Start([] { return 7; });
    read.Drop();
    EXPECT_FALSE(CursorIsBusy());
    read.Start([] { return 8; });
  }
  EXPECT_FALSE(CursorIsBusy());
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
  QCoreApplication::processEvents();
  EXPECT_EQ(answers, std::vector<int>({101}));
  QThreadPool::globalInstance()->setMaxThreadCount(threads);
}

}  // namespace
