// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// What the window says of the archive, worked out free of any window.

// The archive the window would show (a file's path, or a server's URL) does not exist yet.
std::string NoArchiveYetText(const std::string& archive);

// What choosing a day in the Open Archive dialog loads.
extern const char* const kArchiveDayChoiceText;

// A database's error as one sentence: its first line, without the trailing words the Qt SQL
// driver adds to the database's own ("file is not a database Unable to fetch row" gives "file is
// not a database") and without a final full stop, so that the caller can end the sentence.
std::string ArchiveErrorReason(const std::string& error);
