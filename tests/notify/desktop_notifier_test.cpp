// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notifications over a session bus of the test's own, and without a bus or a service.
#include "notify/desktop_notifier.h"
#include "notify/session_bus_notification.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/notify/test_session_bus.h"
#include "tests/silent_server.h"

namespace {

using testing_support::NotificationListener;
using testing_support::TestSessionBus;

// Points the session bus at an address while it lives.
class SessionBusAddress {
 public:
  explicit SessionBusAddress(const QString& address)
      : before_(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
        was_(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
  }
  ~SessionBusAddress() {
    if (was_) {
      qputenv("DBUS_SESSION_BUS_ADDRESS", before_);
    } else {
      qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }
  SessionBusAddress(const SessionBusAddress&) = delete;
  SessionBusAddress& operator=(const SessionBusAddress&) = delete;

 private:
  QByteArray before_;
  bool was_;
};

// Sends one notification and returns what the listener received.
std::vector<testing_support::ReceivedNotification> SentThrough(
    const std::function<OwnerNotifier::Outcome(std::string*)>& notify) {
  const TestSessionBus bus;
  EXPECT_FALSE(bus.Address().isEmpty()) << bus.Error();
  const NotificationListener listener(bus.Address());
  EXPECT_TRUE(listener.Listening());
  const SessionBusAddress address(bus.Address());
  std::string reason;
  EXPECT_EQ(notify(&reason), OwnerNotifier::Outcome::Shown) << reason;
  return listener.Received();
}

// In this process and through the helper alike: one Notify, as the service expects it.
TEST(DesktopNotification, SendsOneNotifyAsTheServiceExpectsIt) {
  const std::string summary = "orvane: 1 new finding for roof";
  const std::string body = "2014-03-25 string: String 2 carried no current on 2014-03-25.";
  DesktopNotifier notifier(ORVANE_PROGRAM_DIR "orvane-notify");
  for (const auto& notify : std::vector<std::function<OwnerNotifier::Outcome(std::string*)>>{
           [&](std::string* reason) { return NotifyOnSessionBus(summary, body, reason); },
           [&](std::string* reason) { return notifier.Notify(summary, body, reason); }}) {
    const auto received = SentThrough(notify);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].appName, "orvane");
    EXPECT_EQ(received[0].replacesId, 0u);
    EXPECT_EQ(received[0].appIcon, "orvane");
    EXPECT_EQ(received[0].summary.toStdString(), summary);
    EXPECT_EQ(received[0].body.toStdString(), body);
    EXPECT_TRUE(received[0].actions.isEmpty());
    EXPECT_TRUE(received[0].hints.isEmpty());
    EXPECT_EQ(received[0].expireTimeout, -1);
  }
}

// No bus, or a bus without the service: nowhere to show it, and the reason; a bus that never
// answers, or no helper, fails, and the run goes on.
TEST(DesktopNotification, WithoutABusOrAServiceThereIsNowhereToShowIt) {
  const TestSessionBus bus;
  ASSERT_FALSE(bus.Address().isEmpty()) << bus.Error();
  const SilentServer silent;
  ASSERT_NE(silent.Port(), 0);
  struct Case {
    QString address;
    const char* helper;
    OwnerNotifier::Outcome outcome;
    const char* reason;
  };
  const std::string helper = ORVANE_PROGRAM_DIR "orvane-notify";
  const Case cases[] = {
      {"unix:path=/nonexistent/orvane-bus", helper.c_str(), OwnerNotifier::Outcome::NowhereToShow,
       "no session bus"},
      {bus.Address(), helper.c_str(), OwnerNotifier::Outcome::NowhereToShow,
       "no notification service on the session bus"},
      {QString("tcp:host=127.0.0.1,port=%1").arg(silent.Port()), helper.c_str(),
       OwnerNotifier::Outcome::Failed, "the session bus did not answer within 5 s"},
      {bus.Address(), "/nonexistent/orvane-notify", OwnerNotifier::Outcome::Failed,
       "cannot run /nonexistent/orvane-notify"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const SessionBusAddress address(c.address);
    std::string reason;
    EXPECT_EQ(DesktopNotifier(c.helper).Notify("orvane", "text", &reason), c.outcome);
    EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
  }
  const SessionBusAddress address("unix:path=/nonexistent/orvane-bus");
  std::string reason;
  EXPECT_EQ(NotifyOnSessionBus("orvane", "text", &reason), OwnerNotifier::Outcome::NowhereToShow);
}

}  // namespace
