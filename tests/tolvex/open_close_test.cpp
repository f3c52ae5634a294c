// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and closing the simulated library: the scan, the selection, the state table and the
// trace writer, seen through the exports as orvane sees them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/tolvex/tolvex_library.h"
#include "tolvex/library_state.h"

namespace tolvex_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using tolvex::SimDevice;

using OpenCloseTest = SimTest;

// Opens and closes the library against a scripted list of simulated devices and checks return
// codes, trace text and handle counts. The devices are set on the scenario before Init, because
// Init does the scan, the selection and the serial configuration in one call. An opened device
// accounts for two handles, and the counters show when they are taken and given back. The later
// tests vary the trace arguments of USB_COM_Init and look at the file that results.
TEST_F(OpenCloseTest, OpensTheAdapterConfiguresItsSerialLineAndTracesEachStep) {
  ASSERT_EQ(Init(), TOLVEX_OK);
  EXPECT_EQ(library.GetUSBOpened(), 1);
  // This line can arrive after Init has returned, so the test waits for it before comparing the
  // whole trace.
  ASSERT_TRUE(WaitUntil([&] { return Trace().find("CommProc started") != std::string::npos; }));

  // Cancel1 entries are filtered out so that the rest can be compared as one text. Index 0 finds
  // the adapter and index 1 finds nothing: error 259 is the Windows code for no more items and
  // marks the normal end of the scan.
  EXPECT_EQ(Without(Trace(), "Cancel1"),
            "\nUSB initialize - DLL... "
            "\nUSB debug parameters - D:1,DL:1,F:" +
                tracePath +
                " "
                "\n USB adapter searching ... \n"
                "\n Internal FindKnownDevice = 0"
                "\nOpen Hid Device"
                "\n\rSet serial HID parameters (HidD_SetFeature) "
                "\n Internal FindKnownDevice = 1"
                "\nError on EnumInterface: error 259"
                "\nUSB HID devices:"
                "\n 1. - VendorID: 1204 ... OK"
                "\nUSB: CommProc started ");
  // The file is read raw here to see its line ends: what Trace returns with a bare newline is
  // stored as carriage return and newline.
  EXPECT_THAT(ReadFile(tracePath), HasSubstr("\r\nUSB initialize - DLL... \r\nUSB debug"));
  // Bytes 1 and 2 are the baud rate, low byte first: 0x2580 is 9600.
  EXPECT_EQ(scenario.WrittenFeatureReports(0),
            (std::vector<Bytes>{{0x00, 0x80, 0x25, 0x00, 0x00, 0x03}}));
}

// The scan ends at index 0, and the listing has its heading but no row. Asking for a packet
// without an opened adapter is allowed and gives 0.
TEST_F(OpenCloseTest, NoHidDeviceAtAllGives98) {
  scenario.SetDevices({});
  EXPECT_EQ(Init(), TOLVEX_NO_ADAPTER);
  EXPECT_EQ(library.GetUSBOpened(), 0);
  EXPECT_THAT(Trace(),
              HasSubstr("\n Internal FindKnownDevice = 0\nError on EnumInterface: error 259"
                        "\nUSB HID devices:"));
  EXPECT_THAT(Trace(), Not(HasSubstr("VendorID")));
  EXPECT_THAT(Trace(), Not(HasSubstr("CommProc")));
  EXPECT_EQ(library.Get_USB_Packet(buffer.data()), 0);
}

// Indexes 0 to 7 are the eight devices; index 8 is the extra try that ends the scan. Vendor 0x1234
// is traced as 4660.
TEST_F(OpenCloseTest, EightInterfacesAreListedAndTriedOnceMore) {
  scenario.SetDevices(std::vector<SimDevice>(8, SimDevice{0x1234, 0x0001}));
  EXPECT_EQ(Init(), TOLVEX_NO_ADAPTER);
  std::string trace = Trace();
  EXPECT_THAT(trace,
              HasSubstr("\n Internal FindKnownDevice = 7\nOpen Hid Device"
                        "\n Internal FindKnownDevice = 8\nError on EnumInterface: error 259"));
  EXPECT_THAT(trace, HasSubstr("\n 8. - VendorID: 4660"));
  EXPECT_THAT(trace, Not(HasSubstr(" 9. - ")));
  // Two handles for each of the eight devices. Init has failed here and still holds them, so a
  // caller must close the library after a failed Init too.
  EXPECT_EQ(scenario.Counters().openHandles, 16);  // every device stays open until the close
  library.USB_COM_Close(0);
  EXPECT_EQ(scenario.Counters().openHandles, 0);
}

