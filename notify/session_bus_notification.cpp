// SPDX-License-Identifier: GPL-3.0-or-later
#include "notify/session_bus_notification.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
// How long the service has to answer once the bus is reached.
constexpr int kAnswerMilliseconds = 4000;

// The session bus's address as it is now: DBUS_SESSION_BUS_ADDRESS, else the bus systemd starts
// for the user in XDG_RUNTIME_DIR; empty when neither is there. libdbus reads the variable only
// once a process, so the address is found here each time.
QString SessionBusAddress() {
  const QString named = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (!named.isEmpty()) return named;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.isEmpty()) return {};
  const QString socket = runtime + QStringLiteral("/bus");
  return QFileInfo::exists(socket) ? QStringLiteral("unix:path=") + socket : QString();
}

// A connection of its own for one notification, closed when it ends.
class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(const QString& address)
      : name_(QStringLiteral("orvane-notify-%1").arg(counter_.fetch_add(1))),
        connection_(QDBusConnection::connectToBus(address, name_)) {}
  ~PrivateSessionBus() { QDBusConnection::disconnectFromBus(name_); }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
  QDBusConnection& Connection() { return connection_; }

 private:
  static inline std::atomic<int> counter_{0};
  QString name_;
  QDBusConnection connection_;
};

}  // namespace

OwnerNotifier::Outcome NotifyOnSessionBus(const std::string& summary, const std::string& body,
                                          std::string* reason) {
  using Outcome = OwnerNotifier::Outcome;
  const QString address = SessionBusAddress();
  if (address.isEmpty()) {
    *reason = "no session bus";
    return Outcome::NowhereToShow;
  }
  PrivateSessionBus bus(address);
  if (!bus.Connection().isConnected()) {
    const QDBusError error = bus.Connection().lastError();
    *reason =
        "no session bus" +
        (error.message().isEmpty() ? std::string() : " (" + error.message().toStdString() + ")");
    return Outcome::NowhereToShow;
  }
  QDBusMessage call =
      QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                     QString::fromLatin1(kService), QStringLiteral("Notify"));
  call << QStringLiteral("orvane") << 0u << QStringLiteral("orvane")
       << QString::fromStdString(summary) << QString::fromStdString(body) << QStringList()
       << QVariantMap() << -1;
  const QDBusMessage answer = bus.Connection().call(call, QDBus::Block, kAnswerMilliseconds);
  if (answer.type() == QDBusMessage::ReplyMessage) return Outcome::Shown;
  const QString name = answer.errorName();
  if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")) {
    *reason = "no notification service on the session bus";
    return Outcome::NowhereToShow;
  }
  if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
    *reason = "the notification service did not answer";
  } else {
    *reason = "the notification service refused: " + answer.errorMessage().toStdString();
  }
  return Outcome::Failed;
}
