// SPDX-License-Identifier: GPL-3.0-or-later
// The download end to end: the real session, link and binding against libtolvex-sim.so, whose
// far side is a simulated inverter built from a generated memory image.
#include "download/history_download.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "download/adapter_lock.h"
#include "download/new_records_plan.h"
#include "history/history_loader.h"
#include "link/device_link.h"
#include "platform/local_time.h"
#include "platform/message_box.h"
#include "shell/debug_log.h"
#include "shell/process_settings.h"
#include "sim/history_generator.h"
#include "sim/simulated_inverter.h"
#include "tests/platform/file_faults.h"
#include "tolvex/sim_scenario.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using sim::HistoryArea;
using sim::ReplyFault;
using Outcome = AdapterLock::Outcome;

// The session every test downloads with; its link stays open from one download to the next.
DownloadSession& Session() {
  static DownloadSession session;
  return session;
}

constexpr uint8_t kData = 0xEF;
constexpr uint8_t kEnergy = 0x27;

// The exchange's clock runs ahead a second per reading while no reply can come for now, so
// timeouts cost no real time. It waits a little first: the last bytes sent may still be on their
// way to the host.
sim::SimulatedInverter* clockInverter = nullptr;
bool linkDead = false;
int64_t skippedMilliseconds = 0;
std::chrono::steady_clock::time_point quietSince;
int64_t FastClock() {
  const bool inVain = linkDead || (clockInverter != nullptr && clockInverter->ReplyWithheld());
  const auto now = std::chrono::steady_clock::now();
  if (!inVain) {
    quietSince = {};
  } else if (quietSince == std::chrono::steady_clock::time_point{}) {
    quietSince = now;
  } else if (now - quietSince > std::chrono::milliseconds(20)) {
    skippedMilliseconds += 1000;
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() +
         skippedMilliseconds;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What an early end leaves of a file's text: its whole lines, so never half a sample.
std::string WholeLines(const std::string& text) {
  const size_t end = text.rfind("\r\n");
  return end == std::string::npos ? std::string() : text.substr(0, end + 2);
}

struct Message {
  std::string text;
  std::string caption;
  std::vector<std::string> filesWhenShown;  // the history files in the data folder meanwhile
};

// The main window as the download sees it. CloseRequested is asked once before every block (and
// once more by a download stopped during an exchange); beforeBlock is told the block's number
// (counted over both phases from 1).
class FakeWindow : public DownloadHost {
 public:
  FakeWindow() { DefineTables(tables_); }
  ~FakeWindow() override { ReleaseTables(tables_); }

  LoadedHistory& History() override { return history_; }
  HistoryTables& Tables() override { return tables_; }
  void UpdateDisplayAfterLoad() override { calls.push_back("UpdateDisplayAfterLoad"); }
  void EnableExport() override { calls.push_back("EnableExport"); }
  void ComboBoxFileChange() override { calls.push_back("ComboBoxFileChange"); }
  void FocusChart() override { calls.push_back("FocusChart"); }
  void PhaseBegun(const PhaseProgress& shown) override {
    ++phasesBegun;
    progress.push_back(shown);
  }
  void BlockRead(const PhaseProgress& shown) override { progress.push_back(shown); }
  void PhaseEnded() override { ++phasesEnded; }
  // What arrived meanwhile is handled here, as a window's events are.
  void HandlePendingEvents() override {
    ++eventTurns;
    std::vector<std::function<void()>> due;
    due.swap(pendingEvents);
    for (const auto& event : due) event();
  }
  bool CloseRequested() const override {
    if (beforeBlock) beforeBlock(++blocksAsked);
    return closeRequested;
  }
  bool CancelRequested() const override { return cancelRequested; }
  // Asked while exchanges wait: it counts no block.
  bool StopRequested() const override { return closeRequested || cancelRequested; }
  void ShowMessage(const std::string& text, const std::string& caption,
                   platform::MessageIcon icon) override {
    platform::ShowMessageBox(text, caption, platform::MessageButtons::Ok, icon);
    icons.push_back(icon);
  }
  void ShowNotice(const std::string& text) override { notices.push_back(text); }

  std::vector<std::string> calls;
  std::vector<PhaseProgress> progress;  // as each phase began and after each block
  int phasesBegun = 0;
  int phasesEnded = 0;
  int eventTurns = 0;
  std::vector<std::function<void()>> pendingEvents;
  mutable int blocksAsked = 0;
  std::function<void(int)> beforeBlock;
  bool closeRequested = false;
  bool cancelRequested = false;
  std::vector<platform::MessageIcon> icons;
  std::vector<std::string> notices;

 private:
  LoadedHistory history_;
  HistoryTables tables_;
};

sim::ControllerMemory SmallHistory() {
  sim::HistoryOptions options;
  options.samples = 40;
  options.energyDays = 12;
  return sim::GenerateControllerMemory(options);
}

// The data-sample blocks, then the energy blocks, that a download of the memory requests: the
// first energy block twice, as no record before it vouches for it.
std::vector<std::pair<uint8_t, int>> BlocksOf(const sim::ControllerMemory& memory) {
  std::vector<std::pair<uint8_t, int>> blocks;
  struct Area {
    uint8_t areaByte;
    int start, stop, size, areaStart, areaEnd;
  };
  for (const Area& area :
       {Area{kData, memory.pointers[4], memory.pointers[5], 16, 0x0040, 0x8000},
        Area{kEnergy, memory.pointers[2], memory.pointers[3], 8, 0x0400, 0x1AD0}}) {
    const bool wraps = area.start > area.stop;
    if (area.areaByte == kEnergy && area.start != area.stop) {
      blocks.push_back({area.areaByte, area.start});
    }
    for (int a = area.start; a < (wraps ? area.areaEnd : area.stop); a += area.size)
      blocks.push_back({area.areaByte, a});
    if (wraps) {
      for (int a = area.areaStart; a < area.stop; a += area.size)
        blocks.push_back({area.areaByte, a});
    }
  }
  return blocks;
}

class DownloadSession : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = testing::TempDir() + "orvane-download-" + std::to_string(getpid()) + "/";
    fs::remove_all(root_);
    fs::create_directories(root_ + "program");
    fs::create_symlink(ORVANE_PROGRAM_DIR "libtolvex-sim.so", root_ + "program/libtolvex.so");
    Settings().DebugLogName = "debugdataview.log";
    Session().Link().SetClock(FastClock);
    platform::SetMessageBoxFunction([](const std::string& text, const std::string& caption,
                                       platform::MessageButtons, platform::MessageIcon) {
      messages_.push_back({text, caption, HistoryFiles()});
      return platform::MessageAnswer::Ok;
    });
  }
  static void TearDownTestSuite() {
    Session().Link().SetClock(nullptr);
    platform::SetMessageBoxFunction(nullptr);
    fs::remove_all(root_);
  }

  void SetUp() override {
    dataHome_ = root_ + "data-" + std::to_string(++testNumber_);
    setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
    Settings().ProgramFolder = root_ + "program/";
    Settings().CommonDataFolder = dataHome_;
    Settings().DebugMode = false;
    messages_.clear();
    linkDead = false;
    UseMemory(SmallHistory());
  }

  void TearDown() override {
    Session().Link().Binding().UnloadUsbLibrary();
    clockInverter = nullptr;
  }

  // A fresh simulated library whose far side answers from memory.
  void UseMemory(const sim::ControllerMemory& memory) {
    memory_ = memory;
    Session().Link().Binding().UnloadUsbLibrary();
    inverter_ = std::make_shared<sim::SimulatedInverter>(memory);
    clockInverter = inverter_.get();
    ASSERT_EQ(Session().Link().Binding().LoadUsbLibrary(), 0);
    void* library = dlopen((root_ + "program/libtolvex.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto scenarioOf =
        reinterpret_cast<TolvexSimScenarioFunction>(dlsym(library, "TolvexSimScenario"));
    ASSERT_NE(scenarioOf, nullptr);
    dlclose(library);  // the binding holds the library
    scenarioOf()->Reset();
    scenarioOf()->UsePeer(inverter_);
  }

  // The simulated library's scenario, looked up afresh each time: a download whose start-up fails
  // unloads the library, and a test that still wants its scenario then fails here instead of
  // reaching into memory that is gone.
  // The session's history pointers are the given eight.
  static void ExpectHistoryPointers(const uint16_t (&expected)[8]) {
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(Session().HistoryPointers()[i], expected[i]) << i;
    }
  }

  tolvex::SimScenario* Scenario() const {
    void* library = dlopen((root_ + "program/libtolvex.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
      ADD_FAILURE() << "the simulated library is not loaded";
      return nullptr;
    }
    auto scenarioOf =
        reinterpret_cast<TolvexSimScenarioFunction>(dlsym(library, "TolvexSimScenario"));
    dlclose(library);
    return scenarioOf != nullptr ? scenarioOf() : nullptr;
  }

  // A fresh library whose far side answers from memory in 2 ms per reply, over a line paced at
  // 9600 baud or not, into a data folder of its own.
  void UseLine(const sim::ControllerMemory& memory, bool paced, const std::string& folder) {
    UseMemory(memory);
    tolvex::SimScenario* scenario = Scenario();
    ASSERT_NE(scenario, nullptr);
    scenario->SetSerialTiming(paced, 0);
    inverter_->SetReplyDelay(std::chrono::milliseconds(2));
    Settings().CommonDataFolder = dataHome_ + "-" + folder;
  }

  // Every message box shown, as "caption: text" lines.
  static std::string Shown() {
    std::string shown;
    for (const Message& message : messages_) shown += message.caption + ": " + message.text + "\n";
    return shown;
  }

  static bool LibraryLoaded() {
    void* library = dlopen((root_ + "program/libtolvex.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr) dlclose(library);
    return library != nullptr;
  }

  // The files of the folder the download writes into.
  static std::vector<std::string> HistoryFiles() {
    std::vector<std::string> files;
    const std::string folder = DataFolder();
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Quarex_", 0) == 0) files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // The name of the first history file in the folder; a test that finds none fails, not crashes.
  std::string FirstHistoryFile() const {
    const std::vector<std::string> files = HistoryFiles();
    if (files.empty()) {
      ADD_FAILURE() << "no history file was written";
      return {};
    }
    return files.front();
  }

  // The base path of the pair the latest download wrote (from its one or two files).
  std::string BasePath() const {
    const std::vector<std::string> files = HistoryFiles();
    if (files.empty()) return {};
    return DataFolder() + files.front().substr(0, files.front().size() - 4);
  }

  std::vector<std::pair<uint8_t, int>> RequestedBlocks() const {
    std::vector<std::pair<uint8_t, int>> blocks;
    for (const Bytes& frame : inverter_->ReceivedFrames()) {
      if (frame[7] == 0x06) blocks.push_back({frame[9], frame[11] * 256 + frame[12]});
    }
    return blocks;
  }

  // A fresh library over memory whose block at address is answered with the block before it by
  // that many reads in a row, into a data folder of its own.
  void UseMemoryWithTheNeighbourAt(const sim::ControllerMemory& memory, uint8_t area,
                                   uint16_t address, int attempts, const std::string& folder) {
    UseMemory(memory);
    Settings().CommonDataFolder = dataHome_ + "-" + folder + "-" + std::to_string(attempts);
    inverter_->AddFault(sim::BlockFault(ReplyFault::kNeighbourBlock, area, address, 1, attempts));
    messages_.clear();
  }

  // The download ended complete, without a word to the user, and its pair holds the memory.
  void ExpectThePairIsTheMemory(const DownloadResult& result,
                                const sim::ControllerMemory& memory) const {
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(result.end, DownloadEnd::kComplete);
    EXPECT_EQ(ReadFile(BasePath() + ".phd"), sim::DownloadedText(memory, HistoryArea::DataSamples));
    EXPECT_EQ(ReadFile(BasePath() + ".ped"), sim::DownloadedText(memory, HistoryArea::Energy));
  }

  int CountCommand(uint8_t command) const {
    int count = 0;
    for (const Bytes& frame : inverter_->ReceivedFrames()) count += frame[7] == command;
    return count;
  }

  static std::string root_;
  static int testNumber_;
  static std::vector<Message> messages_;
  std::string dataHome_;
  sim::ControllerMemory memory_;
  std::shared_ptr<sim::SimulatedInverter> inverter_;
};

std::string DownloadSession::root_;
int DownloadSession::testNumber_ = 0;
std::vector<Message> DownloadSession::messages_;

TEST_F(DownloadSession, WritesThePairAsTheMemoryHoldsItAndLoadsIt) {
  FakeWindow window;
  const platform::LocalDateTime before = platform::CurrentLocalTime();
  const DownloadResult result = Session().Run(window);

  EXPECT_EQ(Shown(), "");
  // The opening frame, then the first handshake request, exactly.
  tolvex::SimScenario* scenario = Scenario();
  ASSERT_NE(scenario, nullptr);
  const Bytes sent = scenario->FarSideReceived();
  ASSERT_GE(sent.size(), 22u);
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 11),
            (Bytes{0xAA, 0xAA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x58}));
  EXPECT_EQ(Bytes(sent.begin() + 11, sent.begin() + 22),
            (Bytes{0xAA, 0xAA, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x55}));
  const auto frames = inverter_->ReceivedFrames();
  ASSERT_GE(frames.size(), 12u);
  EXPECT_EQ(frames[2], (Bytes{0xAA, 0xAA, 0x01, 0, 0, 0, 0, 0x01, 11,   0,    0,
                              0,    0,    0,    0, 0, 0, 0, 0x01, 0x01, 0x01, 0x63}));
  EXPECT_EQ(frames[3][7], 0x12);
  EXPECT_EQ(RequestedBlocks(), BlocksOf(memory_));

  // Both files hold exactly what the memory holds, named after the start time.
  const std::vector<std::string> files = HistoryFiles();
  ASSERT_EQ(files.size(), 2u);
  const std::string base = BasePath();
  EXPECT_EQ(ReadFile(base + ".phd"), sim::DownloadedText(memory_, HistoryArea::DataSamples));
  EXPECT_EQ(ReadFile(base + ".ped"), sim::DownloadedText(memory_, HistoryArea::Energy));
  sim::ClockTime start{before.year, before.month,  before.day,
                       before.hour, before.minute, before.second};
  EXPECT_GE(files[0], sim::DownloadBaseName(start));
  EXPECT_EQ(files[0].size(), sim::DownloadBaseName(start).size() + 4);

  // Loaded like an opened pair, then the window's finish in order.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"UpdateDisplayAfterLoad", "EnableExport",
                                                    "ComboBoxFileChange", "FocusChart"}));
  EXPECT_EQ(window.History().FilesLoaded(), LoadedKinds::kBoth);
  EXPECT_EQ(window.History().energyFilePath, base + ".ped");
  EXPECT_FALSE(window.History().sampleRecords.empty());
  EXPECT_EQ(window.History().energyRecords.size(), 12u);
  ExpectHistoryPointers(memory_.pointers);

  // Each phase's progress counts its blocks, from its beginning to its end; the link stays open.
  const int dataBlocks =
      static_cast<int>(sim::DownloadedBytes(memory_, HistoryArea::DataSamples).size() / 16);
  // One step per block and one at each phase's beginning; the first energy block, read twice,
  // counts once.
  ASSERT_EQ(window.progress.size(), BlocksOf(memory_).size() - 1 + 2);
  const PhaseProgress& first = window.progress.front();
  EXPECT_STREQ(first.title, "Data records downloading");
  EXPECT_STREQ(first.waitText, "Please wait ...  data records downloading");
  EXPECT_STREQ(first.records, "data samples");
  EXPECT_EQ(first.blocks, dataBlocks);
  EXPECT_EQ(first.blocksDone, 0);
  EXPECT_EQ(window.progress[1].blocksDone, 1);
  EXPECT_EQ(window.progress[static_cast<size_t>(dataBlocks)].blocksDone, dataBlocks);
  const PhaseProgress& energy = window.progress[static_cast<size_t>(dataBlocks) + 1];
  EXPECT_STREQ(energy.title, "Energy data records downloading");
  EXPECT_STREQ(energy.waitText, "Please wait ...  energy data records downloading");
  EXPECT_STREQ(energy.records, "energy records");
  EXPECT_EQ(energy.blocks, 12);
  EXPECT_EQ(energy.blocksDone, 0);
  EXPECT_EQ(window.progress.back().blocksDone, 12);
  EXPECT_EQ(window.phasesBegun, 2);
  EXPECT_EQ(window.phasesEnded, 2);
  EXPECT_EQ(Session().Link().Binding().UsbLinkOpen(), 1);
  ASSERT_NE(Session().Port(), nullptr);
  EXPECT_STREQ(Session().Port()->portName, "USB");

  // What it did: both files, their records, every byte the inverter sent, no retry.
  EXPECT_EQ(result.end, DownloadEnd::kComplete);
  EXPECT_EQ(result.files, (std::vector<std::string>{base + ".phd", base + ".ped"}));
  EXPECT_EQ(result.samples, 40);
  EXPECT_EQ(result.energyRecords, 12);
  EXPECT_EQ(result.retries, 0);
  EXPECT_EQ(result.timeouts, 0);
  EXPECT_EQ(result.bytesReceived, static_cast<int64_t>(inverter_->BytesSent()));
  EXPECT_GT(result.seconds, 0);
}

