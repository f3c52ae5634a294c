// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fake_tolvex.h"
#include "link/device_link.h"

using Bytes = std::vector<uint8_t>;

// Each test gets a program folder of its own (where libtolvex.so is looked for) and a data folder
// holding the debug log, with debug output on. Whatever the test loaded is unloaded at the end.
class LinkTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Puts the library at sourcePath into the program folder as libtolvex.so.
  void InstallLibrary(const std::string& sourcePath);
  std::string LibraryPath() const { return programFolder_ + "libtolvex.so"; }
  bool LibraryLoaded() const;
  // The state of the fake library as loaded by the binding; null when it is not loaded.
  FakeTolvexState* Fake() const;
  // Queues reply bytes, which arrive once the next request has been sent; each chunk is what
  // one Get_USB_Packet call hands over.
  void QueueReply(const std::vector<Bytes>& chunks);
  // Queues bytes that have arrived already, such as a late reply to an earlier request.
  void QueueArrived(const std::vector<Bytes>& chunks);

  // The debug log as written, with line feeds as the writer was given them.
  std::string DebugLog() const;
  void ClearDebugLog() const;

  std::string root_;
  std::string programFolder_;
  DeviceLink link_;
};

// Loads a library (again) and keeps it loaded while it lives, whatever the binding does.
class LibraryReference {
 public:
  explicit LibraryReference(const std::string& path);
  ~LibraryReference();
  LibraryReference(const LibraryReference&) = delete;
  LibraryReference& operator=(const LibraryReference&) = delete;
  FakeTolvexState* Fake() const;

 private:
  void* library_ = nullptr;
};

// Counts the occurrences of part in text.
int CountOf(const std::string& text, const std::string& part);
