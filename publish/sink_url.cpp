// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/sink_url.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Turns a sink URL into a SinkUrl and back into the name shown for it. ParseSinkUrl lets the
// scheme choose the kind and its defaults, then cuts off the query, finds the path behind the
// credentials and hands the pieces to ParseAuthority and ParseQuery, which overwrite the defaults.
// The kind must be set first, as the query and path rules depend on it. Each step that fails
// leaves its reason in error and stops, with url possibly half filled. Display builds its text
// from the parsed fields and leaves the credentials out.
constexpr int kInfluxDbPort = 8086;
constexpr int kMqttPort = 1883;
constexpr int kMqttTlsPort = 8883;
constexpr const char* kTopicPrefix = "orvane";
constexpr const char* kDiscoveryPrefix = "homeassistant";

// The digit's value, 0 to 15, or -1 for any other character, which PercentDecode takes as a broken
// escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes %XX escapes, so that a password may hold '@', ':' or '/'; false for a broken escape.
bool PercentDecode(const std::string& text, std::string* decoded) {
  decoded->clear();
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '%') {
      *decoded += text[k];
      continue;
    }
    // Both digits must exist: "%40" has its last one at k + 2 and gives 4 * 16 + 0 = 64, '@',
    // while "%4" at the end fails.
    if (k + 2 >= text.size()) return false;
    const int high = HexDigit(text[k + 1]);
    const int low = HexDigit(text[k + 2]);
    if (high < 0 || low < 0) return false;
    *decoded += static_cast<char>(high * 16 + low);
    // Skips the two digits; the loop's own step passes the '%'.
    k += 2;
  }
  return true;
}

bool ParsePort(const std::string& text, int* port) {
  // Five digits make at most 99999, so value cannot overflow before the range check.
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  *port = value;
  return true;
}

// "[user[:password]@]host[:port]" into url; the port stays as it is when none is given.
bool ParseAuthority(const std::string& authority, SinkUrl* url, std::string* error) {
  std::string hostPort = authority;
  // The last '@' ends the credentials, so one left unescaped in the password still belongs to it.
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    const std::string userInfo = authority.substr(0, at);
    hostPort = authority.substr(at + 1);
    // The first ':' ends the user name, so a user name needs its own ':' escaped while a password
    // does not.
    const size_t colon = userInfo.find(':');
    if (!PercentDecode(userInfo.substr(0, colon), &url->user) ||
        (colon != std::string::npos &&
         !PercentDecode(userInfo.substr(colon + 1), &url->password))) {
      *error = "broken %-escape in the user or password";
      return false;
    }
  }
  std::string portText;
  if (!hostPort.empty() && hostPort[0] == '[') {
    const size_t close = hostPort.find(']');
    if (close == std::string::npos) {
      *error = "no ']' after the IPv6 address";
      return false;
    }
    // For "[::1]:8086" close is 4: the host is the 3 characters "::1" and the port text starts at
    // 6.
    url->host = hostPort.substr(1, close - 1);
    if (close + 1 < hostPort.size()) {
      if (hostPort[close + 1] != ':') {
        *error = "'" + hostPort + "' is no host";
        return false;
      }
      portText = hostPort.substr(close + 2);
    }
  } else {
    // An IPv6 address without brackets is cut at its first ':' and then fails: "::1" has no host,
    // and "fe80::1" leaves ":1" as the port.
    const size_t colon = hostPort.find(':');
    url->host = hostPort.substr(0, colon);
    if (colon != std::string::npos) portText = hostPort.substr(colon + 1);
  }
  if (url->host.empty()) {
    *error = "no host";
    return false;
  }
  // A trailing ':' with nothing after it is refused rather than read as the default port.
  if (!portText.empty() || hostPort.back() == ':') {
    if (!ParsePort(portText, &url->port)) {
      *error = "'" + portText + "' is no port";
      return false;
    }
  }
  return true;
}

// "name=value&..." into url: "ca" for both kinds, "discovery" for MQTT.
bool ParseQuery(const std::string& query, SinkUrl* url, std::string* error) {
  size_t start = 0;
  // An empty query is accepted, but a trailing '&' is not: after "ca=x&" start equals the size,
  // and the empty parameter found there has no value.
  while (start <= query.size() && !query.empty()) {
    const size_t end = std::min(query.find('&', start), query.size());
    const std::string parameter = query.substr(start, end - start);
    const size_t equals = parameter.find('=');
    const std::string name = parameter.substr(0, equals);
    std::string value;
    if (equals == std::string::npos || !PercentDecode(parameter.substr(equals + 1), &value) ||
        value.empty()) {
      *error = "the parameter '" + name + "' needs a value";
      return false;
    }
    // A parameter given twice keeps its last value.
    if (name == "ca") {
      url->caFile = value;
    } else if (name == "discovery" && url->kind == SinkUrl::Kind::Mqtt) {
      if (!IsTopicLevel(value)) {
        *error = "the discovery prefix '" + value + "' is no topic level ([A-Za-z0-9_-])";
        return false;
      }
      url->discoveryPrefix = value;
    } else {
      *error = "unknown parameter '" + name + "'";
      return false;
    }
    start = end + 1;
  }
  return true;
}

