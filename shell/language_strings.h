// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The table of 500 numbered texts read at start-up from the language file lang_NN.ini in
// ProgramFolder. Each entry holds at most 100 characters; before the file is read, entry n holds
// "Text nnn".
constexpr int LanguageStringCount = 500;
constexpr int LanguageStringSize = 101;

// Allocates every entry and gives it its default text: 0, or 1 as soon as an allocation fails
// (the entries allocated so far stay allocated).
int AllocLanguageStrings();

// Reads language file number languageNumber (0..99) into the table: 0 when its "[ViewHistory]"
// section line was found, 1 when the file cannot be opened, 2 when it has no section line.
int LoadLanguageStrings(int languageNumber);

// Releases every allocated entry.
void FreeLanguageStrings();

// Entry number (0..499); null when it is not allocated or the number is out of range.
const char* LanguageString(int number);
