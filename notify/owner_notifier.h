// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Somewhere the owner is told of something outside the program's own output, such as the
// desktop's notifications.
class OwnerNotifier {
 public:
  virtual ~OwnerNotifier() = default;
  // Shows the summary and the body (lines of plain text); false with the reason, one sentence,
  // when nothing could be shown. Never waits long for an answer.
  virtual bool Notify(const std::string& summary, const std::string& body, std::string* reason) = 0;
};
