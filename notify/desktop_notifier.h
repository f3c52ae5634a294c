// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>

#include "notify/owner_notifier.h"

// The freedesktop notification service (org.freedesktop.Notifications) on the user's session
// bus, reached through Qt D-Bus: each Notify is one notification of "orvane" with its icon that
// stays as long as the desktop keeps such notifications. The bus is reached anew for each
// notification, so a desktop session started after the program is found too. It needs a
// QCoreApplication.
class DesktopNotifier : public OwnerNotifier {
 public:
  // How long the service has to answer; a bus that does not answer is given up.
  static constexpr std::chrono::milliseconds kAnswerTimeout{5000};

  // No session bus, or none with the service, is NowhereToShow.
  Outcome Notify(const std::string& summary, const std::string& body, std::string* reason) override;
};
