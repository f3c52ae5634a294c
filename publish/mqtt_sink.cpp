// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/mqtt_sink.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "publish/failure_reason.h"

namespace {

// Delivers an inverter's records to an MQTT broker and reports how many it acknowledged. Send
// builds the messages, finds or opens the inverter's MqttConnection, publishes and blocks until
// the acknowledgements, a loss or a timeout. The callbacks run on libmosquitto's thread, record
// what happened under the connection's mutex and wake the caller waiting in Connect or Publish. A
// connection must be connected before it publishes, and its thread must end before it is
// destroyed. Resident connections are kept in the sink for later calls, as is the lifetime energy
// last published.
constexpr auto kConnectTime = std::chrono::seconds(10);
constexpr auto kAcknowledgeTime = std::chrono::seconds(30);
constexpr int kKeepAliveSeconds = 60;
constexpr int kQos = 1;

// The remainder is padded to two digits: 1205 splits into 12 and 5 and reads "12.05".
std::string KWh(int64_t hundredths) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(hundredths / 100),
                static_cast<long long>(hundredths % 100));
  return text;
}

}  // namespace

// One connection to the broker, its network loop on libmosquitto's own thread; the callbacks
// report to the waiting caller through the mutex and condition.
class MqttConnection {
 public:
  MqttConnection(const SinkUrl& url, const std::string& statusTopic, bool withWill) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mosquitto_lib_init(); });
    // Without a client id the library generates one, which requires the clean session asked for
    // here. The callbacks get this pointer back, so the object must keep its address while the
    // client lives.
    client_ = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(client_, OnConnect);
    mosquitto_disconnect_callback_set(client_, OnDisconnect);
    mosquitto_publish_callback_set(client_, OnPublish);
    mosquitto_log_callback_set(client_, OnLog);
    if (!url.user.empty())
      mosquitto_username_pw_set(client_, url.user.c_str(),
                                url.password.empty() ? nullptr : url.password.c_str());
    // The will travels in the CONNECT packet, so it has to be set before Connect; 7 is the length
    // of "offline".
    if (withWill) mosquitto_will_set(client_, statusTopic.c_str(), 7, "offline", kQos, true);
    if (url.tls) {
      // The server is checked against the CA file named, else the system's store.
      mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
      if (!url.caFile.empty()) {
        // Opened only so that errno can tell why the file cannot be read.
        std::FILE* caFile = std::fopen(url.caFile.c_str(), "r");
        if (caFile == nullptr) {
          setupError_ = "the CA file " + url.caFile +
                        " cannot be read: " + FailureReason(std::strerror(errno));
        } else {
          std::fclose(caFile);
          const int result =
              mosquitto_tls_set(client_, url.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
          // The constructor has no result, so the error is kept for Connect, which returns it
          // instead of trying.
          if (result != MOSQ_ERR_SUCCESS) setupError_ = FailureReason(mosquitto_strerror(result));
        }
      }
    }
    host_ = url.host;
    port_ = url.port;
  }

  ~MqttConnection() {
    // Still started when Disconnect did not run, as after a failed Connect; the thread is then
    // stopped by force. It must end before the client and the members its callbacks use go away.
    if (started_) {
      mosquitto_disconnect(client_);
      mosquitto_loop_stop(client_, !cleanlyDisconnected_);
    }
    mosquitto_destroy(client_);
  }
  MqttConnection(const MqttConnection&) = delete;
  MqttConnection& operator=(const MqttConnection&) = delete;

  // Empty once the broker accepted the connection, else why not.
  std::string Connect() {
    if (!setupError_.empty()) return setupError_;
    const int result = mosquitto_connect_async(client_, host_.c_str(), port_, kKeepAliveSeconds);
    if (result == MOSQ_ERR_ERRNO) return FailureReason(std::strerror(errno));
    if (result != MOSQ_ERR_SUCCESS) return FailureReason(mosquitto_strerror(result));
    mosquitto_loop_start(client_);
    started_ = true;
    std::unique_lock<std::mutex> lock(mutex_);
    // The broker's answer may come before the lock is taken; the predicate is tested before the
    // first wait, so it is not missed.
    if (!changed_.wait_for(lock, kConnectTime, [&] { return connackCode_ >= 0 || lost_; }))
      return "no connection within 10 s";
    // A refusal is reported first, since the disconnect that follows it may set lost_ too, with a
    // less telling reason.
    if (connackCode_ > 0) return FailureReason(mosquitto_connack_string(connackCode_));
    if (lost_) return LostReason();
    return "";
  }

  // Publishes each message retained at QoS 1 and waits for their acknowledgements; the count
  // acknowledged, with the reason in reason when not all were.
  int Publish(const std::vector<MqttMessage>& messages, std::string* reason) {
    std::vector<int> sent;
    for (const MqttMessage& message : messages) {
      int messageId = 0;
      const int result = mosquitto_publish(client_, &messageId, message.topic.c_str(),
                                           static_cast<int>(message.payload.size()),
                                           message.payload.data(), kQos, true);
      if (result != MOSQ_ERR_SUCCESS) {
        *reason = FailureReason(mosquitto_strerror(result));
        // Later messages are not tried, but those already sent are still waited for and counted.
        break;
      }
      sent.push_back(messageId);
    }
    // An acknowledgement may come before its id is in sent, so they are matched afterwards.
    auto acknowledged = [&] {
      return static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [&](int messageId) {
        return acknowledged_.count(messageId) > 0;
      }));
    };
    std::unique_lock<std::mutex> lock(mutex_);
    const bool all = changed_.wait_for(lock, kAcknowledgeTime,
                                       [&] { return acknowledged() == sent.size() || lost_; });
    const int done = static_cast<int>(acknowledged());
    // Message ids are 16 bits wide and come round again on a long-lived connection; an id left
    // here would make a later message look acknowledged.
    for (int messageId : sent) acknowledged_.erase(messageId);
    // The earliest cause is kept: a failed publish call, then a lost connection, then the timeout.
    if (reason->empty() && lost_) *reason = LostReason();
    if (reason->empty() && !all) *reason = "no acknowledgement within 30 s";
    return done;
  }

  // A clean DISCONNECT, so that the broker does not send the will.
  void Disconnect() {
    mosquitto_disconnect(client_);
    // Without force this waits for the thread to end, which needs the disconnect request made
    // before it.
    mosquitto_loop_stop(client_, false);
    cleanlyDisconnected_ = true;
    started_ = false;
  }

 private:
  static MqttConnection& Of(void* self) { return *static_cast<MqttConnection*>(self); }
  static void OnConnect(mosquitto*, void* self, int code) {
    MqttConnection& connection = Of(self);
    std::lock_guard<std::mutex> lock(connection.mutex_);
    connection.connackCode_ = code;
    // The library's thread reconnects by itself after a loss, so an accepted connection makes this
    // one usable again.
    if (code == 0) connection.lost_ = false;
    connection.changed_.notify_all();
  }
  static void OnDisconnect(mosquitto*, void* self, int code) {
    MqttConnection& connection = Of(self);
    std::lock_guard<std::mutex> lock(connection.mutex_);
    // Code 0 is a disconnect this side asked for, which is no loss.
    if (code != 0) {
      connection.lost_ = true;
      connection.lostCode_ = code;
    }
    connection.changed_.notify_all();
  }
  // libmosquitto tells a failed TLS handshake only in its log, and then tries again and again:
  // the connection counts as lost with OpenSSL's reason ("OpenSSL Error[0]:
  // error:0A000086:SSL routines::certificate verify failed").
  static void OnLog(mosquitto*, void* self, int level, const char* text) {
    if ((level & MOSQ_LOG_ERR) == 0 || std::strncmp(text, "OpenSSL Error", 13) != 0) return;
    MqttConnection& connection = Of(self);
    std::lock_guard<std::mutex> lock(connection.mutex_);
    // Keeps what follows the last colon: the line quoted above gives "tls handshake failed:
    // certificate verify failed".
    const char* reason = std::strrchr(text, ':');
    connection.tlsFailure_ =
        "tls handshake failed: " + std::string(reason == nullptr ? text : reason + 1);
    connection.lost_ = true;
    connection.changed_.notify_all();
  }
  // Reads what the callbacks write, so the caller must hold mutex_, as Connect and Publish do.
  std::string LostReason() const {
    return tlsFailure_.empty() ? FailureReason(mosquitto_strerror(lostCode_)) : tlsFailure_;
  }
  static void OnPublish(mosquitto*, void* self, int messageId) {
    MqttConnection& connection = Of(self);
    std::lock_guard<std::mutex> lock(connection.mutex_);
    connection.acknowledged_.insert(messageId);
    connection.changed_.notify_all();
  }

  mosquitto* client_;
  std::string host_;
  int port_ = 0;
  std::string setupError_;  // why the connection cannot be tried, empty when it can
  bool started_ = false;
  bool cleanlyDisconnected_ = false;
  // Guards connackCode_ and the fields after it, which the library's thread writes and the caller
  // reads.
  std::mutex mutex_;
  std::condition_variable changed_;
  int connackCode_ = -1;  // -1 until the broker answered
  bool lost_ = false;
  int lostCode_ = 0;
  std::string tlsFailure_;
  std::set<int> acknowledged_;  // ids of the messages whose PUBACK came
};

