// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/archive_messages.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(ArchiveErrorReason, KeepsTheDatabasesOwnWordsInOneSentence) {
  const std::pair<const char*, const char*> cases[] = {
      {"file is not a database Unable to fetch row", "file is not a database"},
      {"unable to open database file Error opening database", "unable to open database file"},
      {"attempt to write a readonly database Unable to execute statement",
       "attempt to write a readonly database"},
      // libpq's hints on further lines and the driver's prefixed text after them are left out.
      {"connection to server on socket \"/run/pg/.s.PGSQL.5432\" failed: No such file or "
       "directory\n\tIs the server running locally and accepting connections on that socket?\n"
       "QPSQL: Unable to connect",
       "connection to server on socket \"/run/pg/.s.PGSQL.5432\" failed: No such file or "
       "directory"},
      {"the archive has schema version 9, newer than this program's 2",
       "the archive has schema version 9, newer than this program's 2"},
      {"database disk image is malformed.", "database disk image is malformed"},
      // The driver's words alone are all there is to say.
      {"Unable to fetch row", "Unable to fetch row"},
      {"", ""},
  };
  for (const auto& [error, reason] : cases) EXPECT_EQ(ArchiveErrorReason(error), reason) << error;
}

}  // namespace
