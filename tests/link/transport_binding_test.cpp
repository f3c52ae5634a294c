// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/transport_binding.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "link_test_support.h"
#include "platform/dynamic_library.h"
#include "shell/debug_log.h"
#include "shell/process_settings.h"

namespace {

// Checks how the transport binding loads libtolvex.so, reports a failed opening and lets the
// library go again. The parameterised cases put nothing, a text file, an incomplete library or a
// failing fake into the program folder, then compare the link state, the debug log and the advice
// with the expected texts. The other binding tests install the working fake and read the calls it
// recorded. NothingBound serves both groups: -1 from all six entry points it calls shows that none
// of them still reaches a library.
bool NothingBound(TransportBinding& binding) {
  uint8_t buffer[16] = {};
  return binding.UsbComInit(0, 0, "") == -1 && binding.UsbSendPacket(buffer, 1, 0) == -1 &&
         binding.UsbGetPacket(buffer) == -1 && binding.UsbSetRequest(kReplyComplete) == -1 &&
         binding.UsbGetOpened() == -1 && binding.UsbComClose(0) == -1;
}

enum class Library { kNone, kNotALibrary, kLackingExport, kFake };

struct OpeningFailure {
  const char* name;
  Library library;
  // Used only with kFake, where it is planted as the result of USB_COM_Init.
  int32_t initResult;
  // A "%u" stands for the load error number, which the test fills in at run time.
  std::string log;
  // What the user is told; "{folder}" stands for the program folder without its last slash,
  // and the loader's text follows "{loader}", which must hold loaderPart.
  std::string advice;
  std::string loaderPart = "";
};
// GoogleTest finds this by its name and prints the case's name in messages instead of the bytes of
// the struct.
void PrintTo(const OpeningFailure& failure, std::ostream* out) { *out << failure.name; }

// The error number the platform reports for a library that cannot be loaded from path.
std::string LoadErrorOf(const std::string& path) {
  unsigned errorNumber = 0;
  // Repeats the load the binding attempted, so the expected number comes from the same platform
  // call and not from a constant.
  EXPECT_EQ(platform::LoadSharedLibrary(path, &errorNumber, nullptr), nullptr);
  return std::to_string(errorNumber);
}

class OpeningFailureTest : public LinkTest, public testing::WithParamInterface<OpeningFailure> {};

TEST_P(OpeningFailureTest, ReportsTheCodeInTheDebugLogOnly) {
  const OpeningFailure& failure = GetParam();
  // Declared outside the switch so that it lives to the end of the test: the fake's counters are
  // read after the opening has failed.
  std::unique_ptr<LibraryReference> preloaded;
  switch (failure.library) {
    case Library::kNone: break;
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the opening reads it.
    case Library::kNotALibrary: std::ofstream(LibraryPath()) << "not a library\n"; break;
    case Library::kLackingExport: InstallLibrary(FAKE_TOLVEX_LACKING_EXPORT); break;
    case Library::kFake:
      InstallLibrary(FAKE_TOLVEX);
      preloaded = std::make_unique<LibraryReference>(LibraryPath());
      // The result must be planted before the opening. Loading the same path again gives the
      // binding the copy already in memory, with this value in it.
      preloaded->Fake()->initResult = failure.initResult;
      break;
  }
  EXPECT_FALSE(link_.Binding().OpenUsbLink());
  EXPECT_EQ(link_.Binding().UsbLinkOpen(), 0);
  std::string log = failure.log;
  if (const size_t at = log.find("%u"); at != std::string::npos) {
    log.replace(at, 2, LoadErrorOf(LibraryPath()));
  }
  EXPECT_EQ(DebugLog(), log);
  std::string advice = failure.advice;
  if (const size_t at = advice.find("{folder}"); at != std::string::npos) {
    // 8 is the length of "{folder}". This replacement must come before the search for "{loader}",
    // whose position is then also the length of the finished beginning.
    advice.replace(at, 8, programFolder_.substr(0, programFolder_.size() - 1));
  }
  const std::string told = link_.Binding().OpeningFailureAdvice();
  // The dynamic loader words the rest itself, so only the text before the marker is compared
  // exactly; the rest has to contain loaderPart and end with a full stop.
  if (const size_t at = advice.find("{loader}"); at != std::string::npos) {
    EXPECT_EQ(told.substr(0, at), advice.substr(0, at));
    EXPECT_NE(told.find(failure.loaderPart, at), std::string::npos) << told;
    EXPECT_EQ(told.back(), '.');
  } else {
    EXPECT_EQ(told, advice);
  }
  if (failure.library == Library::kFake) {
    // A failed USB_COM_Init leaves the library loaded with its entry points bound.
    EXPECT_EQ(link_.Binding().UsbSetRequest(kReplyComplete), 0);
    EXPECT_EQ(preloaded->Fake()->initCalls, 1);
  } else {
    // In the LackingExport case the file can be loaded and only a symbol is absent, so this shows
    // that the binding released it again.
    EXPECT_FALSE(LibraryLoaded());
    EXPECT_TRUE(NothingBound(link_.Binding()));
  }
}

const std::string kOpeningMessage = "\n Cannot open USB communication [Error: ";
const std::string kNoAdapter =
    "No inverter adapter is connected (USB 04B4:5500 or 0A6D:0005): plug it in; lsusb lists it.";
// Shared by codes 81 and 82: a missing file, a file that is no library and a library without an
// export lead to the same advice, and only the loader's text differs.
const std::string kLibraryMissing =
    "libtolvex.so is missing from {folder} or cannot be loaded: {loader}";

// Each row's name becomes part of the test name, so it must be unique and hold only letters,
// digits or underscores. The last row checks that only the low 16 bits of the result count:
// 0x10062 is cut to 0x0062, which is 98, and so gives the same log and advice as NoAdapter.
INSTANTIATE_TEST_SUITE_P(
    Codes, OpeningFailureTest,
    testing::Values(
        OpeningFailure{"Missing", Library::kNone, 0,
                       "Cannot load USB dll [Error: %u]" + kOpeningMessage +
                           "81 - USB.DLL not found or cannot to load] ! \n ",
                       kLibraryMissing, "libtolvex.so: cannot open shared object file"},
        OpeningFailure{"NotALibrary", Library::kNotALibrary, 0,
                       "Cannot load USB dll [Error: %u]" + kOpeningMessage +
                           "81 - USB.DLL not found or cannot to load] ! \n ",
                       kLibraryMissing, "libtolvex.so: "},
        OpeningFailure{"LackingExport", Library::kLackingExport, 0,
                       kOpeningMessage + "82 - USB.DLL is bad] ! \n ", kLibraryMissing,
                       "undefined symbol: GetUSBOpened"},
        OpeningFailure{"NoAdapter", Library::kFake, 98,
                       kOpeningMessage + "98 - USB adapter is not connected] ! \n ", kNoAdapter},
        OpeningFailure{"AdapterNotOpenable", Library::kFake, 91,
                       kOpeningMessage + "91 - USB port not found or cannot to open] ! \n ",
                       "The adapter cannot be opened: no permission; see README › Adapter access."},
        OpeningFailure{"NoReaderSignal", Library::kFake, 5, kOpeningMessage + "5] ! \n ",
                       "The adapter's reader could not be started (error 5)."},
        OpeningFailure{"NoReaderThread", Library::kFake, 4, kOpeningMessage + "4] ! \n ",
                       "The adapter's reader could not be started (error 4)."},
        OpeningFailure{"ResultTakenAs16Bits", Library::kFake, 0x10062,
                       kOpeningMessage + "98 - USB adapter is not connected] ! \n ", kNoAdapter}),
    [](const testing::TestParamInfo<OpeningFailure>& test) { return test.param.name; });

TEST(OpeningFailureAdviceTest, NamesTheFirstAdapterNodeTheUserMayNotOpen) {
  const std::vector<platform::HidrawNode> nodes{
      {"/dev/hidraw0", 0x046D, 0xC31C, false},  // a keyboard, not an adapter
      {"/dev/hidraw1", 0x04B4, 0x5500, true},   // an adapter that opens
      {"/dev/hidraw2", 0x0A6D, 0x0005, false},
      {"/dev/hidraw3", 0x04B4, 0x5500, false},
  };
  // hidraw0 may not be opened but has other identifiers, and hidraw1 matches but opens. hidraw2
  // and hidraw3 both qualify, and the earlier in the list is named.
  EXPECT_EQ(OpeningFailureAdvice(kLinkPortNotFound, "/opt/orvane/", "", nodes),
            "The adapter /dev/hidraw2 cannot be opened: no permission; see README › Adapter "
            "access.");
  EXPECT_EQ(OpeningFailureAdvice(kLinkLibraryMissing, "/opt/orvane/", "no such file", {}),
            "libtolvex.so is missing from /opt/orvane or cannot be loaded: no such file.");
  // A successful opening gives no advice, even though the list holds adapters that cannot be
  // opened.
  EXPECT_EQ(OpeningFailureAdvice(kLinkOpened, "/opt/orvane/", "", nodes), "");
}

class TransportBindingTest : public LinkTest {
 protected:
  void SetUp() override {
    // The base class has to run first, as it creates the program folder the link is placed in.
    LinkTest::SetUp();
    InstallLibrary(FAKE_TOLVEX);
  }
  SerialPortParameter port_;
};

TEST_F(TransportBindingTest, OpeningPassesTheDebugSwitchTwiceAndTheTraceFile) {
  // The library is not unloaded between the passes, so the second one shows that the debug setting
  // is read at every opening: 1 and 1 first, then 0 and 0. The trace file path is passed in both.
  for (const bool debugMode : {true, false}) {
    Settings().DebugMode = debugMode;
    ASSERT_TRUE(link_.Binding().OpenUsbLink());
    EXPECT_EQ(link_.Binding().UsbLinkOpen(), 1);
    const FakeTolvexState* fake = Fake();
    EXPECT_EQ(fake->initDebugSwitch, debugMode ? 1 : 0);
    EXPECT_EQ(fake->initDebugLevel, debugMode ? 1 : 0);
    EXPECT_EQ(std::string(fake->initTraceFilePath), DataFolder() + "debugusb.log");
  }
}

TEST_F(TransportBindingTest, SecondOpeningKeepsTheLoadedLibrary) {
  ASSERT_TRUE(link_.Binding().OpenUsbLink());
  // The library now answers that it is not open while it stays loaded. UsbLinkOpen must follow
  // that answer and not remember the earlier success.
  Fake()->opened = 0;
  EXPECT_EQ(link_.Binding().UsbGetOpened(), 0);
  EXPECT_EQ(link_.Binding().UsbLinkOpen(), 0);
  ASSERT_TRUE(link_.Binding().OpenUsbLink());
  EXPECT_EQ(Fake()->initCalls, 2);  // the state of the first load is still there
  EXPECT_EQ(link_.Binding().UsbLinkOpen(), 1);
  link_.Binding().CloseUsbLink(port_);
  // One close releases it completely, so the library was loaded only once.
  EXPECT_FALSE(LibraryLoaded());
  // Debug output is on here, so the empty log shows that successful openings and a close write
  // nothing.
  EXPECT_EQ(DebugLog(), "");
}

TEST_F(TransportBindingTest, EndingTheLinkClosesFinallyAndUnbinds) {
  for (const bool throughCloseUsbLink : {true, false}) {
    ASSERT_TRUE(link_.Binding().OpenUsbLink());
    // Keeps the fake's counters readable after the binding has let go. It is released at the end
    // of each pass, so the next opening loads a fresh copy and closeCalls is 1 both times.
    const LibraryReference kept(LibraryPath());
    // A real descriptor, so that fcntl can tell afterwards whether it was closed.
    const int handle = open("/dev/null", O_RDONLY);
    port_.handles[1] = handle;
    if (throughCloseUsbLink) {
      link_.Binding().CloseUsbLink(port_);
      EXPECT_EQ(port_.handles[1], -1);
      EXPECT_EQ(fcntl(handle, F_GETFD), -1);
    } else {
      // This way of ending the link is not given the port, so the test closes the descriptor
      // itself.
      link_.Binding().UnloadUsbLibrary();
      close(handle);
      port_.handles[1] = -1;
    }
    EXPECT_EQ(kept.Fake()->closeCalls, 1);
    EXPECT_EQ(kept.Fake()->lastCloseMode, 0);
    EXPECT_EQ(link_.Binding().UsbLinkOpen(), 0);
    EXPECT_TRUE(NothingBound(link_.Binding()));
  }
}

}  // namespace
