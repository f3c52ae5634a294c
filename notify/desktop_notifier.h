// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>

#include "notify/owner_notifier.h"

// The desktop's notifications (see NotifyOnSessionBus), each sent by the helper orvane-notify in
// a process of its own, so that a session bus that never answers costs at most kAnswerTimeout
// and leaves nothing behind. The bus is looked up anew each time, so a desktop session started
// after the program is found too.
class DesktopNotifier : public OwnerNotifier {
 public:
  // The helper's exit codes.
  static constexpr int kShown = 0;
  static constexpr int kUsage = 1;
  static constexpr int kNowhereToShow = 3;
  static constexpr int kFailed = 4;
  // How long the helper has to reach the bus and get the service's answer.
  static constexpr std::chrono::milliseconds kAnswerTimeout{5000};

  // helper: the path of orvane-notify.
  explicit DesktopNotifier(std::string helper) : helper_(std::move(helper)) {}
  Outcome Notify(const std::string& summary, const std::string& body, std::string* reason) override;

 private:
  std::string helper_;
};