MqttSink::MqttSink(const SinkUrl& url, Lifetime lifetime)
    : url_(url), name_(url.Display()), lifetime_(lifetime) {}

MqttSink::~MqttSink() {
  // A clean disconnect suppresses the will, so "offline" is published explicitly first. Each
  // connection may hold up destruction for the 30 s of the acknowledgement wait; a failure has
  // nobody left to be told.
  for (auto& [inverter, connection] : connections_) {
    std::string reason;
    connection->Publish({{StatusTopic(url_, inverter), "offline"}}, &reason);
    connection->Disconnect();
  }
}

void MqttSink::RememberPublishedLifetime(const std::string& inverter, int64_t hundredthsKWh) {
  publishedLifetimes_[inverter] = hundredthsKWh;
}

std::optional<int64_t> MqttSink::PublishedLifetimeOf(const std::string& inverter) const {
  const auto found = publishedLifetimes_.find(inverter);
  if (found == publishedLifetimes_.end()) return std::nullopt;
  return found->second;
}

Delivery MqttSink::Send(const InverterUpdate& update) {
  Delivery delivery;
  std::optional<int64_t> lifetime;
  if (update.lifetimeHundredthsKWh) {
    const LifetimeToPublish published =
        PublishedLifetime(*update.lifetimeHundredthsKWh, PublishedLifetimeOf(update.inverter));
    lifetime = published.hundredthsKWh;
    if (published.held) {
      delivery.note = "the archive's lifetime energy of " + update.inverter + " fell to " +
                      KWh(*update.lifetimeHundredthsKWh) + " kWh; " + KWh(*lifetime) +
                      " kWh stays published until it passes that";
    }
  }
  std::vector<MqttMessage> messages = InverterMessages(url_, update, lifetime);
  // Repeated in each Send, because the broker may have published the will's "offline" since the
  // last one.
  messages.push_back({StatusTopic(url_, update.inverter), "online"});
  delivery.recordsWaiting = static_cast<int>(messages.size());

  std::unique_ptr<MqttConnection> oneShot;
  MqttConnection* connection = nullptr;
  const auto resident = connections_.find(update.inverter);
  if (resident != connections_.end()) {
    connection = resident->second.get();
  } else {
    auto opened = std::make_unique<MqttConnection>(url_, StatusTopic(url_, update.inverter),
                                                   lifetime_ == Lifetime::Resident);
    delivery.reason = opened->Connect();
    // Nothing was sent, so all messages stay counted as waiting; opened stops its thread as it
    // goes out of scope.
    if (!delivery.Complete()) return delivery;
    connection = opened.get();
    if (lifetime_ == Lifetime::Resident) {
      connections_[update.inverter] = std::move(opened);
    } else {
      oneShot = std::move(opened);
    }
  }
  delivery.recordsSent = connection->Publish(messages, &delivery.reason);
  delivery.recordsWaiting -= delivery.recordsSent;
  // Remembered only after a full delivery, because the count does not tell which messages arrived.
  if (delivery.Complete() && lifetime) publishedLifetimes_[update.inverter] = *lifetime;
  if (oneShot) oneShot->Disconnect();
  return delivery;
}
