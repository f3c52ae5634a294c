// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notifications over a session bus of the test's own, and without a bus or a service.
#include "notify/desktop_notifier.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/notify/test_session_bus.h"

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

TEST(DesktopNotifier, SendsOneNotifyAsTheServiceExpectsIt) {
  const TestSessionBus bus;
  ASSERT_FALSE(bus.Address().isEmpty()) << bus.Error();
  const NotificationListener listener(bus.Address());
  ASSERT_TRUE(listener.Listening());
  const SessionBusAddress address(bus.Address());
  DesktopNotifier notifier;
  std::string reason;
  ASSERT_EQ(
      notifier.Notify("orvane: 1 new finding for roof",
                      "2014-03-25 string: String 2 carried no current on 2014-03-25.", &reason),
      OwnerNotifier::Outcome::Shown)
      << reason;
  const auto received = listener.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].appName, "orvane");
  EXPECT_EQ(received[0].replacesId, 0u);
  EXPECT_EQ(received[0].appIcon, "orvane");
  EXPECT_EQ(received[0].summary, "orvane: 1 new finding for roof");
  EXPECT_EQ(received[0].body, "2014-03-25 string: String 2 carried no current on 2014-03-25.");
  EXPECT_TRUE(received[0].actions.isEmpty());
  EXPECT_TRUE(received[0].hints.isEmpty());
  EXPECT_EQ(received[0].expireTimeout, -1);
}

// No bus, or a bus without the service: nowhere to show it, and the reason.
TEST(DesktopNotifier, WithoutABusOrAServiceTellsWhyAtOnce) {
  const TestSessionBus bus;
  ASSERT_FALSE(bus.Address().isEmpty()) << bus.Error();
  struct Case {
    QString address;
    const char* reason;
  };
  for (const Case& c : {Case{"unix:path=/nonexistent/orvane-bus", "no session bus"},
                        Case{bus.Address(), "no notification service on the session bus"}}) {
    const SessionBusAddress address(c.address);
    DesktopNotifier notifier;
    std::string reason;
    EXPECT_EQ(notifier.Notify("orvane", "text", &reason), OwnerNotifier::Outcome::NowhereToShow);
    EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
  }
}

}  // namespace
