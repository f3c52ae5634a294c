// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Somewhere the owner is told of something outside the program's own output, such as the
// desktop's notifications.
class OwnerNotifier {
 public:
  enum class Outcome {
    Shown,
    // Nothing there to show it, as on a machine without a desktop: no failure.
    NowhereToShow,
    Failed,
  };
  virtual ~OwnerNotifier() = default;
  // Shows the summary and the body (lines of plain text); unless it was shown, the reason in one
  // sentence. Never waits long for an answer.
  virtual Outcome Notify(const std::string& summary, const std::string& body,
                         std::string* reason) = 0;
};
