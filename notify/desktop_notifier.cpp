// SPDX-License-Identifier: GPL-3.0-or-later
#include "notify/desktop_notifier.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs the helper with the summary and body as separate arguments, waits for it to start and to
// finish, and maps its exit code to an Outcome. What the helper wrote to standard error becomes
// the reason, unless it could not start, ran too long or ended by a signal, which have texts of
// their own.
OwnerNotifier::Outcome DesktopNotifier::Notify(const std::string& summary, const std::string& body,
                                               std::string* reason) {
  QProcess helper;
  helper.setProcessChannelMode(QProcess::SeparateChannels);
  helper.setStandardOutputFile(QProcess::nullDevice());
  helper.start(QString::fromStdString(helper_),
               {QString::fromStdString(summary), QString::fromStdString(body)});
  if (!helper.waitForStarted(static_cast<int>(kAnswerTimeout.count()))) {
    *reason = "cannot run " + helper_ + ": " + helper.errorString().toStdString();
    return Outcome::Failed;
  }
  if (!helper.waitForFinished(static_cast<int>(kAnswerTimeout.count()))) {
    helper.kill();
    // Waits for the killed process to end, so that it is gone before helper is destroyed.
    helper.waitForFinished();
    *reason = "the session bus did not answer within " +
              std::to_string(kAnswerTimeout.count() / 1000) + " s";
    return Outcome::Failed;
  }
  *reason = QString::fromUtf8(helper.readAllStandardError()).trimmed().toStdString();
  // The exit code means something only after a normal exit, so this test precedes the switch.
  if (helper.exitStatus() != QProcess::NormalExit) {
    *reason = helper_ + " ended by a signal";
    return Outcome::Failed;
  }
  switch (helper.exitCode()) {
    case kShown: return Outcome::Shown;
    case kNowhereToShow: return Outcome::NowhereToShow;
    default: return Outcome::Failed;
  }
}