struct SelectionCase {
  const char* name;
  std::vector<SimDevice> devices;
  int32_t result;
  int selected;  // the device that gets the traffic, -1 for none
  std::string listing;
};

void PrintTo(const SelectionCase& c, std::ostream* out) { *out << c.name; }

class SelectionTest : public SimTest, public ::testing::WithParamInterface<SelectionCase> {};

// Traffic is checked on each listed device, not just the selected one, so a byte sent to the wrong
// adapter shows up. A selected value of -1 expects no report anywhere.
TEST_P(SelectionTest, SelectsTheFirstDeviceOfAKnownPair) {
  const SelectionCase& c = GetParam();
  scenario.SetDevices(c.devices);
  ASSERT_EQ(Init(), c.result);
  EXPECT_EQ(library.GetUSBOpened(), c.result == TOLVEX_OK ? 1 : 0);
  EXPECT_EQ(Listing(), c.listing);

  Send({0x55});
  for (int device = 0; device < static_cast<int>(c.devices.size()); ++device) {
    EXPECT_EQ(scenario.WrittenReports(device).size(), device == c.selected ? 1u : 0u)
        << "device " << device;
  }
}

const SimDevice kSecondKind{0x04B4, 0x5500};
const SimDevice kFirstKind{0x0A6D, 0x0005};

// The two flags after the ids say whether the device opens and whether it accepts the feature
// report. An adapter that cannot be opened gives TOLVEX_ADAPTER_NOT_OPENED only if no other
// adapter is selected; with a usable one further down the list Init succeeds. The refused feature
// report does not prevent selection.
INSTANTIATE_TEST_SUITE_P(
    Devices, SelectionTest,
    ::testing::Values(SelectionCase{"TwoAdaptersFirstListedWins",
                                    {kFirstKind, kSecondKind},
                                    TOLVEX_OK,
                                    0,
                                    std::string("\nUSB HID devices:\n 1. - VendorID: 2669 ... OK") +
                                        tolvex::kFirstKindNote},
                      SelectionCase{
                          "UnknownProductIsPassedOver",
                          {{0x04B4, 0x5501}, kSecondKind},
                          TOLVEX_OK,
                          1,
                          "\nUSB HID devices:\n 1. - VendorID: 1204\n 2. - VendorID: 1204 ... OK"},
                      SelectionCase{"OnlyAnUnknownProduct",
                                    {{0x04B4, 0x5501}},
                                    TOLVEX_NO_ADAPTER,
                                    -1,
                                    "\nUSB HID devices:\n 1. - VendorID: 1204"},
                      SelectionCase{"UnopenableDeviceReadsAsVendorZero",
                                    {{0x04B4, 0x5500, false, true}, {0x1234, 0x0001}, kSecondKind},
                                    TOLVEX_OK,
                                    2,
                                    "\nUSB HID devices:\n 1. - VendorID: 0\n 2. - VendorID: 4660"
                                    "\n 3. - VendorID: 1204 ... OK"},
                      SelectionCase{"OnlyAnUnopenableAdapterGives91",
                                    {{0x1234, 0x0001}, {0x0A6D, 0x0005, false, true}},
                                    TOLVEX_ADAPTER_NOT_OPENED,
                                    -1,
                                    "\nUSB HID devices:\n 1. - VendorID: 4660\n 2. - VendorID: 0"},
                      SelectionCase{"UnwritableFeatureReportStillSelected",
                                    {{0x04B4, 0x5500, true, false}},
                                    TOLVEX_OK,
                                    0,
                                    "\nUSB HID devices:\n 1. - VendorID: 1204 ... OK"}),
    [](const ::testing::TestParamInfo<SelectionCase>& test) { return test.param.name; });