TEST_F(DownloadSession, PointersThatDoNotEchoReadBothFullAreas) {
  sim::ControllerMemory memory = sim::GenerateControllerMemory();
  const sim::ControllerMemory full = memory;  // the default pointers span both whole areas
  memory.pointers[2] = 0x0500;
  memory.pointers[5] = 0x0100;
  UseMemory(memory);
  inverter_->AddFault(sim::RequestFault(ReplyFault::kNoEcho, 0x08));

  FakeWindow window;
  Session().Run(window);

  EXPECT_EQ(Shown(), "");
  const uint16_t defaults[8] = {0x1B00, 0x3B00, 0x0400, 0x1AD0, 0x0040, 0x8000, 0x02C0, 0x0300};
  ExpectHistoryPointers(defaults);
  const auto blocks = RequestedBlocks();
  ASSERT_EQ(blocks.size(), 2044u + 1 + 730u);
  EXPECT_EQ(blocks.front(), std::make_pair(kData, 0x0040));
  EXPECT_EQ(blocks[2044], std::make_pair(kEnergy, 0x0400));
  EXPECT_EQ(window.progress.front().blocks, 2044);
  EXPECT_EQ(window.progress[2045].blocks, 730);
  const std::string base = BasePath();
  EXPECT_EQ(ReadFile(base + ".phd"), sim::DownloadedText(full, HistoryArea::DataSamples));
  EXPECT_EQ(ReadFile(base + ".ped"), sim::DownloadedText(full, HistoryArea::Energy));
  EXPECT_EQ(window.History().energyRecords.size(), 730u);
}

// Wrapped rings read to the area's end and on from its start, numbering the blocks afresh; equal
// energy pointers read nothing and write no file, yet show and release their dialog.
TEST_F(DownloadSession, WrappedRingsAndAnEmptyArea) {
  struct Case {
    uint16_t start, stop;
    size_t blocks;
    int lines;
  };
  for (const Case& c : {Case{0x7FC0, 0x0080, 8, 4}, Case{0x7FD0, 0x0070, 6, 2}}) {
    SCOPED_TRACE(c.start);
    sim::ControllerMemory memory = SmallHistory();
    // No two blocks at the area's end alike; its two samples are of the day before the first
    // one at the area's start.
    for (int address = 0x7FC0; address < 0x8000; address += 16)
      memory.dataArea[static_cast<size_t>(address + 15)] = static_cast<uint8_t>(address >> 4);
    const Bytes times[2] = {{0x14, 0x03, 0x31, 0x18, 0x00, 0x00},
                            {0x14, 0x03, 0x31, 0x18, 0x10, 0x00}};
    std::copy(times[0].begin(), times[0].end(), memory.dataArea.begin() + 0x7FC0);
    std::copy(times[1].begin(), times[1].end(), memory.dataArea.begin() + 0x7FE0);
    memory.pointers[4] = c.start;
    memory.pointers[5] = c.stop;
    memory.pointers[2] = memory.pointers[3] = 0x0800;
    UseMemory(memory);
    Settings().CommonDataFolder = dataHome_ + "-" + std::to_string(c.start);

    FakeWindow window;
    Session().Run(window);

    EXPECT_EQ(Shown(), "");
    const auto blocks = RequestedBlocks();
    ASSERT_EQ(blocks.size(), c.blocks);
    EXPECT_EQ(blocks.front().second, c.start);
    EXPECT_EQ(blocks[blocks.size() / 2 - 1].second, 0x7FF0);
    EXPECT_EQ(blocks[blocks.size() / 2].second, 0x0040);
    EXPECT_EQ(window.progress.front().blocks, static_cast<int>(c.blocks));
    const std::vector<std::string> files = HistoryFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string data = ReadFile(BasePath() + ".phd");
    EXPECT_EQ(data, sim::DownloadedText(memory, HistoryArea::DataSamples));
    EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), c.lines);
    EXPECT_EQ(window.phasesBegun, 2);
    EXPECT_EQ(window.phasesEnded, 2);
    EXPECT_EQ(window.progress.back().blocks, 0);
    // Loaded through the data file: the missing energy file is not reported as unreadable.
    EXPECT_EQ(window.History().FilesLoaded(), LoadedKinds::kSamplesOnly);
    EXPECT_EQ(window.History().dataFilePath, BasePath() + ".phd");
    EXPECT_EQ(window.calls.size(), 4u);
  }
}

