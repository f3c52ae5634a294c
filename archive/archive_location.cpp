// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/archive_location.h"

#include <QByteArray>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/program_paths.h"

namespace {

// Turns an archive URL into an ArchiveLocation and back into text, and builds the connection
// options for libpq from it. ParseArchiveUrl resets the location, picks the kind by the scheme and
// hands a PostgreSQL URL to ParsePostgresql, which cuts the text at its separators first and
// percent-decodes the pieces afterwards. A refused URL ends in Fail, so false comes with a reason
// in error, while the location may already be partly filled. The table kTcpSettings is shared:
// parsing takes names and limits from it, the connect options take their defaults, and both
// outputs follow its order.
constexpr char kSqliteScheme[] = "sqlite:";
constexpr char kPostgresqlScheme[] = "postgresql://";
// libpq's other name for it.
constexpr char kPostgresScheme[] = "postgres://";
constexpr int kMostConnectTimeoutSeconds = 86400;
constexpr char kNoPassword[] =
    "a database URL carries no password; give it in PGPASSWORD or ~/.pgpass";

// The TCP settings a URL may give, each with its largest value and ours.
struct TcpSetting {
  const char* name;
  // The largest value ParseNumber accepts for this setting in a URL; a larger one refuses the
  // whole URL.
  int most;
  // Sent by PostgresqlConnectOptions when the URL does not give the setting.
  int ours;
};
constexpr TcpSetting kTcpSettings[] = {
    {"keepalives", 1, 1},
    {"keepalives_idle", 86400, 30},
    {"keepalives_interval", 86400, 10},
    {"keepalives_count", 1000, 3},
    {"tcp_user_timeout", 86400000, 30000},  // milliseconds
};

// Call this only on a piece already cut out of the URL: decoded earlier, an escaped separator such
// as %2F or %40 would be taken for a real one.
std::string PercentDecoded(const std::string& text) {
  return QUrl::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
}

// Returns false in every case, so a parser can store its reason and leave in one statement.
bool Fail(std::string* error, const std::string& reason) {
  *error = reason;
  return false;
}

// A number of digits only, at most most.
bool ParseNumber(const std::string& text, int most, int* number) {
  if (text.empty()) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Checked after each digit rather than at the end, so a long run of digits is refused before
    // value can overflow an int. With most 65535, "70000" fails at its fifth digit. On failure
    // *number keeps its old value.
    if (value > most) return false;
  }
  *number = value;
  return true;
}

// "host", "host:port", "[v6]" or "[v6]:port"; host may be empty.
bool ParseHostAndPort(const std::string& text, ArchiveLocation* location, std::string* error) {
  std::string host = text;
  std::string port;
  // Brackets come first because an IPv6 address holds colons itself: "[::1]:5433" gives host "::1"
  // and port "5433".
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) return Fail(error, "the database URL has an unclosed '['");
    host = text.substr(1, close - 1);
    const std::string after = text.substr(close + 1);
    if (!after.empty() && after[0] != ':') return Fail(error, "the database URL's host is wrong");
    if (!after.empty()) port = after.substr(1);
  } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (port.empty()) return Fail(error, "the database URL has a colon but no port");
  }
  // Without a port, location->port keeps -1 and libpq's default applies. Port 0 passes
  // ParseNumber, hence its own test.
  if (!port.empty() && (!ParseNumber(port, 65535, &location->port) || location->port == 0)) {
    return Fail(error, "the database URL's port is wrong");
  }
  location->host = PercentDecoded(host);
  return true;
}

