// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_test_support.h"

namespace {

using shell_test::MessageRecorder;

// Checks how an argument list becomes ProcessSettings, and how help and version requests are
// answered with text. Both tests are tables of inputs with the expected outcome, and a refused
// file name is observed through the recorded message box. The two strings lie on either side of
// the length limit: longest has exactly 255 characters, tooLong has 12 + 244 = 256.
const std::string longest(255, 'f');
const std::string tooLong = "/home/field/" + std::string(244, 'f');

struct CommandLineCase {
  std::vector<std::string> arguments;
  bool debugMode;
  bool noSample;
  std::string startFile;
  // Only the last file counts: a.phd followed by tooLong is refused and leaves StartFile empty,
  // while tooLong followed by b.phd gives b.phd and no message.
  bool refused;
};

TEST(CommandLine, OptionsAndTheLastFileInAnyOrder) {
  const CommandLineCase cases[] = {
      {{}, false, false, "", false},
      {{"-debug"}, true, false, "", false},
      {{"-nosample"}, false, true, "", false},
      {{"/h/a.phd", "-nosample"}, false, true, "/h/a.phd", false},
      {{"-nosample", "/h/a.phd"}, false, true, "/h/a.phd", false},
      {{"a.phd", "b.phd"}, false, false, "b.phd", false},
      {{"-Debug"}, false, false, "-Debug", false},
      {{"-NOSAMPLE"}, false, false, "-NOSAMPLE", false},
      {{"-debug "}, false, false, "-debug ", false},
      {{"-debug", "x.phd", "-nosample", "-debug"}, true, true, "x.phd", false},
      {{longest}, false, false, longest, false},
      {{tooLong}, false, false, "", true},
      {{"-debug", "a.phd", tooLong}, true, false, "", true},
      {{tooLong, "b.phd"}, false, false, "b.phd", false},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments).substr(0, 120));
    ProcessSettings settings;
    // Stale values show that ReadCommandLine resets every field: an empty argument list must still
    // turn both flags off and empty StartFile.
    settings.DebugMode = true;
    settings.NoSample = true;
    settings.StartFile = "left from before";
    // The recorder must be in place before the call, because the refusal is reported while the
    // arguments are read.
    MessageRecorder recorder;
    ReadCommandLine(c.arguments, settings);
    EXPECT_EQ(settings.DebugMode, c.debugMode);
    EXPECT_EQ(settings.NoSample, c.noSample);
    EXPECT_EQ(settings.StartFile, c.startFile);
    ASSERT_EQ(recorder.messages.size(), c.refused ? 1u : 0u);
    if (c.refused) {
      const shell_test::RecordedMessage& message = recorder.messages[0];
      EXPECT_NE(message.text.find("longer than 255 characters"), std::string::npos);
      EXPECT_NE(message.text.find("/home/field/fff"), std::string::npos);
      EXPECT_EQ(message.buttons, platform::MessageButtons::Ok);
    }
  }
}

TEST(CommandLine, HelpAndVersionAreAnsweredInsteadOfStarting) {
  const std::string help = CommandLineInformation({"--help"}, "9.8.7");
  EXPECT_TRUE(help.starts_with("usage: orvane [-debug] [-nosample] [history-file]\n")) << help;
  for (const char* part : {"-debug ", "-nosample ", "Exit codes: 0 done, 4 ", " 5 lang_00.ini"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(CommandLineInformation({"-debug", "--version", "a.phd"}, "9.8.7"), "orvane 9.8.7\n");
  // Near misses (one dash, a path in front, a capital letter) give an empty answer, just as no
  // arguments do.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{}, {"-help"}, {"./--help"}, {"--Version"}}) {
    EXPECT_EQ(CommandLineInformation(arguments, "9.8.7"), "") << testing::PrintToString(arguments);
  }
}

}  // namespace