bool IsSchemeName(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool IsTopicPrefix(const std::string& prefix) {
  size_t start = 0;
  while (true) {
    const size_t slash = prefix.find('/', start);
    // Without another '/' the count is far too large and substr stops at the end of the text.
    // Empty levels fail, so "a//b" and a leading '/' are refused.
    if (!IsTopicLevel(prefix.substr(start, slash - start))) return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

// Keeps out '/', which separates MQTT topic levels, and the wildcards '+' and '#'.
bool IsTopicLevel(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::string SinkUrl::Display() const {
  std::string scheme = kind == Kind::InfluxDb ? (tls ? "https" : "http") : (tls ? "mqtts" : "mqtt");
  // Only an IPv6 address holds a ':' here, and it gets back the brackets that parsing removed.
  const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  std::string shown = scheme + "://" + shownHost + ":" + std::to_string(port) + "/";
  if (kind == Kind::InfluxDb) return shown + database;
  shown += topicPrefix;
  if (discoveryPrefix != kDiscoveryPrefix) shown += "?discovery=" + discoveryPrefix;
  return shown;
}

bool ParseSinkUrl(const std::string& text, SinkUrl* url, std::string* error) {
  *url = SinkUrl();
  const size_t schemeEnd = text.find("://");
  // Without "://" the scheme is empty and the last branch returns, so schemeEnd is a real position
  // further down.
  const std::string scheme = schemeEnd == std::string::npos ? "" : text.substr(0, schemeEnd);
  if (scheme == "http" || scheme == "https") {
    url->kind = SinkUrl::Kind::InfluxDb;
    url->tls = scheme == "https";
    url->port = kInfluxDbPort;
  } else if (scheme == "mqtt" || scheme == "mqtts") {
    url->kind = SinkUrl::Kind::Mqtt;
    url->tls = scheme == "mqtts";
    url->port = url->tls ? kMqttTlsPort : kMqttPort;
    url->topicPrefix = kTopicPrefix;
    url->discoveryPrefix = kDiscoveryPrefix;
  } else {
    // Only a scheme of letters is named: what stands before "://" may be a password.
    *error = IsSchemeName(scheme) ? "unknown sink scheme '" + scheme + "'" : "no sink URL";
    *error += ": use http://, https://, mqtt:// or mqtts://";
    return false;
  }
  const std::string rest = text.substr(schemeEnd + 3);
  const size_t queryStart = rest.find('?');
  const std::string beforeQuery = rest.substr(0, queryStart);
  // The path starts after the credentials, so a '/' in a password does not end the host.
  const size_t at = beforeQuery.rfind('@');
  const size_t pathStart = beforeQuery.find('/', at == std::string::npos ? 0 : at);
  if (!ParseAuthority(beforeQuery.substr(0, pathStart), url, error)) return false;
  std::string path;
  if (pathStart != std::string::npos && !PercentDecode(beforeQuery.substr(pathStart + 1), &path)) {
    *error = "broken %-escape in the path";
    return false;
  }
  if (queryStart != std::string::npos && !ParseQuery(rest.substr(queryStart + 1), url, error))
    return false;
  if (url->kind == SinkUrl::Kind::InfluxDb) {
    // The path is already decoded, so an escaped '/' is refused like a plain one.
    if (path.empty() || path.find('/') != std::string::npos) {
      *error = "an InfluxDB URL names one database: http://HOST[:PORT]/DATABASE";
      return false;
    }
    url->database = path;
  } else if (!path.empty()) {
    // One trailing '/' is forgiven: "home/pv/" becomes "home/pv". An empty path never gets here
    // and keeps the default prefix.
    if (path.back() == '/') path.pop_back();
    if (!IsTopicPrefix(path)) {
      *error = "the topic prefix '" + path + "' has a level of other characters than A-Za-z0-9_-";
      return false;
    }
    url->topicPrefix = path;
  }
  // The environment is asked only when the URL gave no password or an empty one; an unset variable
  // leaves it empty.
  if (url->password.empty()) {
    const char* variable =
        url->kind == SinkUrl::Kind::InfluxDb ? "ORVANE_INFLUXDB_PASSWORD" : "ORVANE_MQTT_PASSWORD";
    if (const char* password = std::getenv(variable)) url->password = password;
  }
  return true;
}