// A controller whose two areas are empty has nothing to give: the download says so, writes no
// file, loads nothing and ends as one that found nothing, not as a failure.
TEST_F(DownloadSession, EmptyMemoryEndsAsADownloadThatFoundNothing) {
  sim::ControllerMemory memory = SmallHistory();
  memory.pointers[5] = memory.pointers[4];
  memory.pointers[3] = memory.pointers[2];
  UseMemory(memory);
  FakeWindow window;
  const DownloadResult result = Session().Run(window);

  EXPECT_EQ(result.end, DownloadEnd::kNoRecords);
  EXPECT_EQ(Shown(), "Kelsa Data View: The inverter's memory holds no records.\n");
  EXPECT_EQ(window.icons, std::vector<platform::MessageIcon>{platform::MessageIcon::Information});
  EXPECT_TRUE(result.files.empty());
  EXPECT_TRUE(HistoryFiles().empty());
  EXPECT_TRUE(window.calls.empty());
  EXPECT_EQ(window.phasesEnded, 2);
}

TEST_F(DownloadSession, EntriesFollowTheTableAndEnergyEntriesAreRaised) {
  sim::ControllerMemory memory = SmallHistory();
  memory.pointers[2] = 0x0100;  // raised to 0x0400
  memory.pointers[3] = 0x0420;
  memory.pointers[4] = 0x0060;
  memory.pointers[5] = 0x00C0;
  UseMemory(memory);
  inverter_->SetPointerTable(0x5A, 0xF8);

  FakeWindow window;
  Session().Run(window);

  EXPECT_EQ(Shown(), "");
  std::vector<uint8_t> entryBytes;
  for (const Bytes& frame : inverter_->ReceivedFrames()) {
    if (frame[7] == 0x08) {
      EXPECT_EQ(frame[9], 0x5A);
      entryBytes.push_back(frame[10]);
    }
  }
  EXPECT_EQ(entryBytes, (Bytes{0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0x00, 0x01}));
  EXPECT_EQ(Session().HistoryPointers()[static_cast<size_t>(2)], 0x0400);
  EXPECT_EQ(Session().HistoryPointers()[static_cast<size_t>(3)], 0x0420);
  memory.pointers[2] = 0x0400;
  EXPECT_EQ(RequestedBlocks(), BlocksOf(memory));
  EXPECT_EQ(ReadFile(BasePath() + ".phd"), sim::DownloadedText(memory, HistoryArea::DataSamples));
  EXPECT_EQ(ReadFile(BasePath() + ".ped"), sim::DownloadedText(memory, HistoryArea::Energy));
}

// A data-sample pointer outside its area (below its start, at or past its end) counts as not
// given: the area is read in full, and its count of blocks is what is read. The entry keeps the
// value read.
TEST_F(DownloadSession, PointersOutsideTheirAreaReadItInFull) {
  struct Case {
    uint16_t start, stop;
  };
  for (const Case& c :
       {Case{0x0010, 0x0050}, Case{0x8000, 0x0100}, Case{0x8F40, 0x0040}, Case{0x0040, 0x8010}}) {
    SCOPED_TRACE(c.start);
    sim::ControllerMemory memory = sim::GenerateControllerMemory();
    memory.pointers[4] = c.start;
    memory.pointers[5] = c.stop;
    memory.pointers[2] = 0x0400;
    memory.pointers[3] = 0x0420;
    UseMemory(memory);
    Settings().CommonDataFolder = dataHome_ + "-" + std::to_string(c.start);
    FakeWindow window;
    Session().Run(window);

    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Session().HistoryPointers()[static_cast<size_t>(4)], c.start);
    EXPECT_EQ(window.progress.front().blocks, 2044);
    sim::ControllerMemory full = memory;
    full.pointers[4] = 0x0040;
    full.pointers[5] = 0x8000;
    EXPECT_EQ(RequestedBlocks(), BlocksOf(full));
    EXPECT_EQ(ReadFile(BasePath() + ".phd"), sim::DownloadedText(full, HistoryArea::DataSamples));
  }
}

// Every request may fail twice; the third attempt's reply is written once, and replies with line
// noise around them or cut into pieces are taken as they are.
TEST_F(DownloadSession, RetriedAndNoisyRepliesAreWrittenOnce) {
  const auto blocks = BlocksOf(memory_);
  const std::vector<sim::FaultRule> faults = {
      sim::RequestFault(ReplyFault::kNoReply, 0x00, {}, 1, 2),
      sim::RequestFault(ReplyFault::kNak, 0x12, {}, 1, 1),
      sim::RequestFault(ReplyFault::kBadChecksum, 0x12, {}, 2, 1),
      sim::RequestFault(ReplyFault::kNak, 0x08, {0x21, 0x42}, 1, 2),
      sim::BlockFault(ReplyFault::kNoReply, kData, static_cast<uint16_t>(blocks[3].second), 1, 2),
      sim::BlockFault(ReplyFault::kBadChecksum, kData, static_cast<uint16_t>(blocks[4].second), 1,
                      2),
      sim::BlockFault(ReplyFault::kOversizedLength, kData, static_cast<uint16_t>(blocks[5].second),
                      1, 1),
      sim::BlockFault(ReplyFault::kNak, kEnergy, static_cast<uint16_t>(blocks.back().second), 1, 2),
      sim::BlockFault(ReplyFault::kNoiseBeforeSync, kData, static_cast<uint16_t>(blocks[6].second)),
      sim::BlockFault(ReplyFault::kSplitReply, kData, static_cast<uint16_t>(blocks[7].second)),
      sim::BlockFault(ReplyFault::kTrailingBytes, kData, static_cast<uint16_t>(blocks[8].second)),
  };
  for (const sim::FaultRule& rule : faults) inverter_->AddFault(rule);

  FakeWindow window;
  const DownloadResult result = Session().Run(window);

  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(result.retries, 2 + 2 + 2 + 2 + 2 + 1 + 2);
  EXPECT_EQ(result.timeouts, 2 + 2 + 1);  // no reply, and a frame that never ends
  EXPECT_EQ(result.bytesReceived, static_cast<int64_t>(inverter_->BytesSent()));
  EXPECT_EQ(CountCommand(0x00), 3);
  EXPECT_EQ(CountCommand(0x12), 3);
  EXPECT_EQ(CountCommand(0x08), 10);
  EXPECT_EQ(RequestedBlocks().size(), blocks.size() + 2 + 2 + 1 + 2);
  EXPECT_EQ(ReadFile(BasePath() + ".phd"), sim::DownloadedText(memory_, HistoryArea::DataSamples));
  EXPECT_EQ(ReadFile(BasePath() + ".ped"), sim::DownloadedText(memory_, HistoryArea::Energy));
  EXPECT_EQ(window.calls.size(), 4u);
}

// A memory whose pointers give each area a stretch of blocks from its start entry.
sim::ControllerMemory Stretch(int dataBlocks, int energyBlocks) {
  sim::ControllerMemory memory = SmallHistory();
  memory.pointers[5] = static_cast<uint16_t>(memory.pointers[4] + dataBlocks * 16);
  memory.pointers[3] = static_cast<uint16_t>(memory.pointers[2] + energyBlocks * 8);
  return memory;
}

// Four data blocks (two samples) and three energy blocks.
sim::ControllerMemory FewBlocks() { return Stretch(4, 3); }

// A reply that comes after its exchange has timed out is never taken for the reply to a later
// request, on an unpaced line and on a paced 9600-baud one: the retry takes the late reply (the
// same request's), and the retry's own reply, a copy of it, is taken for no later block: that
// block is read again after a quiet line. When all three attempts go unanswered, the download
// ends with "Communication error".
TEST_F(DownloadSession, LateRepliesShiftNoBlock) {
  struct Case {
    const char* name;
    int lateBy;  // requests after the first attempt before the late reply comes
    int lateDelayMs;
    bool answered;
  };
  for (const bool paced : {false, true}) {
    for (const Case& c :
         {Case{"just past the time-out", 1, 0, true}, Case{"well past the time-out", 1, 300, true},
          Case{"past two attempts", 2, 0, true}, Case{"past three attempts", 3, 0, false}}) {
      SCOPED_TRACE(std::string(c.name) + (paced ? ", paced" : ", unpaced"));
      UseLine(FewBlocks(), paced,
              std::to_string(paced) + "-" + std::to_string(c.lateBy) + "-" +
                  std::to_string(c.lateDelayMs));
      const auto blocks = BlocksOf(memory_);
      const auto lateDelay = std::chrono::milliseconds(c.lateDelayMs);
      inverter_->AddFault(
          sim::LateBlockReply(kData, static_cast<uint16_t>(blocks[1].second), c.lateBy, lateDelay));
      inverter_->AddFault(sim::LateBlockReply(kEnergy, static_cast<uint16_t>(blocks[5].second),
                                              c.lateBy, lateDelay));
      messages_.clear();
      FakeWindow window;
      Session().Run(window);

      const std::string base = BasePath();
      if (c.answered) {
        EXPECT_EQ(Shown(), "");
        EXPECT_EQ(ReadFile(base + ".phd"), sim::DownloadedText(memory_, HistoryArea::DataSamples));
        EXPECT_EQ(ReadFile(base + ".ped"), sim::DownloadedText(memory_, HistoryArea::Energy));
        // The copy is dropped when it is there before the next request goes out.
        EXPECT_GE(RequestedBlocks().size(), blocks.size() + 2 * static_cast<size_t>(c.lateBy));
        EXPECT_LE(RequestedBlocks().size(), blocks.size() + 2 * static_cast<size_t>(c.lateBy + 1));
        EXPECT_EQ(window.calls.size(), 4u);
      } else {
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].text, "Communication error\nNo history file was written.");
        EXPECT_EQ(RequestedBlocks().size(), 1u + 3u);
        sim::ControllerMemory written = memory_;
        written.pointers[5] = static_cast<uint16_t>(blocks[1].second);
        EXPECT_EQ(ReadFile(base + ".phd"),
                  WholeLines(sim::DownloadedText(written, HistoryArea::DataSamples)));
        EXPECT_TRUE(window.calls.empty());
      }
    }
  }
}

