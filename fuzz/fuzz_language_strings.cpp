// SPDX-License-Identifier: GPL-3.0-or-later
// Writes each input as the language file of a private program folder and loads it. Every entry
// must stay a zero-terminated text of at most 100 characters; the result is 0 or 2 (the file
// exists); a failed load leaves every default text; a text read from the file must come from the
// file, under its key, and the keys up to the last entry read must appear in order.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_folder.h"
#include "shell/language_strings.h"
#include "shell/process_settings.h"

namespace {

std::string languageFile;
std::string keys[LanguageStringCount];          // "String000=" ..
std::string defaultTexts[LanguageStringCount];  // "Text 000" ..

bool Contains(const uint8_t* data, size_t size, const char* part, size_t length) {
  return memmem(data, size, part, length) != nullptr;
}

std::string Numbered(const char* format, int number) {
  char text[16];
  std::snprintf(text, sizeof text, format, number);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Settings().ProgramFolder = MakeScratchFolder("fuzz_language_strings");
  languageFile = Settings().ProgramFolder + "lang_00.ini";
  for (int number = 0; number < LanguageStringCount; ++number) {
    keys[number] = Numbered("String%03d=", number);
    defaultTexts[number] = Numbered("Text %03d", number);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Allocated once; each call gives every entry its default text again.
  FUZZ_CHECK(AllocLanguageStrings() == 0);
  WriteScratchFile(languageFile, data, size);

  const int result = LoadLanguageStrings(0);
  FUZZ_CHECK(result == 0 || result == 2);
  if (result == 0) FUZZ_CHECK(Contains(data, size, "[ViewHistory]", 13));

  int lastRead = -1;
  for (int number = 0; number < LanguageStringCount; ++number) {
    const char* text = LanguageString(number);
    FUZZ_CHECK(text != nullptr);
    FUZZ_CHECK(std::memchr(text, '\0', LanguageStringSize) != nullptr);
    if (defaultTexts[number] != text) lastRead = number;
  }
  if (lastRead >= 0) FUZZ_CHECK(result == 0);
  // Entries are read in order without gaps, each from a line "StringNNN=", one skipped character
  // and the text: every key up to the last entry read appears in order, and each text comes from
  // the file, normally right behind its key.
  const uint8_t* const end = data + size;
  const uint8_t* at = data;
  for (int number = 0; number <= lastRead; ++number) {
    const std::string& key = keys[number];
    const void* found = memmem(at, static_cast<size_t>(end - at), key.data(), key.size());
    FUZZ_CHECK(found != nullptr);
    at = static_cast<const uint8_t*>(found) + key.size();
    const char* text = LanguageString(number);
    // The text may end in the line end, which a CR LF file holds as two characters.
    size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n') --length;
    const bool behindKey =
        static_cast<size_t>(end - at) > length && std::memcmp(at + 1, text, length) == 0;
    FUZZ_CHECK(behindKey || Contains(data, size, text, length));
  }
  return 0;
}
