// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace tolvex {

constexpr int kSecondKindReportLength = 9;
constexpr int kSecondKindReportBytes = 7;
constexpr int kFirstKindReportLength = 5;
constexpr int kFirstKindReportBytes = 4;

// Second kind: report id 0, count byte 0x30 + count, count (1 to 7) bytes, filler 0x30.
void BuildSecondKindReport(const uint8_t* bytes, int count, uint8_t* report);
// Second kind, one-byte form: 00 31 bytes[0] 00 00 00 00 00 00 (count is ignored).
void BuildSecondKindOneByteReport(const uint8_t* bytes, int count, uint8_t* report);
// First kind: report id 0 and count (1 to 4) bytes, filler 0x00.
void BuildFirstKindReport(const uint8_t* bytes, int count, uint8_t* report);

}  // namespace tolvex