// A reply whose payload ends before the last byte the request's caller takes counts as a failed
// attempt, so no byte of an earlier reply is taken for it.
TEST_F(DownloadSession, ShortRepliesAreRetried) {
  UseMemory(FewBlocks());
  const auto blocks = BlocksOf(memory_);
  inverter_->AddFault(sim::RequestFault(ReplyFault::kShortReply, 0x12, {}, 1, 1));
  inverter_->AddFault(sim::RequestFault(ReplyFault::kShortReply, 0x08, {0x21, 0x44}, 1, 2));
  inverter_->AddFault(sim::BlockFault(ReplyFault::kShortReply, kData,
                                      static_cast<uint16_t>(blocks[2].second), 1, 1));
  inverter_->AddFault(sim::BlockFault(ReplyFault::kShortReply, kEnergy,
                                      static_cast<uint16_t>(blocks[4].second), 1, 1));
  FakeWindow window;
  Session().Run(window);

  EXPECT_EQ(Shown(), "");
  ExpectHistoryPointers(memory_.pointers);
  EXPECT_EQ(CountCommand(0x12), 2);
  EXPECT_EQ(CountCommand(0x08), 10);
  EXPECT_EQ(RequestedBlocks().size(), blocks.size() + 2);
  EXPECT_EQ(ReadFile(BasePath() + ".phd"), sim::DownloadedText(memory_, HistoryArea::DataSamples));
  EXPECT_EQ(ReadFile(BasePath() + ".ped"), sim::DownloadedText(memory_, HistoryArea::Energy));
}

// Eight data blocks (four samples) and four energy blocks.
sim::ControllerMemory ShortStretch() { return Stretch(8, 4); }

// Replies on a hostile line: sent twice, late with their retries late too, of another command.
// Whatever arrives, every block is written where it belongs, or the download ends honestly.
TEST_F(DownloadSession, HostileRepliesShiftNoBlock) {
  struct Case {
    const char* name;
    ReplyFault fault;
    int attempts;
  };
  for (const bool paced : {true, false}) {
    for (const Case& c : {Case{"twice", ReplyFault::kDuplicateReply, 1},
                          Case{"late twice", ReplyFault::kLateReply, 2},
                          Case{"other command", ReplyFault::kOtherCommand, 1}}) {
      SCOPED_TRACE(std::string(c.name) + (paced ? ", paced" : ", unpaced"));
      UseLine(ShortStretch(), paced, std::to_string(paced) + c.name);
      // A sample's first block, a sample's second, the last data block (the energy phase comes
      // next) and an energy block.
      const auto blocks = BlocksOf(memory_);
      for (const size_t block : {size_t{2}, size_t{5}, size_t{7}, size_t{9}}) {
        inverter_->AddFault(sim::BlockFault(c.fault, blocks[block].first,
                                            static_cast<uint16_t>(blocks[block].second), 1,
                                            c.attempts));
      }
      messages_.clear();
      FakeWindow window;
      const DownloadResult result = Session().Run(window);

      ExpectThePairIsTheMemory(result, memory_);
    }
  }
}

// Memory that really holds a block equal to the one before it is written as it is: that block is
// read twice more, each after a quiet line, and the two reads agree.
TEST_F(DownloadSession, EqualBlocksInMemoryAreWrittenAsTheyAre) {
  sim::ControllerMemory memory = ShortStretch();
  const auto blocks = BlocksOf(memory);
  const auto fifth = memory.dataArea.begin() + blocks[4].second;
  std::copy(fifth, fifth + 16, memory.dataArea.begin() + blocks[5].second);
  UseMemory(memory);
  FakeWindow window;
  const DownloadResult result = Session().Run(window);

  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(result.retries, 2);
  auto expected = blocks;
  expected.insert(expected.begin() + 5, {blocks[5], blocks[5]});
  EXPECT_EQ(RequestedBlocks(), expected);
  EXPECT_EQ(ReadFile(BasePath() + ".phd"), sim::DownloadedText(memory, HistoryArea::DataSamples));
}

// A pointer reply that names another of the table's entries is a stale one, late from an earlier
// read: the read is tried again, and the download reads the stretch the controller gave.
// A pointer reply that names another table is no stale one, whatever entry it names: it is taken
// as from a controller that does not echo, and its entry keeps the default.
TEST_F(DownloadSession, APointerReplyOfAnotherTableIsTakenAsNotEchoed) {
  // The first entry, which no area uses, holds other than its default.
  sim::ControllerMemory memory = ShortStretch();
  memory.pointers[0] = 0x1C00;
  UseMemory(memory);
  inverter_->AddFault(sim::RequestFault(ReplyFault::kOtherTableEcho, 0x08, {0x21, 0x40}));
  FakeWindow window;
  const DownloadResult result = Session().Run(window);

  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(result.end, DownloadEnd::kComplete);
  EXPECT_EQ(result.retries, 0);
  EXPECT_EQ(CountCommand(0x08), 8);
  uint16_t expected[8];
  std::copy(std::begin(memory_.pointers), std::end(memory_.pointers), expected);
  expected[0] = 0x1B00;
  ExpectHistoryPointers(expected);
}

TEST_F(DownloadSession, StalePointerRepliesAreReadAgain) {
  struct Case {
    const char* name;
    sim::FaultRule rule;
  };
  for (const Case& c :
       {Case{"late, and its retry too",
             sim::RequestFault(ReplyFault::kLateReply, 0x08, {0x21, 0x44}, 1, 2)},
        Case{"naming another entry",
             sim::RequestFault(ReplyFault::kOtherEntryEcho, 0x08, {0x21, 0x43}, 1, 1)}}) {
    SCOPED_TRACE(c.name);
    UseMemory(ShortStretch());
    Settings().CommonDataFolder = dataHome_ + "-" + c.name;
    inverter_->AddFault(c.rule);
    messages_.clear();
    FakeWindow window;
    Session().Run(window);

    EXPECT_EQ(Shown(), "");
    ExpectHistoryPointers(memory_.pointers);
    EXPECT_EQ(RequestedBlocks(), BlocksOf(memory_));
    EXPECT_EQ(ReadFile(BasePath() + ".phd"),
              sim::DownloadedText(memory_, HistoryArea::DataSamples));
    EXPECT_EQ(ReadFile(BasePath() + ".ped"), sim::DownloadedText(memory_, HistoryArea::Energy));
  }
}

platform::LocalDateTime fixedTime;
platform::LocalDateTime FixedClock() { return fixedTime; }

// Downloads started in one second (or with the clock set back) each get a pair of their own:
// the first stamp from the start time on at which both files can be made new; a file that has
// the stamp's name already is left as it is.
class PairNames : public DownloadSession {
 protected:
  void SetUp() override {
    DownloadSession::SetUp();
    UseMemory(FewBlocks());
    fixedTime = {2014, 12, 31, 23, 59, 58};
    Session().SetClock(FixedClock);
  }
  void TearDown() override {
    Session().SetClock(nullptr);
    DownloadSession::TearDown();
  }
  // Both files of the pair with this base name hold the download of the memory.
  void ExpectCompletePair(const std::string& name) const {
    EXPECT_EQ(ReadFile(DataFolder() + name + ".phd"),
              sim::DownloadedText(memory_, HistoryArea::DataSamples));
    EXPECT_EQ(ReadFile(DataFolder() + name + ".ped"),
              sim::DownloadedText(memory_, HistoryArea::Energy));
  }
};

TEST_F(PairNames, DownloadsInOneSecondWriteTwoPairs) {
  for (int download = 0; download < 2; ++download) {
    FakeWindow window;
    Session().Run(window);
  }
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(HistoryFiles(),
            (std::vector<std::string>{"Quarex_141231_23h59m58.ped", "Quarex_141231_23h59m58.phd",
                                      "Quarex_141231_23h59m59.ped", "Quarex_141231_23h59m59.phd"}));
  ExpectCompletePair("Quarex_141231_23h59m58");
  ExpectCompletePair("Quarex_141231_23h59m59");
}

TEST_F(PairNames, AFileOfTheStampedNameIsLeftAsItIs) {
  fixedTime = {2014, 12, 31, 23, 59, 59};
  fs::create_directories(DataFolder());
  std::ofstream(DataFolder() + "Quarex_141231_23h59m59.ped") << "kept";
  FakeWindow window;
  Session().Run(window);

  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(HistoryFiles(),
            (std::vector<std::string>{"Quarex_141231_23h59m59.ped", "Quarex_150101_00h00m00.ped",
                                      "Quarex_150101_00h00m00.phd"}));
  EXPECT_EQ(ReadFile(DataFolder() + "Quarex_141231_23h59m59.ped"), "kept");
  ExpectCompletePair("Quarex_150101_00h00m00");
  EXPECT_EQ(window.History().dataFilePath, DataFolder() + "Quarex_150101_00h00m00.phd");
}

TEST_F(PairNames, TwoProcessesAtOnceWriteTwoPairs) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Both begin at one instant, once Qt and the library are up.
  const std::string start = std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec + 700000000LL);
  const std::string program = Settings().ProgramFolder;
  const std::string data = Settings().CommonDataFolder;
  const std::string stamp = "2014 12 31 23 59 58";
  // Each as the download of a user whose lock is in a runtime folder of their own.
  pid_t children[2];
  for (pid_t& child : children) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      if (std::string(*variable).rfind(std::string(kAdapterLockVariable) + "=", 0) != 0)
        variables.push_back(*variable);
    }
    variables.push_back(std::string(kAdapterLockVariable) + "=" + data + "-" +
                        std::to_string(&child - children) + ".lock");
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    const char* arguments[] = {DOWNLOAD_IN_PROCESS,
                               program.c_str(),
                               data.c_str(),
                               stamp.c_str(),
                               start.c_str(),
                               "40",
                               "12",
                               nullptr};
    ASSERT_EQ(posix_spawn(&child, DOWNLOAD_IN_PROCESS, nullptr, nullptr,
                          const_cast<char* const*>(arguments), environment.data()),
              0);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(HistoryFiles(),
            (std::vector<std::string>{"Quarex_141231_23h59m58.ped", "Quarex_141231_23h59m58.phd",
                                      "Quarex_141231_23h59m59.ped", "Quarex_141231_23h59m59.phd"}));
  // The processes' inverter has the full small history, not the few blocks of this one's.
  memory_ = SmallHistory();
  ExpectCompletePair("Quarex_141231_23h59m58");
  ExpectCompletePair("Quarex_141231_23h59m59");
}

TEST_F(DownloadSession, AFolderThatTakesNoFileEndsTheDownloadBeforeTheLink) {
  const std::string notAFolder = dataHome_ + "-file";
  std::ofstream(notAFolder) << "x";
  Settings().CommonDataFolder = notAFolder;
  FakeWindow window;
  EXPECT_EQ(Session().Run(window).end, DownloadEnd::kNoFiles);

  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text,
            "Cannot create the history files in " + DataFolder() + ": Not a directory.");
  EXPECT_EQ(messages_[0].caption, "Kelsa Data View");
  EXPECT_TRUE(inverter_->ReceivedFrames().empty());
  EXPECT_TRUE(window.calls.empty());
}

