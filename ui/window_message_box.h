// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "platform/message_box.h"

// The Qt message box that main() installs for every message and question: it belongs to the
// window the user works in (the active dialog, else the active window, else the main window) and
// opens centred over it.
platform::MessageAnswer ShowWindowMessageBox(const std::string& text, const std::string& caption,
                                             platform::MessageButtons buttons,
                                             platform::MessageIcon icon);
