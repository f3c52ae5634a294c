// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "publish/mqtt_messages.h"
#include "publish/record_sink.h"
#include "publish/sink_url.h"

class MqttConnection;

// An MQTT broker reached through libmosquitto: per inverter the discovery configs, the newest
// state and energy and the status, all retained at QoS 1, each acknowledged by its PUBACK. Each
// inverter has a connection of its own, since the last will ("offline" on its status topic) is
// one per connection. A one-shot sink sets the status "online" and disconnects cleanly after
// each Send, so that Home Assistant keeps the last values between runs; a resident one (watch)
// stays connected with the will set and publishes "offline" when it is destroyed.
class MqttSink : public RecordSink {
 public:
  enum class Lifetime { OneShot, Resident };
  MqttSink(const SinkUrl& url, Lifetime lifetime);
  ~MqttSink() override;
  MqttSink(const MqttSink&) = delete;
  MqttSink& operator=(const MqttSink&) = delete;

  const std::string& Name() const override { return name_; }
  // The broker gets 10 s to accept the connection and 30 s to acknowledge the messages; the
  // count sent is that of the messages it acknowledged. When the archive's lifetime energy is
  // below what was last published, the published value holds and the note says so.
  Delivery Send(const InverterUpdate& update) override;

  // The lifetime energy the broker was last sent for the inverter, where it is known from an
  // earlier run; Send remembers what it publishes.
  void RememberPublishedLifetime(const std::string& inverter, int64_t hundredthsKWh);
  std::optional<int64_t> PublishedLifetimeOf(const std::string& inverter) const;

 private:
  SinkUrl url_;
  std::string name_;
  Lifetime lifetime_;
  std::map<std::string, std::unique_ptr<MqttConnection>> connections_;  // resident ones
  std::map<std::string, int64_t> publishedLifetimes_;
};
