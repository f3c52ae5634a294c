// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

// Runs a read that may wait on a database on a thread of Qt's pool and hands its answer to the
// thread that asked, through its event loop, so that the window stays responsive meanwhile. A
// read asked while another is under way replaces it: the earlier answer is dropped when it comes,
// and the last asked wins. While a read is under way the application shows a busy cursor.
//
// A read is not waited for when it is replaced, dropped or its owner goes: it ends on its own
// (a connection to a silent server at its time-out) and the program's end waits for Qt's pool.
// The read must therefore hold copies of what it uses, nothing of its owner. One that has not
// started by then, queued behind others in a busy pool, does not start at all.
template <typename Answer>
class BackgroundRead {
 public:
  explicit BackgroundRead(std::function<void(Answer)> answered) : answered_(std::move(answered)) {}
  ~BackgroundRead() { Drop(); }
  BackgroundRead(const BackgroundRead&) = delete;
  BackgroundRead& operator=(const BackgroundRead&) = delete;

  void Start(std::function<Answer()> read) {
    if (watcher_) {
      *wanted_ = false;
    } else {
      QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    wanted_ = std::make_shared<std::atomic<bool>>(true);
    watcher_ = std::make_unique<QFutureWatcher<Answer>>();
    QObject::connect(watcher_.get(), &QFutureWatcherBase::finished, watcher_.get(),
                     [this] { Finished(); });
    watcher_->setFuture(QtConcurrent::run(
        [read = std::move(read), wanted = wanted_] { return *wanted ? read() : Answer{}; }));
  }
  // The answer under way is not told.
  void Drop() {
    if (!watcher_) return;
    *wanted_ = false;
    watcher_.reset();
    QApplication::restoreOverrideCursor();
  }
  bool UnderWay() const { return watcher_ != nullptr; }

 private:
  void Finished() {
    Answer answer = watcher_->future().takeResult();
    // The watcher is within its own signal: it goes once that has returned.
    watcher_.release()->deleteLater();
    QApplication::restoreOverrideCursor();
    answered_(std::move(answer));
  }

  std::function<void(Answer)> answered_;
  std::unique_ptr<QFutureWatcher<Answer>> watcher_;
  // Whether the read under way is still wanted, shared with it.
  std::shared_ptr<std::atomic<bool>> wanted_;
};
