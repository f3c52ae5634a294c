// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/message_box.h"

#include <cstdio>
#include <utility>

namespace platform {
namespace {
// Sends message boxes through one replaceable function, kept in a static that is built on first
// use, so it can be installed at any point of start-up.
MessageBoxFunction& InstalledFunction() {
  static MessageBoxFunction function;
  return function;
}
}  // namespace

MessageAnswer ShowMessageBox(const std::string& text, const std::string& caption,
                             MessageButtons buttons, MessageIcon icon) {
  // An empty std::function tests false and leads to the standard error fallback.
  if (const MessageBoxFunction& function = InstalledFunction()) {
    return function(text, caption, buttons, icon);
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

MessageBoxFunction SetMessageBoxFunction(MessageBoxFunction function) {
  // The old function may be empty; installing that again brings the fallback back.
  return std::exchange(InstalledFunction(), std::move(function));
}

}  // namespace platform
