// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Loads a tolvex library file the way orvane does (dlopen, the six exports by name), and gives the
// tests a fixture around one library: the simulated one with its scenario, or the core that a
// test links on another device layer.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tolvex/sim_scenario.h"
#include "tolvex/tolvex.h"

namespace tolvex_test {

using Bytes = std::vector<uint8_t>;

struct TolvexLibrary {
  void* handle = nullptr;
  int32_t (*USB_COM_Init)(int32_t, int32_t, const char*) = nullptr;
  int32_t (*USB_COM_Close)(int32_t) = nullptr;
  int32_t (*Send_USB_Packet)(const uint8_t*, int32_t, int32_t) = nullptr;
  int32_t (*Get_USB_Packet)(uint8_t*) = nullptr;
  int32_t (*Wait_USB_Packet)(int32_t) = nullptr;
  int32_t (*SetUSBRequest)(int32_t) = nullptr;
  int32_t (*GetUSBOpened)() = nullptr;
  tolvex::SimScenario* scenario = nullptr;  // the simulated library only

  // Null members where the file or an export is missing (the test then fails on them).
  static TolvexLibrary Load(const std::string& path) {
    TolvexLibrary library;
    library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library.handle == nullptr) {
      ADD_FAILURE() << dlerror();
      return library;
    }
    Bind(library.handle, "USB_COM_Init", library.USB_COM_Init);
    Bind(library.handle, "USB_COM_Close", library.USB_COM_Close);
    Bind(library.handle, "Send_USB_Packet", library.Send_USB_Packet);
    Bind(library.handle, "Get_USB_Packet", library.Get_USB_Packet);
    Bind(library.handle, "Wait_USB_Packet", library.Wait_USB_Packet);
    Bind(library.handle, "SetUSBRequest", library.SetUSBRequest);
    Bind(library.handle, "GetUSBOpened", library.GetUSBOpened);
    if (auto scenarioOf = reinterpret_cast<TolvexSimScenarioFunction>(
            dlsym(library.handle, "TolvexSimScenario"))) {
      library.scenario = scenarioOf();
    }
    return library;
  }

  template <typename Function>
  static void Bind(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function == nullptr) ADD_FAILURE() << "missing export " << name;
  }
};

// libtolvex-sim.so from the program folder, loaded once per process and kept loaded. Without it
// no test of the simulated library can run at all.
inline TolvexLibrary& SimLibrary() {
  static TolvexLibrary library = [] {
    TolvexLibrary loaded = TolvexLibrary::Load(ORVANE_PROGRAM_DIR "libtolvex-sim.so");
    if (loaded.scenario == nullptr) {
      std::fprintf(stderr, "libtolvex-sim.so or its scenario is missing\n");
      std::abort();
    }
    return loaded;
  }();
  return library;
}

// Polls until done() holds or the time has passed; true when it held.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds patience = std::chrono::seconds(2)) {
  auto deadline = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The trace as the library meant it: CR LF on disk read back as LF.
inline std::string ReadTrace(const std::filesystem::path& path) {
  std::string text = ReadFile(path);
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain += text[i];
  }
  return plain;
}

inline std::string Without(std::string text, const std::string& piece) {
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) {
    text.erase(at, piece.size());
  }
  return text;
}

inline size_t Occurrences(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++count;
  return count;
}

// One tolvex library in a test: a folder of the test's own with the trace file, and the steps the
// tests take through the six exports.
class LibraryTest : public ::testing::Test {
 protected:
  explicit LibraryTest(TolvexLibrary& loaded) : library(loaded) {}

  void SetUp() override {
    // A parameterised test's name holds a slash, which would make the folder a subfolder of one
    // that TearDown leaves behind.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    folder = std::filesystem::temp_directory_path() /
             ("tolvex-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    tracePath = (folder / "debugusb.log").string();
  }

  void TearDown() override {
    library.USB_COM_Close(0);
    library.SetUSBRequest(0);
    std::filesystem::remove_all(folder);
  }

  int32_t Init() { return library.USB_COM_Init(1, 1, tracePath.c_str()); }
  void Send(const Bytes& packet, int32_t oneReport = 0) {
    library.Send_USB_Packet(packet.data(), static_cast<int32_t>(packet.size()), oneReport);
  }
  std::string Trace() const { return ReadTrace(tracePath); }
  // The trace without the reader's own texts, which may fall anywhere between the sender's.
  std::string SenderTrace() const {
    return Without(Without(Without(Trace(), "Cancel1"), "Cancel2"), "\nUSB: CommProc started ");
  }
  // The selection's listing in the trace, up to the reader's start; empty without one.
  std::string Listing() const {
    std::string trace = Trace();
    size_t listing = trace.find("\nUSB HID devices:");
    if (listing == std::string::npos) return {};
    return Without(trace.substr(listing, trace.find("\nUSB: CommProc", listing) - listing),
                   "Cancel1");
  }
  // Opens, waits for the reader's first trace and starts the trace afresh; false when the
  // opening failed.
  bool OpenWithFreshTrace() {
    if (Init() != TOLVEX_OK) return false;
    if (!WaitUntil([&] { return Trace().find("CommProc started") != std::string::npos; }))
      return false;
    ClearTrace();
    return true;
  }
  // Starts the trace afresh; the library recreates the file with its next text.
  void ClearTrace() const { std::filesystem::remove(tracePath); }

  // Takes received bytes until done(all taken so far) holds (or the time has passed).
  Bytes ReceiveUntil(const std::function<bool(const Bytes&)>& done,
                     std::chrono::milliseconds patience = std::chrono::seconds(2)) {
    Bytes received;
    WaitUntil(
        [&] {
          int32_t taken = library.Get_USB_Packet(buffer.data());
          received.insert(received.end(), buffer.begin(), buffer.begin() + taken);
          return done(received);
        },
        patience);
    return received;
  }
  Bytes Receive(size_t count) {
    return ReceiveUntil([count](const Bytes& received) { return received.size() >= count; });
  }

  TolvexLibrary& library;
  std::filesystem::path folder;
  std::string tracePath;
  Bytes buffer = Bytes(TOLVEX_RECEIVE_CAPACITY);
};

// The simulated library with a fresh scenario: one adapter of the second kind, a silent far
// side, and short device waits so that timed-out reads and writes cost little.
class SimTest : public LibraryTest {
 protected:
  SimTest() : LibraryTest(SimLibrary()) {}

  void SetUp() override {
    scenario.Reset();
    scenario.UseScript({});
    scenario.SetWaitCap(20);
    LibraryTest::SetUp();
  }

  void TearDown() override {
    LibraryTest::TearDown();
    scenario.Reset();
  }

  tolvex::SimScenario& scenario = *library.scenario;
};

inline Bytes Sequence(size_t count, uint8_t first = 1) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

}  // namespace tolvex_test