// A download holds the adapter lock from before it makes its pair until it ends; one that finds
// it held, or can make no lock file, sends nothing, writes nothing and tells the user why.
TEST_F(DownloadSession, AnAdapterInUseEndsTheDownloadBeforeAnythingIsSent) {
  std::vector<Outcome> duringTheDownload;
  {
    FakeWindow window;
    window.beforeBlock = [&](int) { duringTheDownload.push_back(AdapterLock().Result()); };
    EXPECT_EQ(Session().Run(window).end, DownloadEnd::kComplete);
  }
  EXPECT_EQ(duringTheDownload, std::vector<Outcome>(BlocksOf(memory_).size(), Outcome::kInUse));
  EXPECT_TRUE(AdapterLock().Held());

  const std::string lockFile = getenv(kAdapterLockVariable);
  const std::string notAFolder = dataHome_ + "-plain";
  std::ofstream(notAFolder) << "x";
  struct Case {
    const char* name;
    std::string lockFile;
    DownloadEnd end;
    std::string message;
  };
  for (const Case& c :
       {Case{"in use", lockFile, DownloadEnd::kAdapterInUse,
             "The inverter's adapter is in use by another download."},
        Case{"no lock file", notAFolder + "/orvane-adapter.lock", DownloadEnd::kNoAdapterLock,
             "The adapter lock " + notAFolder +
                 "/orvane-adapter.lock cannot be used: not a directory; see README › Adapter "
                 "access."}}) {
    SCOPED_TRACE(c.name);
    UseMemory(SmallHistory());
    Settings().CommonDataFolder = dataHome_ + "-" + c.name;
    messages_.clear();
    const SerialPortParameter* const portBefore = Session().Port();
    const AdapterLock otherDownload;
    ASSERT_TRUE(otherDownload.Held());
    setenv(kAdapterLockVariable, c.lockFile.c_str(), 1);
    FakeWindow window;
    const DownloadResult result = Session().Run(window);
    setenv(kAdapterLockVariable, lockFile.c_str(), 1);

    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(Shown(), "Kelsa Data View: " + c.message + "\n");
    tolvex::SimScenario* scenario = Scenario();
    ASSERT_NE(scenario, nullptr);
    EXPECT_TRUE(scenario->FarSideReceived().empty());
    EXPECT_EQ(Session().Link().Binding().UsbLinkOpen(), 0);
    EXPECT_EQ(Session().Port(), portBefore);  // no new port record
    EXPECT_TRUE(result.files.empty());
    EXPECT_FALSE(fs::exists(DataFolder()));
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(window.progress.empty());
  }
}

TEST_F(DownloadSession, LinkThatCannotOpenTellsTheUserAndLogsWhy) {
  Dl_info libc{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&dlopen), &libc), 0);
  struct Case {
    const char* name;
    std::string library;
    std::vector<tolvex::SimDevice> devices;  // set when the library is the simulated one
    const char* logged;
    DownloadEnd end;
    std::string advice;  // the second line of the message, up to the loader's text
  };
  const std::string kMissing = "libtolvex.so is missing from " + root_ + "program-";
  for (const Case& c :
       {Case{"missing",
             "",
             {},
             "[Error: 81 - USB.DLL not found or cannot to load] ! \n ",
             DownloadEnd::kNoTransportLibrary,
             kMissing + "missing or cannot be loaded: "},
        Case{"bad",
             libc.dli_fname,
             {},
             "[Error: 82 - USB.DLL is bad] ! \n ",
             DownloadEnd::kNoTransportLibrary,
             kMissing + "bad or cannot be loaded: "},
        Case{"no adapter",
             ORVANE_PROGRAM_DIR "libtolvex-sim.so",
             {{0x046D, 0xC31C}},
             "[Error: 98 - USB adapter is not connected] ! \n ",
             DownloadEnd::kLinkNotOpened,
             "No inverter adapter is connected (USB 04B4:5500 or 0A6D:0005): plug it in; lsusb "
             "lists it."},
        Case{"no permission",
             ORVANE_PROGRAM_DIR "libtolvex-sim.so",
             {{0x04B4, 0x5500, false}},
             "[Error: 91 - USB port not found or cannot to open] ! \n ",
             DownloadEnd::kLinkNotOpened,
             "The adapter cannot be opened: no permission; see README › Adapter access."}}) {
    SCOPED_TRACE(c.name);
    Session().Link().Binding().UnloadUsbLibrary();
    const std::string program = root_ + "program-" + c.name + "/";
    fs::create_directories(program);
    if (!c.library.empty() && !fs::exists(program + "libtolvex.so")) {
      fs::create_symlink(c.library, program + "libtolvex.so");
    }
    Settings().ProgramFolder = program;
    Settings().DebugMode = true;
    if (!c.devices.empty()) {
      ASSERT_EQ(Session().Link().Binding().LoadUsbLibrary(), 0);
      void* library = dlopen((program + "libtolvex.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
      auto scenarioOf =
          reinterpret_cast<TolvexSimScenarioFunction>(dlsym(library, "TolvexSimScenario"));
      scenarioOf()->SetDevices(c.devices);
      dlclose(library);
    }
    messages_.clear();
    FakeWindow window;
    EXPECT_EQ(Session().Run(window).end, c.end);

    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].text.starts_with("Cannot open USB port\n" + c.advice))
        << messages_[0].text;
    EXPECT_EQ(messages_[0].caption, "Veskar");
    // A program ended while the box shows leaves no empty pair behind.
    EXPECT_TRUE(messages_[0].filesWhenShown.empty());
    const std::string log = ReadFile(DataFolder() + "debugdataview.log");
    // The log is a text file: every line feed is a CR LF on disk.
    std::string expected = std::string("\n Cannot open USB communication ") + c.logged;
    for (size_t at = expected.find('\n'); at != std::string::npos;
         at = expected.find('\n', at + 2)) {
      expected.insert(at, "\r");
    }
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_TRUE(HistoryFiles().empty());
    EXPECT_EQ(Session().Port(), nullptr);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(window.progress.empty());
    fs::remove(DataFolder() + "debugdataview.log");
  }
}

TEST_F(DownloadSession, FailedStartUpClosesTheLinkAndLeavesTheWindowAsItWas) {
  struct Case {
    const char* name;
    sim::FaultRule rule;
    int requests;
  };
  for (const Case& c :
       {Case{"hello", sim::RequestFault(ReplyFault::kNoReply, 0x00), 3},
        Case{"set-up", sim::RequestFault(ReplyFault::kNak, 0x01), 3},
        Case{"table", sim::RequestFault(ReplyFault::kBadChecksum, 0x12), 3},
        Case{"pointer 6", sim::RequestFault(ReplyFault::kNoReply, 0x08, {0x21, 0x48}), 6 + 3}}) {
    SCOPED_TRACE(c.name);
    UseMemory(SmallHistory());
    inverter_->AddFault(c.rule);
    messages_.clear();
    FakeWindow window;
    const DownloadResult result = Session().Run(window);
    EXPECT_EQ(result.end, DownloadEnd::kStartUpFailed);
    EXPECT_TRUE(result.files.empty());

    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, "Communication error");
    EXPECT_EQ(messages_[0].caption, "Kelsa Data View");
    EXPECT_EQ(CountCommand(static_cast<uint8_t>(c.rule.command)), c.requests);
    EXPECT_TRUE(RequestedBlocks().empty());
    EXPECT_EQ(Session().Link().Binding().UsbLinkOpen(), 0);
    EXPECT_EQ(Session().Link().Binding().UsbGetOpened(),
              -1);  // no entry point bound
    EXPECT_FALSE(LibraryLoaded());
    EXPECT_EQ(Session().Port(), nullptr);
    // Nothing was loaded into the window.
    EXPECT_TRUE(window.History().Empty());
    EXPECT_TRUE(window.History().sampleRecords.empty());
    EXPECT_TRUE(window.History().energyRecords.empty());
    EXPECT_EQ(window.Tables().sampleTable.RecordCount(), 0);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(HistoryFiles().empty());
  }
}

// A block that fails three times, or an adapter pulled out, ends the download: the files keep
// the whole records read before, the user is told which and how many, nothing is loaded, and
// the link stays as it is.
TEST_F(DownloadSession, FailedBlockKeepsWhatWasWrittenAndLoadsNothing) {
  struct Case {
    const char* name;
    uint8_t area;
    size_t failingBlock;
    bool unplug;
    std::vector<std::string> account;  // after the base name of the pair
  };
  const size_t dataBlocks = sim::DownloadedBytes(memory_, HistoryArea::DataSamples).size() / 16;
  for (const Case& c : {Case{"data block", kData, 5, false, {".phd: 2 of 40 data samples"}},
                        Case{"energy block",
                             kEnergy,
                             dataBlocks + 1 + 3,
                             false,
                             {".phd: 40 of 40 data samples", ".ped: 3 of 12 energy records"}},
                        Case{"unplugged", kData, 9, true, {".phd: 4 of 40 data samples"}}}) {
    SCOPED_TRACE(c.name);
    UseMemory(SmallHistory());
    Settings().CommonDataFolder = dataHome_ + "-" + c.name;
    const auto blocks = BlocksOf(memory_);
    FakeWindow window;
    if (c.unplug) {
      window.beforeBlock = [&](int block) {
        if (static_cast<size_t>(block) == c.failingBlock + 1) {
          if (tolvex::SimScenario* scenario = Scenario()) scenario->Unplug(0);
          linkDead = true;
        }
      };
    } else {
      inverter_->AddFault(sim::BlockFault(ReplyFault::kNoReply, c.area,
                                          static_cast<uint16_t>(blocks[c.failingBlock].second)));
    }
    messages_.clear();
    const DownloadResult result = Session().Run(window);
    linkDead = false;

    ASSERT_EQ(messages_.size(), 1u);
    std::string expected = "Communication error";
    const std::string baseName = FirstHistoryFile().substr(0, 22);
    for (const std::string& line : c.account) expected += "\n" + baseName + line;
    EXPECT_EQ(messages_[0].text, expected);
    EXPECT_EQ(messages_[0].caption, "Kelsa Data View");
    sim::ControllerMemory written = memory_;
    if (c.area == kData) {
      written.pointers[5] = static_cast<uint16_t>(blocks[c.failingBlock].second);
      written.pointers[3] = written.pointers[2];
    } else {
      written.pointers[3] = static_cast<uint16_t>(blocks[c.failingBlock].second);
    }
    const std::string base = BasePath();
    EXPECT_EQ(ReadFile(base + ".phd"),
              WholeLines(sim::DownloadedText(written, HistoryArea::DataSamples)));
    EXPECT_EQ(ReadFile(base + ".ped"), sim::DownloadedText(written, HistoryArea::Energy));
    EXPECT_EQ(fs::exists(base + ".ped"), c.area == kEnergy);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(window.History().dataFilePath, "");
    EXPECT_EQ(window.phasesEnded, window.phasesBegun);
    EXPECT_NE(Session().Port(), nullptr);
    EXPECT_EQ(result.end, DownloadEnd::kCommunicationError);
    std::vector<std::string> files = {base + ".phd"};
    if (c.area == kEnergy) files.push_back(base + ".ped");
    EXPECT_EQ(result.files, files);
  }
}

