// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/failure_reason.h"

#include <gtest/gtest.h>

namespace {

// Checks that FailureReason makes a message fit inside a longer line: ordinary capitalised words
// become lower case, words such as SSL and OpenSSL keep their capitals, and a final full stop or
// line break is dropped.
TEST(FailureReasonTest, ReadsAsPartOfALine) {
  const std::pair<const char*, const char*> cases[] = {
      {"Connection Refused: not authorised.", "connection refused: not authorised"},
      {"Connection refused", "connection refused"},
      {"SSL certificate problem: self-signed certificate in certificate chain",
       "SSL certificate problem: self-signed certificate in certificate chain"},
      {"OpenSSL Error", "OpenSSL error"},
      {"A TLS error occurred.", "a TLS error occurred"},
      {"Couldn't connect to server\n", "couldn't connect to server"},
      {"", ""},
  };
  for (const auto& [message, reason] : cases) EXPECT_EQ(FailureReason(message), reason) << message;
}

}  // namespace
