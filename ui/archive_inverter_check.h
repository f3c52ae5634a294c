// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFutureWatcher>
#include <functional>
#include <optional>
#include <string>

// Whether an archive holds an inverter, asked on a thread of Qt's pool: an archive server that
// does not answer holds up no window (a connection gives up only after its time-out). The answer
// comes back in the thread that asked, through its event loop.
class ArchiveInverterCheck {
 public:
  explicit ArchiveInverterCheck(std::function<void(bool holds)> answered);
  // An asking under way is not waited for: it ends on its own, and its answer is dropped.
  ~ArchiveInverterCheck() = default;
  ArchiveInverterCheck(const ArchiveInverterCheck&) = delete;
  ArchiveInverterCheck& operator=(const ArchiveInverterCheck&) = delete;

  // Asks whether the archive at url holds the inverter (false when it cannot be opened). While
  // an asking is under way, the newest question waits for its end: an answer to another question
  // than the newest is not told.
  void Ask(const std::string& url, const std::string& inverter);
  // Whether an answer is still to come.
  bool UnderWay() const;

 private:
  struct Question {
    std::string url;
    std::string inverter;
    bool operator==(const Question&) const = default;
  };
  void Start(const Question& question);
  void Finished();

  std::function<void(bool)> answered_;
  QFutureWatcher<bool> watcher_;
  std::optional<Question> asking_;
  std::optional<Question> next_;
};