// A write that fails stops the download; a line cut short by it is cut off again, so the file
// keeps whole records only.
TEST_F(DownloadSession, FileThatCannotBeWrittenStopsTheDownload) {
  const size_t dataBlocks = sim::DownloadedBytes(memory_, HistoryArea::DataSamples).size() / 16;
  const std::string energyText = sim::DownloadedText(memory_, HistoryArea::Energy);
  const size_t firstLine = energyText.find('\n') + 1;
  struct Case {
    const char* name;
    size_t limit;          // the size past which no file grows, once the data file is complete
    size_t energyRecords;  // whole ones written before
  };
  for (const Case& c : {Case{"nothing more", 0, 0}, Case{"a line and a half", firstLine + 8, 1}}) {
    SCOPED_TRACE(c.name);
    Settings().CommonDataFolder = dataHome_ + "-" + std::to_string(c.limit);
    UseMemory(SmallHistory());
    messages_.clear();
    FakeWindow window;
    std::unique_ptr<file_faults::FileSizeLimit> writesFail;
    window.beforeBlock = [&](int block) {
      if (static_cast<size_t>(block) == dataBlocks + 1)
        writesFail = std::make_unique<file_faults::FileSizeLimit>(c.limit);
    };
    Session().Run(window);
    writesFail.reset();

    ASSERT_EQ(messages_.size(), 1u);
    const std::string name = FirstHistoryFile().substr(0, 22);
    std::string account = "\n" + name + ".phd: 40 of 40 data samples";
    if (c.energyRecords > 0) account += "\n" + name + ".ped: 1 of 12 energy records";
    EXPECT_EQ(messages_[0].text, "Cannot write the history file " + BasePath() +
                                     ".ped.\nThe download has stopped; the records received "
                                     "before are kept." +
                                     account);
    EXPECT_EQ(messages_[0].caption, "Kelsa Data View");
    EXPECT_EQ(ReadFile(BasePath() + ".phd"),
              sim::DownloadedText(memory_, HistoryArea::DataSamples));
    EXPECT_EQ(ReadFile(BasePath() + ".ped"), energyText.substr(0, c.energyRecords * firstLine));
    EXPECT_EQ(fs::exists(BasePath() + ".ped"), c.energyRecords > 0);
    // The first energy block is read twice before it is written.
    EXPECT_EQ(RequestedBlocks().size(), dataBlocks + 2 + c.energyRecords);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(window.phasesEnded, window.phasesBegun);
  }
}

TEST_F(DownloadSession, CreatesAMissingDataFolder) {
  Settings().CommonDataFolder = dataHome_ + "/fresh/machine";
  FakeWindow window;
  Session().Run(window);
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(HistoryFiles().size(), 2u);
}

// Between blocks the window's events are handled: a second Download does nothing, and closing
// the window ends the download after the exchange under way, keeping every block written.
TEST_F(DownloadSession, WindowEventsBetweenBlocks) {
  Settings().DebugMode = true;
  FakeWindow window;
  const auto blocks = BlocksOf(memory_);
  std::vector<DownloadEnd> secondDownloads;
  // Events that arrive during an exchange are handled before the next block.
  window.beforeBlock = [&](int block) {
    if (block == 3) {
      window.pendingEvents.push_back([&] { secondDownloads.push_back(Session().Run(window).end); });
    }
    if (block == 7) window.pendingEvents.push_back([&] { window.closeRequested = true; });
  };
  const DownloadResult result = Session().Run(window);

  EXPECT_EQ(secondDownloads, std::vector<DownloadEnd>{DownloadEnd::kAlreadyRunning});
  EXPECT_EQ(CountCommand(0x04), 1);
  EXPECT_EQ(RequestedBlocks().size(), 7u);
  sim::ControllerMemory written = memory_;
  written.pointers[5] = static_cast<uint16_t>(blocks[7].second);
  EXPECT_EQ(ReadFile(BasePath() + ".phd"),
            WholeLines(sim::DownloadedText(written, HistoryArea::DataSamples)));
  EXPECT_EQ(HistoryFiles().size(), 1u);
  EXPECT_TRUE(window.calls.empty());
  EXPECT_EQ(Shown(), "");
  // The account of what was written goes to the debug log.
  EXPECT_NE(ReadFile(DataFolder() + "debugdataview.log")
                .find("\r\nThe window was closed during the download.\r\n" + FirstHistoryFile() +
                      ": 3 of 40 data samples\r\n"),
            std::string::npos);
  EXPECT_EQ(result.end, DownloadEnd::kWindowClosing);
  EXPECT_EQ(result.files, std::vector<std::string>{BasePath() + ".phd"});
  EXPECT_EQ(result.samples, 3);
  EXPECT_EQ(window.phasesEnded, window.phasesBegun);
  EXPECT_FALSE(Session().InProgress());
}

// While an exchange waits for its reply the window's events are handled too: a second Download
// does nothing.
TEST_F(DownloadSession, WindowEventsWhileAReplyIsAwaited) {
  UseMemory(FewBlocks());
  inverter_->SetReplyDelay(std::chrono::milliseconds(60));
  FakeWindow window;
  bool handledDuringTheExchange = false;
  std::vector<DownloadEnd> secondDownloads;
  window.beforeBlock = [&](int block) {
    if (block != 2) return;
    const uint64_t repliedBefore = inverter_->BytesSent();
    window.pendingEvents.push_back([&, repliedBefore] {
      // The second block has been asked for and its reply has not come yet.
      handledDuringTheExchange =
          RequestedBlocks().size() == 2 && inverter_->BytesSent() == repliedBefore;
      secondDownloads.push_back(Session().Run(window).end);
    });
  };
  Session().Run(window);

  EXPECT_TRUE(handledDuringTheExchange);
  EXPECT_EQ(secondDownloads, std::vector<DownloadEnd>{DownloadEnd::kAlreadyRunning});
  EXPECT_EQ(CountCommand(0x04), 1);
  EXPECT_EQ(RequestedBlocks(), BlocksOf(memory_));
  EXPECT_EQ(ReadFile(BasePath() + ".phd"), sim::DownloadedText(memory_, HistoryArea::DataSamples));
  EXPECT_EQ(Shown(), "");
}

// Against a controller that has fallen silent, closing the window or Cancel ends the exchange
// under way at once, without its retries, as they do during the start-up exchange; the whole
// records read are kept and, after Cancel, the user is told what they are.
TEST_F(DownloadSession, CloseAndCancelEndTheExchangeUnderWay) {
  struct Case {
    const char* name;
    bool close;
    int block;  // while this block (counted from 1, 0: the first pointer read) waits
    DownloadEnd end;
    std::string message;  // after the base name of the pair
  };
  for (const Case& c :
       {Case{"close", true, 3, DownloadEnd::kWindowClosing, ""},
        Case{"cancel", false, 3, DownloadEnd::kCancelled, ".phd: 1 of 2 data samples"},
        Case{"cancel during the start-up", false, 0, DownloadEnd::kCancelled, ""}}) {
    SCOPED_TRACE(c.name);
    UseMemory(FewBlocks());
    Settings().CommonDataFolder = dataHome_ + "-" + c.name;
    const auto blocks = BlocksOf(memory_);
    inverter_->AddFault(
        c.block > 0 ? sim::BlockFault(
                          ReplyFault::kNoReply, kData,
                          static_cast<uint16_t>(blocks[static_cast<size_t>(c.block - 1)].second))
                    : sim::RequestFault(ReplyFault::kNoReply, 0x08));
    FakeWindow window;
    // Asked for once the exchange waits for the reply that does not come.
    std::function<void()> ask = [&] {
      window.pendingEvents.push_back([&] {
        if (!inverter_->ReplyWithheld()) return ask();
        (c.close ? window.closeRequested : window.cancelRequested) = true;
      });
    };
    window.beforeBlock = [&](int block) {
      if (block == c.block) ask();
    };
    if (c.block == 0) ask();
    messages_.clear();
    const DownloadResult result = Session().Run(window);

    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(result.timeouts, 0);
    EXPECT_EQ(result.retries, 0);
    EXPECT_EQ(RequestedBlocks().size(), static_cast<size_t>(c.block));
    EXPECT_EQ(CountCommand(0x08), c.block > 0 ? 8 : 1);
    sim::ControllerMemory written = memory_;
    written.pointers[5] =
        static_cast<uint16_t>(blocks[static_cast<size_t>(std::max(c.block - 1, 0))].second);
    EXPECT_EQ(ReadFile(BasePath() + ".phd"),
              WholeLines(sim::DownloadedText(written, HistoryArea::DataSamples)));
    EXPECT_TRUE(window.calls.empty());
    if (c.close) {
      EXPECT_EQ(Shown(), "");
    } else if (c.block > 0) {
      EXPECT_EQ(Shown(), "Kelsa Data View: The download was cancelled.\n" +
                             FirstHistoryFile().substr(0, 22) + c.message + "\n");
    } else {
      EXPECT_EQ(Shown(),
                "Kelsa Data View: The download was cancelled.\nNo history file was written.\n");
    }
  }
}

// A transport library that waits for bytes and one that is only polled (no Wait_USB_Packet)
// download the same pair, and Cancel ends an exchange that waits on a silent controller with
// either.
TEST_F(DownloadSession, WaitingAndPolledTransportsDownloadAlike) {
  struct Case {
    const char* library;
    bool waits;
  };
  for (const Case& c : {Case{"libtolvex-sim.so", true}, Case{"libtolvex-sim-polling.so", false}}) {
    SCOPED_TRACE(c.library);
    Session().Link().Binding().UnloadUsbLibrary();
    fs::remove(root_ + "program/libtolvex.so");
    fs::create_symlink(std::string(ORVANE_PROGRAM_DIR) + c.library, root_ + "program/libtolvex.so");
    UseMemory(FewBlocks());
    EXPECT_EQ(Session().Link().Binding().WaitsForBytes(), c.waits);
    Settings().CommonDataFolder = dataHome_ + "-" + c.library;
    FakeWindow window;
    ExpectThePairIsTheMemory(Session().Run(window), memory_);

    UseMemory(FewBlocks());
    Settings().CommonDataFolder = dataHome_ + "-" + c.library + "-cancelled";
    inverter_->AddFault(sim::RequestFault(ReplyFault::kNoReply, 0x08));
    FakeWindow cancelling;
    std::function<void()> ask = [&] {
      cancelling.pendingEvents.push_back([&] {
        if (!inverter_->ReplyWithheld()) return ask();
        cancelling.cancelRequested = true;
      });
    };
    ask();
    const DownloadResult result = Session().Run(cancelling);
    EXPECT_EQ(result.end, DownloadEnd::kCancelled);
    EXPECT_EQ(result.timeouts, 0);
    messages_.clear();
  }
  Session().Link().Binding().UnloadUsbLibrary();
  fs::remove(root_ + "program/libtolvex.so");
  fs::create_symlink(ORVANE_PROGRAM_DIR "libtolvex-sim.so", root_ + "program/libtolvex.so");
}