// A refused write is traced and the scan goes on to index 1. The missing read error shows that
// reading the settings back still worked.
TEST_F(OpenCloseTest, UnwritableFeatureReportIsTracedAndReadBack) {
  scenario.SetDevices({{0x04B4, 0x5500, true, false}});
  ASSERT_EQ(Init(), TOLVEX_OK);
  EXPECT_THAT(Trace(), HasSubstr("\n\rSet serial HID parameters (HidD_SetFeature) "
                                 "\n\rHidD_SetFeature error ! \n Internal FindKnownDevice = 1"));
  EXPECT_THAT(Trace(), Not(HasSubstr("HidD_GetFeature error")));
}

// Selection succeeds without touching the serial settings, so neither the trace nor the device
// shows a feature report.
TEST_F(OpenCloseTest, FirstKindIsNotConfigured) {
  scenario.SetDevices({kFirstKind});
  ASSERT_EQ(Init(), TOLVEX_OK);
  EXPECT_THAT(Trace(), Not(HasSubstr("Set serial HID parameters")));
  EXPECT_TRUE(scenario.WrittenFeatureReports(0).empty());
}

TEST_F(OpenCloseTest, CloseTwiceReleasesEachDeviceOnce) {
  scenario.SetDevices({kSecondKind, {0x1234, 0x0001}, {0x1234, 0x0002, false, true}});
  ASSERT_EQ(Init(), TOLVEX_OK);
  // Two devices open with two handles each; the third cannot be opened and adds none.
  EXPECT_EQ(scenario.Counters().handlesOpened, 4);

  EXPECT_EQ(library.USB_COM_Close(0), 0);
  EXPECT_EQ(library.GetUSBOpened(), 0);
  // The second close has nothing left to release and still returns 0. The count of closed handles
  // below stays at 4, so no handle is released twice.
  EXPECT_EQ(library.USB_COM_Close(0), 0);
  tolvex::SimCounters counters = scenario.Counters();
  EXPECT_EQ(counters.handlesClosed, 4);
  EXPECT_EQ(counters.openHandles, 0);
}

TEST_F(OpenCloseTest, InitWhileOpenClosesTheOldOpeningBeforeItScans) {
  scenario.UseLoopback();
  ASSERT_EQ(Init(), TOLVEX_OK);
  ASSERT_EQ(Init(), TOLVEX_OK);
  tolvex::SimCounters counters = scenario.Counters();
  EXPECT_EQ(counters.listings, 2);
  // Zero handles at the moment of the second listing proves the order: the old opening is closed
  // first and then the scan starts. The two open handles checked next belong to the new opening
  // alone.
  EXPECT_EQ(counters.openHandlesAtLastListing, 0);
  EXPECT_EQ(counters.openHandles, 2);
  // Both starts are found in one trace, so the second Init adds to the file and does not replace
  // it.
  ASSERT_TRUE(WaitUntil([&] { return Occurrences(Trace(), "CommProc started") == 2; }));

  // The loopback returns what was sent, which shows that the second opening carries traffic both
  // ways.
  Send({0x10, 0x20, 0x30});
  EXPECT_EQ(Receive(3), (Bytes{0x10, 0x20, 0x30}));
}

// The argument is 1 here and 0 in the other tests; the outcome is the same.
TEST_F(OpenCloseTest, ClosedLibraryReportsTheLinkClosed) {
  ASSERT_EQ(Init(), TOLVEX_OK);
  EXPECT_EQ(library.USB_COM_Close(1), 0);
  EXPECT_EQ(library.GetUSBOpened(), 0);
  EXPECT_EQ(scenario.Counters().openHandles, 0);
}

// The library has not been opened at this point, and values other than 0 and 1, negative ones
// included, come back unchanged.
TEST_F(OpenCloseTest, SetUsbRequestReturnsItsArgument) {
  for (int32_t request : {1, 0, 7, -3}) EXPECT_EQ(library.SetUSBRequest(request), request);
}

// One pair of debug arguments, whether a trace file must appear, and the text that must stand
// before the path in it. The text is unused when nothing is traced.
struct TraceSwitchCase {
  int32_t debugSwitch;
  int32_t debugLevel;
  bool traced;
  const char* parameters;
};

