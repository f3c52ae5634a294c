// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/history/test_support.h"

namespace testing_support {

// A D-Bus session bus of the test's own: dbus-daemon on a socket in a folder of its own, with a
// configuration that lets every connection own any name and activates no service, so no
// notification daemon of the machine answers on it. Stopped when the object goes.
class TestSessionBus {
 public:
  TestSessionBus();
  ~TestSessionBus();
  TestSessionBus(const TestSessionBus&) = delete;
  TestSessionBus& operator=(const TestSessionBus&) = delete;
  // The bus's address for DBUS_SESSION_BUS_ADDRESS; empty when the daemon did not start.
  const QString& Address() const { return address_; }
  const std::string& Error() const { return error_; }

 private:
  TempFolder folder_;
  QProcess daemon_;
  QString address_;
  std::string error_;
};

// One Notify call as the listener received it.
struct ReceivedNotification {
  QString appName;
  uint replacesId = 0;
  QString appIcon;
  QString summary;
  QString body;
  QStringList actions;
  QVariantMap hints;
  int expireTimeout = 0;
};

class NotificationService;

// Owns org.freedesktop.Notifications on the bus and records every Notify, on a thread of its own,
// so a caller on the test's thread that blocks for the answer (or a program the test waits for)
// is answered.
class NotificationListener {
 public:
  explicit NotificationListener(const QString& address);
  ~NotificationListener();
  NotificationListener(const NotificationListener&) = delete;
  NotificationListener& operator=(const NotificationListener&) = delete;
  // Whether it owns the service's name.
  bool Listening() const { return listening_; }
  std::vector<ReceivedNotification> Received() const;

 private:
  friend class NotificationService;
  void Record(const ReceivedNotification& notification);

  QThread thread_;
  QString connectionName_;
  NotificationService* service_ = nullptr;
  bool listening_ = false;
  mutable std::mutex mutex_;
  std::vector<ReceivedNotification> received_;
};

}  // namespace testing_support
