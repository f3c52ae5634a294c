// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-notify SUMMARY BODY: one desktop notification, for DesktopNotifier; the outcome as its
// exit code and, unless shown, the reason as one line on standard error.
#include <QCoreApplication>

#include <cstdio>
#include <string>

#include "notify/desktop_notifier.h"
#include "notify/session_bus_notification.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 3) {
    std::fputs("usage: orvane-notify SUMMARY BODY\n", stderr);
    return DesktopNotifier::kUsage;
  }
  std::string reason;
  switch (NotifyOnSessionBus(argv[1], argv[2], &reason)) {
    case OwnerNotifier::Outcome::Shown: return DesktopNotifier::kShown;
    case OwnerNotifier::Outcome::NowhereToShow:
      std::fprintf(stderr, "%s\n", reason.c_str());
      return DesktopNotifier::kNowhereToShow;
    case OwnerNotifier::Outcome::Failed: break;
  }
  std::fprintf(stderr, "%s\n", reason.c_str());
  return DesktopNotifier::kFailed;
}
