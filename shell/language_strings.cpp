// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/language_strings.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/text_file.h"
#include "shell/process_settings.h"

namespace {

// The entries own their texts; an entry whose allocation failed stays empty.
std::array<std::unique_ptr<char[]>, LanguageStringCount> languageStrings;

std::unique_ptr<char[]>& Entry(int number) {
  return languageStrings[static_cast<std::size_t>(number)];
}

// A line is read at most 298 characters at a time; a longer one comes in parts.
constexpr int LineReadSize = 299;
constexpr int LineBufferSize = 300;
// The key (9 characters), "=", the skipped character and the 100 characters of a text.
constexpr int EntryLineLength = 111;

void SetDefaultText(int number) {
  if (char* entry = Entry(number).get()) {
    std::snprintf(entry, LanguageStringSize, "Text %03d", number);
  }
}

void SetText(int number, const char* text) {
  if (char* entry = Entry(number).get()) {
    std::snprintf(entry, LanguageStringSize, "%.100s", text);
  }
}

// Removes the line end the way the file format expects: a carriage return before the last
// character cuts the line there; otherwise the last character goes, whatever it is.
void RemoveLineEnd(char* line) {
  const std::size_t length = std::strlen(line);
  if (length >= 2 && line[length - 2] == '\r') {
    line[length - 2] = '\0';
  } else if (length >= 1) {
    line[length - 1] = '\0';
  }
}

bool FindSectionLine(platform::TextLineReader& reader) {
  char line[LineBufferSize];
  while (reader.ReadLine(line, LineReadSize)) {
    RemoveLineEnd(line);
    if (std::strcmp(line, "[ViewHistory]") == 0) return true;
  }
  return false;
}

// Entries follow the section line in order without gaps; the first line that is not the next
// expected key ends the reading, and the entries from there on keep their default texts.
void ReadEntries(platform::TextLineReader& reader) {
  for (int number = 0; number < LanguageStringCount; ++number) {
    // Cleared, so that the text of a line ending right after "=" reads as empty.
    char line[LineBufferSize] = {};
    if (!reader.ReadLine(line, LineReadSize)) {
      SetDefaultText(number);
      continue;
    }
    line[EntryLineLength] = '\0';
    char* equals = std::strchr(line, '=');
    if (equals == nullptr) return;
    char key[16];
    std::snprintf(key, sizeof key, "String%03d", number);
    if (std::string_view(line, static_cast<std::size_t>(equals - line)) != key) return;
    char* text = equals + 2;
    if (char* lastQuote = std::strrchr(text, '"')) *lastQuote = '\0';
    SetText(number, text);
  }
}

}  // namespace

int AllocLanguageStrings() {
  for (int number = 0; number < LanguageStringCount; ++number) {
    std::unique_ptr<char[]>& entry = Entry(number);
    if (entry == nullptr) {
      entry.reset(new (std::nothrow) char[LanguageStringSize]);
      if (entry == nullptr) return 1;
    }
    SetDefaultText(number);
  }
  return 0;
}

int LoadLanguageStrings(int languageNumber) {
  char fileName[32];
  std::snprintf(fileName, sizeof fileName, "lang_%02d.ini", languageNumber);
  platform::TextLineReader reader;
  if (!reader.Open(Settings().ProgramFolder + fileName)) return 1;
  if (!FindSectionLine(reader)) return 2;
  ReadEntries(reader);
  return 0;
}

void FreeLanguageStrings() {
  for (std::unique_ptr<char[]>& entry : languageStrings) entry.reset();
}

const char* LanguageString(int number) {
  if (number < 0 || number >= LanguageStringCount) return nullptr;
  return Entry(number).get();
}
