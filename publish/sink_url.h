// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Where records are published, as a URL names it:
//   http(s)://[user:password@]HOST[:PORT]/DATABASE                    InfluxDB 1.x write API
//   mqtt(s)://[user:password@]HOST[:PORT][/PREFIX][?discovery=PREFIX]  MQTT broker
// both with an optional "ca=PATH" parameter naming the CA file TLS checks the server against
// (else the system's CA store).
struct SinkUrl {
  enum class Kind { InfluxDb, Mqtt };
  Kind kind = Kind::InfluxDb;
  bool tls = false;
  std::string user;
  std::string password;
  std::string host;  // an IPv6 address without its brackets
  int port = 0;
  std::string database;         // InfluxDB
  std::string topicPrefix;      // MQTT: one or more topic levels, "orvane" by default
  std::string discoveryPrefix;  // MQTT: "homeassistant" by default
  std::string caFile;

  // The URL without user, password or CA file, with its port: how every message names the sink,
  // and what tells one sink from another.
  std::string Display() const;
};

// Parses text; the password comes from the URL, else from ORVANE_INFLUXDB_PASSWORD or
// ORVANE_MQTT_PASSWORD. False with the reason in error (which never holds the password) for an
// unknown scheme or a URL that names no sink.
bool ParseSinkUrl(const std::string& text, SinkUrl* url, std::string* error);

// A topic level or id made only of A-Z, a-z, 0-9, '_' and '-'.
bool IsTopicLevel(const std::string& text);