void PrintTo(const TraceSwitchCase& c, std::ostream* out) {
  *out << "switch " << c.debugSwitch << ", level " << c.debugLevel;
}

class TraceSwitchTest : public SimTest, public ::testing::WithParamInterface<TraceSwitchCase> {};

TEST_P(TraceSwitchTest, OnlyTheDebugLevelSwitchesTheTrace) {
  const TraceSwitchCase& c = GetParam();
  ASSERT_EQ(library.USB_COM_Init(c.debugSwitch, c.debugLevel, tracePath.c_str()), TOLVEX_OK);
  EXPECT_EQ(std::filesystem::exists(tracePath), c.traced);
  if (c.traced) {
    EXPECT_THAT(Trace(), HasSubstr(std::string(c.parameters) + tracePath + " "));
  }
}

// Switch 1 with level 0 writes no file while switch 0 with level 1 does, so the level alone
// decides. 0x1FF is traced as 255 and 0x102 as 2.
INSTANTIATE_TEST_SUITE_P(
    Levels, TraceSwitchTest,
    ::testing::Values(TraceSwitchCase{1, 0, false, ""}, TraceSwitchCase{0, 0, false, ""},
                      TraceSwitchCase{0, 1, true, "\nUSB debug parameters - D:0,DL:1,F:"},
                      // only the low byte of each counts
                      TraceSwitchCase{0x1FF, 0x102, true,
                                      "\nUSB debug parameters - D:255,DL:2,F:"}),
    [](const ::testing::TestParamInfo<TraceSwitchCase>& test) {
      // The full values go into the name, for example Switch511Level258. A negative value would
      // put a minus sign there, which GoogleTest does not accept in a test name.
      return "Switch" + std::to_string(test.param.debugSwitch) + "Level" +
             std::to_string(test.param.debugLevel);
    });

TEST_F(OpenCloseTest, EmptyTracePathWritesNoTrace) {
  std::filesystem::path here = std::filesystem::current_path();
  // With the empty test folder as the working directory, a trace file created under a default or
  // relative name would be noticed.
  std::filesystem::current_path(folder);
  // These are EXPECT checks, not ASSERT, so that a failure still reaches the last line, which
  // restores the working directory for the whole process.
  EXPECT_EQ(library.USB_COM_Init(1, 1, ""), TOLVEX_OK);
  EXPECT_EQ(library.USB_COM_Init(1, 1, nullptr), TOLVEX_OK);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::current_path(here);
}

TEST_F(OpenCloseTest, TracePathIsCutTo299Characters) {
  std::filesystem::path directory = folder / std::string(100, 'd');
  std::filesystem::create_directories(directory);
  // The file name fills the path up to 310 characters, one of them the separator. Part of the
  // length sits in a directory because common file systems limit a single name to 255 characters.
  // The cut removes the last 11 characters of the file name, so the shortened path stays in the
  // same directory.
  std::string full = (directory / std::string(310 - directory.string().size() - 1, 'f')).string();
  ASSERT_EQ(full.size(), 310u);
  std::string cut = full.substr(0, 299);

  ASSERT_EQ(library.USB_COM_Init(1, 1, full.c_str()), TOLVEX_OK);
  ASSERT_TRUE(std::filesystem::exists(cut));
  // The trace is read from the cut path, and the path quoted inside it is the cut one as well.
  EXPECT_THAT(ReadTrace(cut), HasSubstr(",F:" + cut + " \n USB adapter searching"));
}

// The trace is removed once the library is open. The packet's line must then appear in a newly
// created file, and the absence of the opening text shows that it is not the old one.
TEST_F(OpenCloseTest, TraceFileMayBeDeletedWhileTheLibraryRuns) {
  ASSERT_TRUE(OpenWithFreshTrace());
  Send({1, 2, 3, 4, 5});
  EXPECT_THAT(Trace(), HasSubstr("\nUSB: Send_USB_Packet: WriteFile [0-5] ... Step:"));
  EXPECT_THAT(Trace(), Not(HasSubstr("USB initialize")));
}

}  // namespace
}  // namespace tolvex_test