bool ParsePostgresql(const std::string& rest, ArchiveLocation* location, std::string* error) {
  const size_t question = rest.find('?');
  // With no '?', question is npos and substr takes the whole text.
  const std::string main = rest.substr(0, question);
  const size_t slash = main.find('/');
  if (slash == std::string::npos || slash + 1 == main.size()) {
    return Fail(error, "the database URL names no database (postgresql://host/dbname)");
  }
  const std::string database = main.substr(slash + 1);
  if (database.find('/') != std::string::npos) {
    return Fail(error, "the database URL's database name holds a '/'");
  }
  std::string authority = main.substr(0, slash);
  // The last '@' separates the user from the host, so "a@b@host" gives the user "a@b".
  if (const size_t at = authority.rfind('@'); at != std::string::npos) {
    const std::string user = authority.substr(0, at);
    // A colon in the user part would introduce a password. The message is fixed text, so nothing
    // of the URL is repeated in it.
    if (user.find(':') != std::string::npos) return Fail(error, kNoPassword);
    if (user.empty()) return Fail(error, "the database URL has an '@' but no user name");
    location->user = PercentDecoded(user);
    authority = authority.substr(at + 1);
  }
  if (!ParseHostAndPort(authority, location, error)) return false;
  location->database = PercentDecoded(database);
  if (question == std::string::npos) return true;

  const std::string query = rest.substr(question + 1);
  // The <= lets the loop run once more for an empty last parameter, so "db?" and
  // "db?connect_timeout=5&" are refused as holding an unknown parameter. At the last real
  // parameter end is query.size(), and start then steps past it and ends the loop.
  for (size_t start = 0; start <= query.size();) {
    const size_t end = std::min(query.find('&', start), query.size());
    const std::string parameter = query.substr(start, end - start);
    const size_t equals = parameter.find('=');
    const std::string key = parameter.substr(0, equals);
    const std::string value =
        equals == std::string::npos ? "" : PercentDecoded(parameter.substr(equals + 1));
    // Tested before any need for an '=', so a bare "password" gets this answer too.
    if (key == "password") return Fail(error, kNoPassword);
    if (key == "host" && equals != std::string::npos) {
      if (!location->host.empty()) return Fail(error, "the database URL names its host twice");
      location->host = value;
    } else if (key == "connect_timeout" && equals != std::string::npos) {
      // -1 means not given yet. ParseNumber stores no negative number, so 0 counts as given.
      if (location->connectTimeout >= 0) {
        return Fail(error, "the database URL gives connect_timeout twice");
      }
      if (!ParseNumber(value, kMostConnectTimeoutSeconds, &location->connectTimeout)) {
        return Fail(error, "the database URL's connect_timeout is not a number of seconds");
      }
    } else if (const auto setting =
                   std::find_if(std::begin(kTcpSettings), std::end(kTcpSettings),
                                [&](const TcpSetting& known) { return key == known.name; });
               setting != std::end(kTcpSettings) && equals != std::string::npos) {
      int number;
      if (!ParseNumber(value, setting->most, &number)) {
        return Fail(error, "the database URL's " + key + " is not a number up to " +
                               std::to_string(setting->most));
      }
      // emplace does not replace an entry that is there already; its false second value is what
      // reveals a setting given twice.
      if (!location->tcpSettings.emplace(key, number).second) {
        return Fail(error, "the database URL gives " + key + " twice");
      }
    } else {
      return Fail(error, "the database URL's parameter \"" + PercentDecoded(key) +
                             "\" is not known (only host=, connect_timeout=, keepalives=,"
                             " keepalives_idle=, keepalives_interval=, keepalives_count= and"
                             " tcp_user_timeout=)");
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

bool ParseArchiveUrl(const std::string& url, ArchiveLocation* location, std::string* error) {
  *location = ArchiveLocation{};
  if (url.starts_with(kSqliteScheme)) {
    location->kind = ArchiveLocation::Kind::SQLite;
    // sizeof counts the closing NUL, hence the - 1. The path is taken as written, without
    // percent-decoding.
    location->path = url.substr(sizeof kSqliteScheme - 1);
    if (location->path.empty()) return Fail(error, "the database URL sqlite: names no file");
    return true;
  }
  for (const char* scheme : {kPostgresqlScheme, kPostgresScheme}) {
    if (url.starts_with(scheme)) {
      location->kind = ArchiveLocation::Kind::PostgreSQL;
      return ParsePostgresql(url.substr(std::strlen(scheme)), location, error);
    }
  }
  return Fail(error,
              "the database URL is neither sqlite:PATH nor postgresql://[user@]host[:port]/dbname");
}

std::string DefaultArchiveUrl(const std::string& dataFolder) {
  return kSqliteScheme + dataFolder + "archive.sqlite";
}

std::string ArchiveUrlWithoutOption(const std::string& dataFolder, ArchiveOpening opening) {
  // Looked at before the folder, so no folder is made when the variable decides. Its text is
  // returned unparsed, and an empty value counts as unset.
  if (const char* variable = std::getenv("ORVANE_ARCHIVE"); variable != nullptr && *variable) {
    return variable;
  }
  if (dataFolder.empty()) return "";
  // The archive holds the user's whole history: its folder is the user's alone.
  if (opening == ArchiveOpening::CreateWhenMissing && !platform::DirectoryExists(dataFolder)) {
    platform::MakeDirectories(dataFolder, 0700);
  }
  return DefaultArchiveUrl(dataFolder);
}

std::string PostgresqlConnectOptions(const ArchiveLocation& location) {
  // A silent host (packets dropped) would otherwise hold a connection for minutes.
  constexpr int kDefaultConnectTimeoutSeconds = 10;
  std::string options;
  // A timeout from the URL wins even when it is 0. When PGCONNECT_TIMEOUT is set and not empty,
  // options stays empty here, because a connect_timeout written out would override the variable.
  if (location.connectTimeout >= 0) {
    options = "connect_timeout=" + std::to_string(location.connectTimeout);
  } else if (const char* variable = std::getenv("PGCONNECT_TIMEOUT");
             variable == nullptr || *variable == '\0') {
    options = "connect_timeout=" + std::to_string(kDefaultConnectTimeoutSeconds);
  }
  for (const TcpSetting& setting : kTcpSettings) {
    const auto given = location.tcpSettings.find(setting.name);
    // The separating space depends on options being empty, which it is on the first round when
    // PGCONNECT_TIMEOUT decides. With nothing given anywhere the result starts "connect_timeout=10
    // keepalives=1 keepalives_idle=30".
    options += (options.empty() ? "" : " ") + std::string(setting.name) + "=" +
               std::to_string(given == location.tcpSettings.end() ? setting.ours : given->second);
  }
  return options;
}

std::string DescribeLocation(const ArchiveLocation& location) {
  if (location.kind == ArchiveLocation::Kind::SQLite) return kSqliteScheme + location.path;
  std::string text = kPostgresqlScheme;
  if (!location.user.empty()) text += location.user + "@";
  // A socket folder holds slashes and cannot stand before the database name, so it goes into host=
  // instead.
  const bool socket = location.host.starts_with("/");
  if (!socket) text += location.host;
  if (location.port > 0) text += ":" + std::to_string(location.port);
  text += "/" + location.database;
  if (socket) text += "?host=" + location.host;
  bool first = !socket;
  auto parameter = [&](const std::string& name, int value) {
    text += (first ? "?" : "&") + name + "=" + std::to_string(value);
    first = false;
  };
  if (location.connectTimeout >= 0) parameter("connect_timeout", location.connectTimeout);
  for (const TcpSetting& setting : kTcpSettings) {
    const auto given = location.tcpSettings.find(setting.name);
    if (given != location.tcpSettings.end()) parameter(setting.name, given->second);
  }
  return text;
}
