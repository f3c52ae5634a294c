// SPDX-License-Identifier: GPL-3.0-or-later
#include "link_test_support.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "link/device_link.h"
#include "link/transport_binding.h"
#include "shell/debug_log.h"
#include "shell/process_settings.h"

// Gives each link test an isolated environment and lets it script and inspect the fake transport
// library that the binding under test loads. SetUp builds the folders and points the process-wide
// settings at them; TearDown unloads the library before deleting them. A test installs a library
// first, and the helpers then reach its state through the copy already loaded, so bytes queued
// here are the ones the binding receives. That state lasts only while the library stays loaded, so
// queueing has to follow an opening or a LibraryReference.
void LinkTest::SetUp() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test->name();
  for (char& c : name) {
    // The name becomes part of a path: the slash in a parameterised name such as
    // "ReportsTheCodeInTheDebugLogOnly/Missing" would add a folder level.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  root_ = std::string(testing::TempDir()) + "link_" + std::to_string(getpid()) + "_" + name;
  std::filesystem::remove_all(root_);
  programFolder_ = root_ + "/program/";
  std::filesystem::create_directories(programFolder_);
  std::filesystem::create_directories(root_ + "/data");
  setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  ProcessSettings& settings = Settings();
  settings.ProgramFolder = programFolder_;
  settings.CommonDataFolder = root_ + "/data";
  settings.DebugLogName = "debugdataview.log";
  settings.DebugMode = true;
  settings.ReadUsbEvent.Reset();
}

void LinkTest::TearDown() {
  link_.Binding().UnloadUsbLibrary();
  Settings().DebugMode = false;
  std::filesystem::remove_all(root_);
}

void LinkTest::InstallLibrary(const std::string& sourcePath) {
  // Throws when the link already exists, so a test can install one library only.
  std::filesystem::create_symlink(sourcePath, LibraryPath());
}

bool LinkTest::LibraryLoaded() const {
  // RTLD_NOLOAD yields a handle only for a library already loaded, but still adds a reference.
  // Without the dlclose below, the binding's own unloading would no longer release it.
  void* library = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return false;
  dlclose(library);
  return true;
}

namespace {

FakeTolvexState* FakeStateOf(void* library) {
  using Control = FakeTolvexState* (*)();
  auto control = reinterpret_cast<Control>(dlsym(library, "FakeTolvexControl"));
  return control != nullptr ? control() : nullptr;
}

}  // namespace

FakeTolvexState* LinkTest::Fake() const {
  void* library = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  FakeTolvexState* fake = FakeStateOf(library);
  // Drops only the reference taken above; the pointer returned stays valid as long as another
  // holder keeps the library loaded.
  dlclose(library);
  return fake;
}

void LinkTest::QueueReply(const std::vector<Bytes>& chunks) {
  FakeTolvexState* fake = Fake();
  ASSERT_NE(fake, nullptr);
  for (const Bytes& chunk : chunks) {
    ASSERT_LT(fake->chunkCount, FAKE_TOLVEX_CHUNKS);
    ASSERT_LE(fake->queuedCount + static_cast<int>(chunk.size()), FAKE_TOLVEX_BYTES);
    for (uint8_t byte : chunk) fake->queued[fake->queuedCount++] = byte;
    // Ends are running totals: chunks of 3 and 5 bytes give 3 and 8.
    fake->chunkEnds[fake->chunkCount++] = fake->queuedCount;
  }
}

void LinkTest::QueueArrived(const std::vector<Bytes>& chunks) {
  QueueReply(chunks);
  Fake()->availableChunks = Fake()->chunkCount;
}

// A log that was never written reads as empty text, which tests use to check that nothing was
// logged.
std::string LinkTest::DebugLog() const {
  std::ifstream file(DataFolder() + Settings().DebugLogName, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  std::string text = content.str();
  std::string lineFeeds;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lineFeeds += text[i];
  }
  return lineFeeds;
}

void LinkTest::ClearDebugLog() const {
  std::filesystem::remove(DataFolder() + Settings().DebugLogName);
}

LibraryReference::LibraryReference(const std::string& path)
    : library_(dlopen(path.c_str(), RTLD_NOW)) {}

LibraryReference::~LibraryReference() {
  if (library_ != nullptr) dlclose(library_);
}

FakeTolvexState* LibraryReference::Fake() const {
  return library_ != nullptr ? FakeStateOf(library_) : nullptr;
}

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  // Resumes one character after each match, so overlapping ones count: "aa" occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}
