// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <mosquitto.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "tests/publish/publish_test_servers.h"

// A subscriber to every topic of the test broker, through libmosquitto, that keeps the last
// message of each topic.
class MqttSubscriber {
 public:
  struct Received {
    std::string payload;
    bool retained = false;
    int qos = 0;
  };

  MqttSubscriber() {
    mosquitto_lib_init();
    client_ = mosquitto_new(nullptr, true, this);
    mosquitto_username_pw_set(client_, TestServers().mqttUser.c_str(),
                              TestServers().mqttPassword.c_str());
    mosquitto_connect_callback_set(client_, [](mosquitto* client, void*, int code) {
      if (code == 0) mosquitto_subscribe(client, nullptr, "#", 1);
    });
    mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
      auto& subscriber = *static_cast<MqttSubscriber*>(self);
      std::lock_guard<std::mutex> lock(subscriber.mutex_);
      subscriber.subscribed_ = true;
      subscriber.changed_.notify_all();
    });
    mosquitto_message_callback_set(client_,
                                   [](mosquitto*, void* self, const mosquitto_message* message) {
                                     auto& subscriber = *static_cast<MqttSubscriber*>(self);
                                     std::lock_guard<std::mutex> lock(subscriber.mutex_);
                                     subscriber.messages_[message->topic] = {
                                         std::string(static_cast<const char*>(message->payload),
                                                     static_cast<size_t>(message->payloadlen)),
                                         message->retain, message->qos};
                                     subscriber.changed_.notify_all();
                                   });
    mosquitto_connect(client_, "127.0.0.1", TestServers().mqttPort, 60);
    mosquitto_loop_start(client_);
    std::unique_lock<std::mutex> lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(10), [&] { return subscribed_; }));
  }
  ~MqttSubscriber() {
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
  }

  // Waits up to 10 s until the topic holds payload (any payload when empty); what it holds.
  Received WaitFor(const std::string& topic, const std::string& payload = "") {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      const auto found = messages_.find(topic);
      return found != messages_.end() && (payload.empty() || found->second.payload == payload);
    });
    const auto found = messages_.find(topic);
    return found == messages_.end() ? Received{} : found->second;
  }

  std::map<std::string, Received> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

 private:
  mosquitto* client_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool subscribed_ = false;
  std::map<std::string, Received> messages_;
};
