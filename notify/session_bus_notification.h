// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "notify/owner_notifier.h"

// One notification of "orvane" with its icon through the freedesktop notification service
// (org.freedesktop.Notifications) on the user's session bus, over Qt D-Bus, on a connection of
// its own: no bus, or none with the service, is NowhereToShow. Qt D-Bus waits for ever for a bus
// that accepts and never answers, so orvane-notify runs this in a process of its own, which
// DesktopNotifier gives up on. Needs a QCoreApplication.
OwnerNotifier::Outcome NotifyOnSessionBus(const std::string& summary, const std::string& body,
                                          std::string* reason);
