// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/failure_reason.h"

namespace {

// Strips closing full stops and newlines, then walks the message by runs of ASCII letters,
// lower-casing a run's first letter only when no later letter of the run is a capital.
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLetter(char c) { return IsUpper(c) || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string FailureReason(std::string message) {
  while (!message.empty() && (message.back() == '.' || message.back() == '\n')) message.pop_back();
  for (size_t start = 0; start < message.size();) {
    size_t end = start;
    while (end < message.size() && IsLetter(message[end])) ++end;
    bool capitalised = end > start && IsUpper(message[start]);
    for (size_t k = start + 1; k < end && capitalised; ++k) capitalised = !IsUpper(message[k]);
    if (capitalised) message[start] = static_cast<char>(message[start] - 'A' + 'a');
    // Other characters are stepped over singly, so the loop advances even where no word starts.
    start = end == start ? start + 1 : end;
  }
  return message;
}
