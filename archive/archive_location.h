// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <string>

// Where an archive lives, from its URL:
//   sqlite:PATH
//   postgresql://[user@]host[:port]/dbname
//   postgresql:///dbname?host=/socket/dir
// postgres:// stands for postgresql:// as in libpq.
// A PostgreSQL URL may also say ?connect_timeout=SECONDS (0: wait for ever) and libpq's TCP
// settings keepalives, keepalives_idle, keepalives_interval, keepalives_count and
// tcp_user_timeout (numbers). A URL carries no password: libpq takes it from PGPASSWORD or
// ~/.pgpass.
struct ArchiveLocation {
  enum class Kind { SQLite, PostgreSQL };
  Kind kind = Kind::SQLite;
  std::string path;  // SQLite: the database file
  std::string host;  // PostgreSQL: a host name or a socket folder; empty for libpq's default
  int port = -1;     // -1: libpq's default
  std::string user;  // empty: libpq's default (the login name)
  std::string database;
  int connectTimeout = -1;                 // PostgreSQL: seconds, -1 when the URL does not say
  std::map<std::string, int> tcpSettings;  // PostgreSQL: those the URL gives, by name
};

// How an archive is opened. CreateWhenMissing makes it (and its folder) when missing and brings
// an older one up to date; ExistingOnly reads one that exists and is up to date, writing nothing
// (a SQLite file is opened read-only); ExistingToChange changes one that exists, bringing it up
// to date first, and never makes one.
enum class ArchiveOpening { CreateWhenMissing, ExistingOnly, ExistingToChange };

// False, with the reason in error (never showing a password), when the URL is not one of the
// forms above.
bool ParseArchiveUrl(const std::string& url, ArchiveLocation* location, std::string* error);

// "sqlite:" + dataFolder + "archive.sqlite"; dataFolder ends in "/".
std::string DefaultArchiveUrl(const std::string& dataFolder);

// The archive used when no URL is given, by orvane-archive and the window alike: that of
// $ORVANE_ARCHIVE when it is set and not empty, else the default in dataFolder, which is made
// (private to the user) when missing and the archive may be created. Empty when neither is known
// (dataFolder empty).
std::string ArchiveUrlWithoutOption(const std::string& dataFolder,
                                    ArchiveOpening opening = ArchiveOpening::CreateWhenMissing);

// The connect options the driver hands to libpq: how long a PostgreSQL connection waits for the
// server before it gives up (the URL's connect_timeout, else libpq's PGCONNECT_TIMEOUT, else
// 10 s: "connect_timeout=N", left out when PGCONNECT_TIMEOUT decides), then the TCP settings,
// each the URL's or else ours: keepalives after 30 s idle, every 10 s, 3 unanswered ending the
// connection to a host that died, and 30 s for data the host does not acknowledge.
std::string PostgresqlConnectOptions(const ArchiveLocation& location);

// The URL of a location again, for messages.
std::string DescribeLocation(const ArchiveLocation& location);
