// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { Error, Information, Warning };
enum class MessageAnswer { Ok, Yes, No };

using MessageBoxFunction = std::function<MessageAnswer(
    const std::string& text, const std::string& caption, MessageButtons buttons, MessageIcon icon)>;

// Every message box and question of orvane goes through here. main() installs the Qt boxes;
// tests install a recorder. Without one installed, the text goes to standard error and a
// question is answered No.
MessageAnswer ShowMessageBox(const std::string& text, const std::string& caption,
                             MessageButtons buttons, MessageIcon icon);

// Installs a new function and returns the one it replaces.
MessageBoxFunction SetMessageBoxFunction(MessageBoxFunction function);

}  // namespace platform
