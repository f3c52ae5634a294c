// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the library writes for a packet and what it takes out of an input report, by adapter
// kind: the same for every device layer, so the tests of each layer run these cases.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/tolvex/tolvex_library.h"

namespace tolvex_test {

struct AdapterIds {
  uint16_t vendorId;
  uint16_t productId;
};

constexpr AdapterIds kSecondKind{0x04B4, 0x5500};
constexpr AdapterIds kFirstKind{0x0A6D, 0x0005};

struct OutputCase {
  const char* name;
  AdapterIds adapter;
  size_t length;
  int32_t oneReport;
  std::vector<Bytes> reports;
  std::string trace;
};

inline void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

// The packet is Sequence(length); reports as written, report id first.
inline const std::vector<OutputCase> kOutputCases = {
    OutputCase{"Second14",
               kSecondKind,
               14,
               0,
               {{0x00, 0x37, 1, 2, 3, 4, 5, 6, 7}, {0x00, 0x37, 8, 9, 10, 11, 12, 13, 14}},
               "\nUSB: Send_USB_Packet: WriteFile [2-14] ... Step:"
               "\nUSB: 0 Write: 1 2 3 4 5 6 7 - result:0"
               "0 Writed:9 "
               "\nUSB: 1 Write: 8 9 A B C D E - result:0"
               "1 Writed:9 "
               " OK "},
    OutputCase{"Second15",
               kSecondKind,
               15,
               0,
               {{0x00, 0x37, 1, 2, 3, 4, 5, 6, 7},
                {0x00, 0x37, 8, 9, 10, 11, 12, 13, 14},
                {0x00, 0x31, 15, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30}},
               "\nUSB: Send_USB_Packet: WriteFile [2-15] ... Step:"
               "\nUSB: 0 Write: 1 2 3 4 5 6 7 - result:0"
               "0 Writed:9 "
               "\nUSB: 1 Write: 8 9 A B C D E - result:0"
               "1 Writed:9 "
               " USB incomplete packet "
               "2 Writed:9 "
               " OK "},
    OutputCase{"Second5",
               kSecondKind,
               5,
               0,
               {{0x00, 0x35, 1, 2, 3, 4, 5, 0x30, 0x30}},
               "\nUSB: Send_USB_Packet: WriteFile [0-5] ... Step:"
               " USB incomplete packet "
               "0 Writed:9 "
               " OK "},
    OutputCase{"Second0",
               kSecondKind,
               0,
               0,
               {},
               "\nUSB: Send_USB_Packet: WriteFile [0-0] ... Step:"
               " OK "},
    OutputCase{"SecondOneByteForm",
               kSecondKind,
               10,
               1,
               {{0x00, 0x31, 1, 0, 0, 0, 0, 0, 0}},
               "\nUSB: Send_USB_Packet: WriteFile [1-10] ... Step:"
               "0 Writed:9 "
               " OK "},
    OutputCase{"First9",
               kFirstKind,
               9,
               0,
               {{0x00, 1, 2, 3, 4}, {0x00, 5, 6, 7, 8}, {0x00, 9, 0, 0, 0}},
               "\nUSB: Send_USB_Packet: WriteFile [1-9] ... Step:"
               "0 Writed:5 "
               "1 Writed:5 "
               " USB incomplete packet "
               "2 Writed:5 "
               " OK "},
    OutputCase{"First8",
               kFirstKind,
               8,
               0,
               {{0x00, 1, 2, 3, 4}, {0x00, 5, 6, 7, 8}},
               "\nUSB: Send_USB_Packet: WriteFile [1-8] ... Step:"
               "0 Writed:5 "
               "1 Writed:5 "
               " OK "},
    OutputCase{"FirstOneByteForm",
               kFirstKind,
               3,
               1,
               {{0x00, 1, 0, 0, 0}},
               "\nUSB: Send_USB_Packet: WriteFile [0-3] ... Step:"
               "0 Writed:5 "
               " OK "}};

struct InputCase {
  const char* name;
  AdapterIds adapter;
  Bytes report;  // as the reader gets it, report id 0 first
  Bytes appended;
  const char* inputTrace;  // null: no input trace line
};

inline void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

inline const std::vector<InputCase> kInputCases = {
    InputCase{"CountOf3",
              kSecondKind,
              {0x00, 0x33, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47},
              {0x41, 0x42, 0x43},
              "\n\r Input: 33 41 42 43 44 45 46 47 0 0 - Size:3 - USB count:0"},
    InputCase{"CountOf0",
              kSecondKind,
              {0x00, 0x30, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47},
              {},
              nullptr},
    InputCase{"HighBitsIgnored",
              kSecondKind,
              {0x00, 0x3F, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47},
              {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47},
              "\n\r Input: 3F 41 42 43 44 45 46 47 0 0 - Size:7 - USB count:0"},
    InputCase{"FirstKindEndsAtZero", kFirstKind, {0x00, 0x41, 0x00, 0x42, 0x43}, {0x41}, nullptr},
    InputCase{"FirstKindFull",
              kFirstKind,
              {0x00, 0x41, 0x42, 0x43, 0x44},
              {0x41, 0x42, 0x43, 0x44},
              nullptr}};

// The case's report, then a marker report that carries the one byte 0x5A: once that byte has
// arrived, the reader is done with the report under test.
inline std::vector<Bytes> WithMarker(const InputCase& c) {
  bool second = c.adapter.productId == kSecondKind.productId;
  Bytes marker = second ? Bytes{0x00, 0x31, 0x5A, 0, 0, 0, 0, 0, 0} : Bytes{0x00, 0x5A, 0, 0, 0};
  return {c.report, marker};
}

inline Bytes AppendedWithMarker(const InputCase& c) {
  Bytes appended = c.appended;
  appended.push_back(0x5A);
  return appended;
}

// The reader's input trace of the case's report: the trace without the marker's line and the
// reader's time-outs. The marker's line ends in the count of bytes not yet taken, which depends on
// whether the test took the case's bytes before the marker arrived.
inline std::string InputTraceWithoutMarker(const std::string& trace, const InputCase& c) {
  const std::string marker = "\n\r Input: 31 5A 0 0 0 0 0 0 0 0 - Size:1 - USB count:";
  std::string text = Without(trace, "Cancel1");
  for (const size_t taken : {size_t{0}, c.appended.size()}) {
    text = Without(text, marker + std::to_string(taken));
  }
  return text;
}

}  // namespace tolvex_test