// Cancel, asked for between blocks, ends the download before the next one: the whole records
// read are kept and the user is told what they are.
TEST_F(DownloadSession, CancelEndsTheDownloadBeforeTheNextBlock) {
  FakeWindow window;
  window.beforeBlock = [&](int block) { window.cancelRequested = block == 6; };
  const DownloadResult result = Session().Run(window);

  EXPECT_EQ(RequestedBlocks().size(), 5u);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text,
            "The download was cancelled.\n" + FirstHistoryFile() + ": 2 of 40 data samples");
  EXPECT_EQ(window.icons, std::vector<platform::MessageIcon>{platform::MessageIcon::Information});
  EXPECT_EQ(result.end, DownloadEnd::kCancelled);
  EXPECT_EQ(result.files, std::vector<std::string>{BasePath() + ".phd"});
  EXPECT_EQ(result.samples, 2);
  EXPECT_EQ(result.energyRecords, 0);
  EXPECT_TRUE(window.calls.empty());
  EXPECT_EQ(window.phasesEnded, 1);
}

// The lines of a download's text after the line of the record, which the text holds.
std::string LinesAfter(const std::string& text, const Bytes& record) {
  std::string line;
  for (const uint8_t byte : record) line += std::to_string(byte) + " ";
  line += "\r\n";
  const size_t at = text.rfind(line);
  EXPECT_NE(at, std::string::npos) << "the text lacks the record " << line;
  if (at == std::string::npos) return {};
  return text.substr(at + line.size());
}

sim::ControllerMemory WrittenUntil(int month, int day, int hour = 18, int minute = 30,
                                   std::optional<sim::ClockTime> clearedAt = std::nullopt) {
  return sim::GenerateContinuingMemory({{2014, month, day, hour, minute, 0}, clearedAt});
}

class NewRecordsDownload : public DownloadSession {
 protected:
  // The download ended complete, without a message or a notice, and read the new records only.
  static void ExpectOnlyNewRecordsRead(const DownloadResult& result, const FakeWindow& window) {
    EXPECT_EQ(Shown(), "");
    EXPECT_TRUE(window.notices.empty());
    EXPECT_EQ(result.end, DownloadEnd::kComplete);
    EXPECT_EQ(result.read, DownloadRead::kNewRecords);
  }

  // What a complete full download of the memory gives the archive to remember.
  RememberedMemory DownloadedInFull(const sim::ControllerMemory& memory, const std::string& name) {
    UseMemory(memory);
    Settings().CommonDataFolder = dataHome_ + "-" + name + "-full";
    FakeWindow window;
    const DownloadResult result = Session().Run(window);
    EXPECT_EQ(result.end, DownloadEnd::kComplete);
    EXPECT_EQ(result.read, DownloadRead::kFull);
    if (!result.dataSamplesRead || !result.energyRead) {
      ADD_FAILURE() << "a complete download remembers both areas";
      return {};
    }
    return {*result.dataSamplesRead, *result.energyRead};
  }
};

bool SameArea(const std::optional<RememberedArea>& read, const RememberedArea& expected) {
  return read && read->start == expected.start && read->stop == expected.stop &&
         read->checkAddress == expected.checkAddress && read->checkRecord == expected.checkRecord;
}

// A memory that continues the archive: after the pointers, the check records are read again and
// then only what follows them; the pair holds exactly the records a full download has after the
// remembered check records (for energy the newest day again), and the download remembers what a
// full one would.
TEST_F(NewRecordsDownload, ReadsOnlyWhatFollowsTheCheckRecords) {
  struct Case {
    const char* name;
    sim::ControllerMemory before;
    sim::ControllerMemory after;
    size_t newSamples;
    size_t newDays;  // the newest day again and those after it
  };
  const Case cases[] = {
      // Both newest records sit in their areas' last slots: the new ones wrap to the first.
      {"a day", sim::GenerateContinuingMemory({}), WrittenUntil(4, 2), 75, 2},
      {"no new sample", WrittenUntil(4, 1, 21, 0), WrittenUntil(4, 1, 23, 30), 0, 1},
      // The data samples' stop entry lies a few records before the area's end: the new stretch
      // wraps inside.
      {"a wrap inside the new stretch", WrittenUntil(4, 14), WrittenUntil(4, 15), 81, 2},
      {"a week", sim::GenerateContinuingMemory({}), WrittenUntil(4, 8), 537, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RememberedMemory remembered = DownloadedInFull(c.before, c.name);
    const RememberedMemory expected = DownloadedInFull(c.after, std::string(c.name) + "-after");
    UseMemory(c.after);
    Settings().CommonDataFolder = dataHome_ + "-" + c.name;
    FakeWindow window;
    const DownloadResult result = Session().RunNewRecords(window, remembered);

    ExpectOnlyNewRecordsRead(result, window);
    EXPECT_EQ(static_cast<size_t>(result.samples), c.newSamples);
    EXPECT_EQ(static_cast<size_t>(result.energyRecords), c.newDays);
    const auto blocks = RequestedBlocks();
    // The check records (two blocks of the newest sample, one of the day before the newest),
    // then the new blocks of each area.
    ASSERT_EQ(blocks.size(), 3 + 2 * c.newSamples + c.newDays);
    EXPECT_EQ(blocks[0], std::make_pair(kData, int{remembered.dataSamples.checkAddress}));
    EXPECT_EQ(blocks[1], std::make_pair(kData, remembered.dataSamples.checkAddress + 16));
    EXPECT_EQ(blocks[2], std::make_pair(kEnergy, int{remembered.energy.checkAddress}));
    const std::string base = BasePath();
    EXPECT_EQ(fs::exists(base + ".phd"), c.newSamples > 0);
    EXPECT_EQ(ReadFile(base + ".phd"),
              LinesAfter(sim::DownloadedText(c.after, HistoryArea::DataSamples),
                         remembered.dataSamples.checkRecord));
    EXPECT_EQ(ReadFile(base + ".ped"), LinesAfter(sim::DownloadedText(c.after, HistoryArea::Energy),
                                                  remembered.energy.checkRecord));
    EXPECT_TRUE(SameArea(result.dataSamplesRead, expected.dataSamples));
    EXPECT_TRUE(SameArea(result.energyRead, expected.energy));
    // Loaded as every download's pair.
    EXPECT_EQ(window.History().energyRecords.size(), static_cast<size_t>(c.newDays));
    EXPECT_EQ(window.calls.size(), 4u);
  }
}

// A memory that does not continue the archive in one area or both: the user is told in one line
// and both areas are read in full, as a full download reads them; the check records read are not
// written. A check record unlike the remembered one is read twice more, after quiet waits, before
// the memory counts as not continuing.
TEST_F(NewRecordsDownload, AMemoryThatDoesNotContinueTheArchiveIsDownloadedInFull) {
  struct Case {
    const char* name;
    sim::ControllerMemory current;
    size_t checkBlocks;  // read before the download falls back, each three times
  };
  const sim::ClockTime clearing{2014, 4, 2, 0, 0, 0};
  const sim::ClockTime otherClearing{2014, 3, 10, 0, 0, 0};
  const Case cases[] = {
      // Sixteen days wrap the data area past its check record, not the energy area.
      {"the check sample overwritten", WrittenUntil(4, 17), 2},
      {"two years on", sim::GenerateContinuingMemory({{2016, 4, 1, 18, 30, 0}}), 2},
      {"cleared memory written anew", WrittenUntil(4, 4, 18, 30, clearing), 0},
      // Another inverter: the remembered check records lie in its stretches, with other bytes.
      {"another inverter", WrittenUntil(3, 30, 12, 0, otherClearing), 2},
  };
  const RememberedMemory remembered = DownloadedInFull(sim::GenerateContinuingMemory({}), "base");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseMemory(c.current);
    Settings().CommonDataFolder = dataHome_ + "-" + c.name;
    FakeWindow window;
    const DownloadResult result = Session().RunNewRecords(window, remembered);

    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(window.notices,
              std::vector<std::string>{
                  "The inverter's memory does not continue the archive: downloading all of it."});
    EXPECT_EQ(result.end, DownloadEnd::kComplete);
    EXPECT_EQ(result.read, DownloadRead::kFull);
    const auto full = BlocksOf(c.current);
    const auto blocks = RequestedBlocks();
    EXPECT_EQ(blocks.size(), full.size() + 3 * c.checkBlocks);
    EXPECT_EQ(result.rereads, c.checkBlocks == 0 ? 0 : 2);
    EXPECT_TRUE(
        std::equal(full.begin(), full.end(), blocks.end() - static_cast<long>(full.size())));
    const std::string base = BasePath();
    EXPECT_EQ(ReadFile(base + ".phd"), sim::DownloadedText(c.current, HistoryArea::DataSamples));
    EXPECT_EQ(ReadFile(base + ".ped"), sim::DownloadedText(c.current, HistoryArea::Energy));
    ASSERT_TRUE(result.dataSamplesRead && result.energyRead);
    EXPECT_EQ(result.dataSamplesRead->stop, c.current.pointers[5]);
    EXPECT_EQ(result.energyRead->stop, c.current.pointers[3]);
  }
}

