// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/language_strings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "shell_test_support.h"

namespace {

using shell_test::SettingsGuard;
using shell_test::TempFolder;

// Checks the life of the language string table: allocation with default texts, loading from a
// language file, and release. The fixture allocates before each test and frees afterwards, and
// DefaultText gives the text an untouched entry must hold, such as "Text 007" for 7. The file
// cases write one small file each, load it and compare the entire table, so an entry changed by
// mistake shows up as well as one not loaded.
std::string DefaultText(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "Text %03d", number);
  return text;
}

// Allocates the table for one test and releases it afterwards.
class LanguageTable : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(AllocLanguageStrings(), 0); }
  void TearDown() override { FreeLanguageStrings(); }

  SettingsGuard guard_;
};

TEST_F(LanguageTable, AllocationGivesEveryEntryItsDefaultText) {
  for (int number = 0; number < LanguageStringCount; ++number) {
    // Must stop the test on null, because comparing a null pointer with a std::string is
    // undefined.
    ASSERT_NE(LanguageString(number), nullptr);
    EXPECT_EQ(LanguageString(number), DefaultText(number));
  }
  EXPECT_EQ(LanguageString(-1), nullptr);
  EXPECT_EQ(LanguageString(LanguageStringCount), nullptr);
  // TearDown frees once more after this, so releasing a table that is already gone has to be
  // harmless.
  FreeLanguageStrings();
  EXPECT_EQ(LanguageString(0), nullptr);
}

struct LanguageFileCase {
  const char* name;
  std::optional<std::string> content;  // no file at all when empty
  // 0 when the section line was found, even if no text followed; 1 when there is no file for the
  // language number; 2 when the file has no matching section line.
  int result;
  std::map<int, std::string> texts;  // every other entry keeps its default text
  const char* fileName = "lang_00.ini";
  int languageNumber = 0;
};

const std::string x150(150, 'x');
// Fills exactly one read, so a section name placed after it starts the next part and is
// recognised.
const std::string x298(298, 'x');
// With the 11 characters of String000=" in front, the first read of 298 takes 287 of these. The
// other 63 begin the next part, which is no key, so String001 is not reached.
const std::string x350(350, 'x');

TEST_F(LanguageTable, FileCases) {
  // The last character of a line is dropped unseen, whether or not it is a line end.
  // "[ViewHistory]" at the end of the file thus loses its bracket and gives 2, while
  // "[ViewHistory]x" loses the x and gives 0.
  const LanguageFileCase cases[] = {
      {"no file", std::nullopt, 1, {}},
      {"only the section line", "[ViewHistory]\n", 0, {}},
      {"section line is the last line without line end", "String000=\"a\"\n[ViewHistory]", 2, {}},
      {"section line in other case", "[viewhistory]\nString000=\"a\"\n", 2, {}},
      {"space before the section line", " [ViewHistory]\nString000=\"a\"\n", 2, {}},
      {"space after the section line", "[ViewHistory] \nString000=\"a\"\n", 2, {}},
      {"empty file", "", 2, {}},
      {"lines before the section, CR LF line ends",
       "; comment\r\n[Other]\r\nString000=\"skip\"\r\n[ViewHistory]\r\nString000=\"Open\"\r\n"
       "String001=\"Save\"\r\n",
       0,
       {{0, "Open"}, {1, "Save"}}},
      {"carriage return before the line end",
       "[ViewHistory]\r\r\nString000=\"a\"\n",
       0,
       {{0, "a"}}},
      {"last character of an unended line is removed", "[ViewHistory]x", 0, {}},
      {"a long line is read in parts", x298 + "[ViewHistory]\nString000=\"a\"\n", 0, {{0, "a"}}},
      {"a gap ends the reading",
       "[ViewHistory]\nString000=\"a\"\nString002=\"c\"\n",
       0,
       {{0, "a"}}},
      {"spaces around = end the reading",
       "[ViewHistory]\nString000=\"a\"\nString001=\"b\"\nString002=\"c\"\nString003 = \"d\"\n"
       "String004=\"e\"\n",
       0,
       {{0, "a"}, {1, "b"}, {2, "c"}}},
      {"blank line ends the reading",
       "[ViewHistory]\nString000=\"a\"\n\nString001=\"b\"\n",
       0,
       {{0, "a"}}},
      {"comment line ends the reading",
       "[ViewHistory]\nString000=\"a\"\n; x\nString001=\"b\"\n",
       0,
       {{0, "a"}}},
      {"key in other case ends the reading", "[ViewHistory]\nstring000=\"a\"\n", 0, {}},
      {"short key ends the reading", "[ViewHistory]\nString00=\"a\"\n", 0, {}},
      {"unquoted text loses its first character and keeps the line end",
       "[ViewHistory]\nString000=Hello\nString001=Hello\r\n",
       0,
       {{0, "ello\n"}, {1, "ello\n"}}},
      {"inner double quotes stay",
       "[ViewHistory]\nString000=\"say \"hi\" now\" end\n",
       0,
       {{0, "say \"hi\" now"}}},
      {"empty quoted text", "[ViewHistory]\nString000=\"\"\n", 0, {{0, ""}}},
      {"only the skipped character", "[ViewHistory]\nString000=\"\n", 0, {{0, "\n"}}},
      {"nothing after = at the end of the file", "[ViewHistory]\nString000=", 0, {{0, ""}}},
      {"a text of 150 characters is cut to 100",
       "[ViewHistory]\nString000=\"" + x150 + "\"\n",
       0,
       {{0, x150.substr(0, 100)}}},
      {"the rest of a line over 298 characters ends the reading",
       "[ViewHistory]\nString000=\"" + x350 + "\"\nString001=\"b\"\n",
       0,
       {{0, x350.substr(0, 100)}}},
      {"file of another language number",
       "[ViewHistory]\nString000=\"sieben\"\n",
       0,
       {{0, "sieben"}},
       "lang_07.ini",
       7},
      {"only another language number exists",
       "[ViewHistory]\nString000=\"sieben\"\n",
       1,
       {},
       "lang_07.ini",
       0},
  };
  for (const LanguageFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder program("language");
    Settings().ProgramFolder = program.Path();
    // No content leaves the folder without a file (result 1); an empty string writes an empty file
    // (result 2).
    if (c.content) shell_test::WriteBytes(program.Path() + c.fileName, *c.content);
    // Allocating again on top of the fixture's table must bring back every default text, or
    // entries loaded by the previous case would show up in this one.
    ASSERT_EQ(AllocLanguageStrings(), 0);
    EXPECT_EQ(LoadLanguageStrings(c.languageNumber), c.result);
    for (int number = 0; number < LanguageStringCount; ++number) {
      const auto text = c.texts.find(number);
      ASSERT_EQ(LanguageString(number), text != c.texts.end() ? text->second : DefaultText(number))
          << "entry " << number;
    }
  }
}

TEST_F(LanguageTable, ProgramFolderFileFillsEveryEntry) {
  Settings().ProgramFolder = ORVANE_PROGRAM_DIR;
  ASSERT_EQ(LoadLanguageStrings(0), 0);
  EXPECT_STREQ(LanguageString(0), "Data Analyzer");
  // A gap or a misspelt key in the file ends the reading but still gives 0, so only a look at
  // every entry reveals it.
  for (int number = 0; number < LanguageStringCount; ++number) {
    EXPECT_NE(LanguageString(number), DefaultText(number)) << "entry " << number;
  }
}

}  // namespace
