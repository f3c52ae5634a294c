// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/notify/test_session_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMetaObject>

#include <fstream>

namespace testing_support {

// The service's object: Notify answers with an id and records the call.
class NotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  // Created without a QObject parent, because an object with a parent cannot be moved to another
  // thread. The listener must outlive it, as the pointer is used on every call.
  explicit NotificationService(NotificationListener* listener) : listener_(listener) {}

 public Q_SLOTS:
  // Qt derives the D-Bus signature from these parameter types, here susssasa{sv}i; changing one
  // would stop calls made in the standard form from matching.
  uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
              const QString& summary, const QString& body, const QStringList& actions,
              const QVariantMap& hints, int expireTimeout) {
    // Recorded before the answer goes out, so a caller that has its answer finds the call in
    // Received().
    listener_->Record({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    return ++sent_;
  }

 private:
  NotificationListener* listener_;
  uint sent_ = 0;
};

TestSessionBus::TestSessionBus() {
  const std::string config = folder_.Write(
      "session.conf",
      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      "<busconfig>\n"
      "  <type>session</type>\n"
      "  <listen>unix:dir=" +
          folder_.File("") +
          "</listen>\n"
          "  <policy context=\"default\">\n"
          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
          "    <allow eavesdrop=\"true\"/>\n"
          "    <allow own=\"*\"/>\n"
          "  </policy>\n"
          "</busconfig>\n");
  // With --nofork the daemon stays the direct child that the destructor can stop, and
  // --print-address writes the address of the socket to its output.
  daemon_.start("dbus-daemon",
                {"--config-file=" + QString::fromStdString(config), "--nofork", "--print-address"});
  if (!daemon_.waitForStarted(10000)) {
    error_ = "dbus-daemon did not start: " + daemon_.errorString().toStdString();
    return;
  }
  // The address may come in pieces, so reading goes on until a line feed. It also ends when the
  // daemon exits or stays silent for 10 s, and an empty line then becomes the error below.
  QByteArray line;
  while (!line.contains('\n') && daemon_.waitForReadyRead(10000)) line += daemon_.readAll();
  address_ = QString::fromUtf8(line).trimmed();
  if (address_.isEmpty()) error_ = "dbus-daemon printed no address";
}

TestSessionBus::~TestSessionBus() {
  if (daemon_.state() == QProcess::NotRunning) return;
  daemon_.terminate();
  // Asks the daemon to end and kills it only when it is still running after 5 s.
  if (!daemon_.waitForFinished(5000)) {
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
}

// The connection name is a key in Qt's process-wide list and the same for every listener, so only
// one may live at a time. On failure service_ stays null and the thread is not started.
NotificationListener::NotificationListener(const QString& address)
    : connectionName_(QStringLiteral("test-notification-listener")) {
  QDBusConnection connection = QDBusConnection::connectToBus(address, connectionName_);
  if (!connection.isConnected() || !connection.registerService("org.freedesktop.Notifications")) {
    return;
  }
  service_ = new NotificationService(this);
  // Moved before it is registered, so that calls are delivered on thread_ and are answered while
  // the test's thread blocks.
  service_->moveToThread(&thread_);
  thread_.start();
  listening_ = connection.registerObject("/org/freedesktop/Notifications", service_,
                                         QDBusConnection::ExportAllSlots);
}

NotificationListener::~NotificationListener() {
  // Disconnecting first stops new calls from reaching the service before it is deleted. The
  // blocking call below needs the thread's event loop still running, so quit comes after it.
  QDBusConnection::disconnectFromBus(connectionName_);
  if (service_ != nullptr) {
    // Deleted on its own thread, before that thread ends.
    QMetaObject::invokeMethod(
        service_, [this] { delete service_; }, Qt::BlockingQueuedConnection);
  }
  thread_.quit();
  thread_.wait();
}

std::vector<ReceivedNotification> NotificationListener::Received() const {
  // Record runs on the listener's thread, so the list is copied under the lock.
  const std::lock_guard lock(mutex_);
  return received_;
}

void NotificationListener::Record(const ReceivedNotification& notification) {
  const std::lock_guard lock(mutex_);
  received_.push_back(notification);
}

}  // namespace testing_support

#include "test_session_bus.moc"