// A new-records download ends early by the rules of every download: the whole records read stay
// in the file, the user is told what they are, nothing is loaded, and an area not read to its end
// gives nothing to remember.
TEST_F(NewRecordsDownload, EndsEarlyAsEveryDownloadDoes) {
  const RememberedMemory remembered = DownloadedInFull(sim::GenerateContinuingMemory({}), "base");
  const sim::ControllerMemory after = WrittenUntil(4, 2);
  struct Case {
    const char* name;
    int failingBlock;  // counted over the download from 1, check records included
    bool cancel;       // else the block is never answered
    std::string account;
    DownloadEnd end;
  };
  const Case cases[] = {
      {"a check record unanswered", 3, false, "Communication error\nNo history file was written.",
       DownloadEnd::kCommunicationError},
      {"a new block unanswered", 6, false, "Communication error\n.phd: 1 of 75 data samples",
       DownloadEnd::kCommunicationError},
      {"Cancel", 8, true, "The download was cancelled.\n.phd: 2 of 75 data samples",
       DownloadEnd::kCancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseMemory(after);
    Settings().CommonDataFolder = dataHome_ + "-" + c.name;
    FakeWindow window;
    window.beforeBlock = [&](int block) {
      if (c.cancel) window.cancelRequested = block == c.failingBlock;
    };
    if (!c.cancel) {
      inverter_->AddFault(sim::RequestFault(ReplyFault::kNoReply, 0x06, {}, c.failingBlock));
    }
    messages_.clear();
    const DownloadResult result = Session().RunNewRecords(window, remembered);

    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(result.read, c.failingBlock > 3 ? DownloadRead::kNewRecords : DownloadRead::kFull);
    ASSERT_EQ(messages_.size(), 1u);
    std::string expected = c.account;
    if (const size_t at = expected.find(".phd"); at != std::string::npos) {
      expected.insert(at, FirstHistoryFile().substr(0, 22));
    }
    EXPECT_EQ(messages_[0].text, expected);
    EXPECT_FALSE(result.dataSamplesRead.has_value());
    EXPECT_FALSE(result.energyRead.has_value());
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(window.phasesEnded, window.phasesBegun);
    if (c.failingBlock > 3) {
      const std::string written = ReadFile(BasePath() + ".phd");
      EXPECT_EQ(written, WholeLines(LinesAfter(sim::DownloadedText(after, HistoryArea::DataSamples),
                                               remembered.dataSamples.checkRecord))
                             .substr(0, written.size()));
      EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), (c.failingBlock - 4) / 2);
    } else {
      EXPECT_TRUE(HistoryFiles().empty());
    }
  }
}

// A controller that answers a block read with the block before the one asked for, once or on the
// retry too: at the first block of each area, at the first after each ring's wrap and mid-area
// (a sample's first block and its second, an energy record). No such block reaches a file: a
// record that does not follow the one before is read again until two reads agree, and the first
// energy record, which follows nothing, is read twice (a wrong block in both of those two reads
// is beyond it).
TEST_F(DownloadSession, TheNeighbouringBlockReachesNoFile) {
  const sim::ControllerMemory memory = WrittenUntil(4, 2);
  const uint16_t(&pointers)[8] = memory.pointers;
  ASSERT_GT(pointers[4], pointers[5]);
  ASSERT_GT(pointers[2], pointers[3]);
  const std::vector<uint16_t> data = RingBlocks(kDataSampleRing, pointers[4], pointers[5]);
  const std::vector<uint16_t> energy = RingBlocks(kEnergyRing, pointers[2], pointers[3]);
  struct Place {
    const char* name;
    uint8_t area;
    uint16_t address;
    std::vector<int> attempts;  // how many reads of the block in a row get its neighbour
  };
  // Mid-area, one wrong reply is a copy of the reply before, which the link sees at once.
  const Place places[] = {
      {"first data block", kData, data.front(), {1, 2}},
      {"first data block after the wrap", kData, 0x0040, {1, 2}},
      {"a sample's first block", kData, data[100], {2}},
      {"a sample's second block", kData, data[201], {2}},
      {"first energy block", kEnergy, energy.front(), {1}},
      {"first energy block after the wrap", kEnergy, 0x0400, {1, 2}},
      {"an energy block", kEnergy, energy[300], {2}},
  };
  for (const Place& place : places) {
    for (const int attempts : place.attempts) {
      SCOPED_TRACE(std::string(place.name) + (attempts == 2 ? ", twice" : ", once"));
      UseMemoryWithTheNeighbourAt(memory, place.area, place.address, attempts, place.name);
      FakeWindow window;
      const DownloadResult result = Session().Run(window);

      ExpectThePairIsTheMemory(result, memory);
    }
  }
}

// The same for a download of new records: at the check records and at the first new block of
// each area, whose record before is the check record.
TEST_F(NewRecordsDownload, TheNeighbouringBlockReachesNoFile) {
  const RememberedMemory remembered = DownloadedInFull(sim::GenerateContinuingMemory({}), "base");
  const sim::ControllerMemory after = WrittenUntil(4, 2);
  const std::string samples = LinesAfter(sim::DownloadedText(after, HistoryArea::DataSamples),
                                         remembered.dataSamples.checkRecord);
  const std::string days =
      LinesAfter(sim::DownloadedText(after, HistoryArea::Energy), remembered.energy.checkRecord);
  const auto next = [](const HistoryRing& ring, const RememberedArea& area) {
    const int address = area.checkAddress + ring.recordSize;
    return static_cast<uint16_t>(address == ring.areaEnd ? ring.areaStart : address);
  };
  struct Place {
    const char* name;
    uint8_t area;
    uint16_t address;
  };
  const Place places[] = {
      {"the check sample's first block", kData, remembered.dataSamples.checkAddress},
      {"the check sample's second block", kData,
       static_cast<uint16_t>(remembered.dataSamples.checkAddress + 16)},
      {"the check day", kEnergy, remembered.energy.checkAddress},
      {"the first new sample", kData, next(kDataSampleRing, remembered.dataSamples)},
      {"the first new day", kEnergy, next(kEnergyRing, remembered.energy)},
  };
  for (const int attempts : {1, 2}) {
    for (const Place& place : places) {
      SCOPED_TRACE(std::string(place.name) + (attempts == 2 ? ", twice" : ", once"));
      UseMemoryWithTheNeighbourAt(after, place.area, place.address, attempts, place.name);
      FakeWindow window;
      const DownloadResult result = Session().RunNewRecords(window, remembered);

      ExpectOnlyNewRecordsRead(result, window);
      EXPECT_EQ(ReadFile(BasePath() + ".phd"), samples);
      EXPECT_EQ(ReadFile(BasePath() + ".ped"), days);
    }
  }
}

// Garbage ahead of a reply spoils it, and, sent at once, its retry: a retry after a bad
// checksum waits for the line to fall quiet, so two garbled replies in a row leave the third
// attempt to finish the block, on a paced line.
TEST_F(DownloadSession, TwoGarbledRepliesLeaveTheThirdAttempt) {
  UseLine(ShortStretch(), true, "garbled");
  const auto blocks = BlocksOf(memory_);
  for (const size_t block : {size_t{2}, size_t{5}, size_t{9}}) {
    inverter_->AddFault(sim::BlockFault(ReplyFault::kGarbageBeforeReply, blocks[block].first,
                                        static_cast<uint16_t>(blocks[block].second), 1, 2));
  }
  FakeWindow window;
  const DownloadResult result = Session().Run(window);

  ExpectThePairIsTheMemory(result, memory_);
  EXPECT_EQ(result.retries, 3 * 2);
}

// Whether text is the start of full, up to one of its line ends: whole records only.
bool IsWholeLinesOf(const std::string& text, const std::string& full) {
  return full.starts_with(text) && (text.empty() || text.ends_with("\r\n"));
}

// A hostile line of our own, a few random runs of it: reply times up to 400 ms on the paced line
// and every kind of fault the simulated controller knows, on random block reads once or twice in
// a row, and a stale or late pointer reply. Whatever comes, a download that completes has
// written the memory as it is, and one that ends early has written its first records only.
TEST_F(DownloadSession, ARandomHostileLineWritesNothingUntrue) {
  std::mt19937 random(35);
  const auto below = [&](int bound) {
    return static_cast<int>(random() % static_cast<unsigned>(bound));
  };
  const ReplyFault blockFaults[] = {
      ReplyFault::kNoReply,           ReplyFault::kNak,          ReplyFault::kBadChecksum,
      ReplyFault::kNoiseBeforeSync,   ReplyFault::kSplitReply,   ReplyFault::kTrailingBytes,
      ReplyFault::kOversizedLength,   ReplyFault::kShortReply,   ReplyFault::kLateReply,
      ReplyFault::kDuplicateReply,    ReplyFault::kOtherCommand, ReplyFault::kNeighbourBlock,
      ReplyFault::kGarbageBeforeReply};
  constexpr int kRuns = 4;
  for (int run = 0; run < kRuns; ++run) {
    const int replyMs = run == 0 ? 400 : below(401);
    UseLine(Stretch(4, 2), true, "soak-" + std::to_string(run));
    inverter_->SetReplyDelay(std::chrono::milliseconds(replyMs));
    const auto blocks = BlocksOf(memory_);
    std::string faults = "reply " + std::to_string(replyMs) + " ms:";
    for (int fault = 0; fault < 3; ++fault) {
      const ReplyFault kind = blockFaults[below(static_cast<int>(std::size(blockFaults)))];
      const size_t block = static_cast<size_t>(below(static_cast<int>(blocks.size())));
      // The neighbour of the first energy block twice in a row is a day the memory held: beyond
      // what any check can tell.
      const bool firstEnergyBlock =
          blocks[block].first == kEnergy && blocks[block - 1].first == kData;
      const int attempts =
          kind == ReplyFault::kNeighbourBlock && firstEnergyBlock ? 1 : 1 + below(2);
      const auto address = static_cast<uint16_t>(blocks[block].second);
      inverter_->AddFault(kind == ReplyFault::kLateReply
                              ? sim::LateBlockReply(blocks[block].first, address, 1 + below(2),
                                                    std::chrono::milliseconds(0), attempts)
                              : sim::BlockFault(kind, blocks[block].first, address, 1, attempts));
      faults += " " + std::to_string(static_cast<int>(kind)) + "@" + std::to_string(block) + "x" +
                std::to_string(attempts);
    }
    const int pointer = below(8);
    const ReplyFault pointerFault =
        below(2) == 0 ? ReplyFault::kOtherEntryEcho : ReplyFault::kLateReply;
    inverter_->AddFault(sim::RequestFault(pointerFault, 0x08, {}, pointer + 1, 1));
    SCOPED_TRACE(faults);
    messages_.clear();
    FakeWindow window;
    const DownloadResult result = Session().Run(window);

    const std::string data = sim::DownloadedText(memory_, HistoryArea::DataSamples);
    const std::string energy = sim::DownloadedText(memory_, HistoryArea::Energy);
    const std::string base = BasePath();
    if (result.end == DownloadEnd::kComplete) {
      EXPECT_EQ(ReadFile(base + ".phd"), data);
      EXPECT_EQ(ReadFile(base + ".ped"), energy);
    } else {
      EXPECT_EQ(result.end, DownloadEnd::kCommunicationError);
      const std::string writtenData = ReadFile(base + ".phd");
      EXPECT_TRUE(IsWholeLinesOf(writtenData, data)) << writtenData;
      const std::string writtenEnergy = ReadFile(base + ".ped");
      EXPECT_TRUE(writtenEnergy.empty() ||
                  (writtenData == data && IsWholeLinesOf(writtenEnergy, energy)))
          << writtenEnergy;
    }
  }
}

}  // namespace
