// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

namespace platform {

// Every text file orvane writes has CR LF line ends on disk: each "\n" written becomes "\r\n".
//
// TextFileWriter and TextLineReader open only regular files (or links to them): a FIFO or a
// device could block the caller for good or never end. Anything else fails to open, with errno
// EISDIR for a folder and EINVAL for any other kind.

// Appends text to a file, creating it when missing. False when it cannot be opened or written.
bool AppendText(const std::string& path, const char* text);

// A file written from scratch (an existing one is truncated). Close tells whether every write and
// the close itself succeeded, so a full disk is not reported as success.
class TextFileWriter {
 public:
  TextFileWriter() = default;
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;
  ~TextFileWriter();

  bool Create(const std::string& path);
  void Write(const char* text);
  bool Close();

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// A file that this writer makes new, so that it writes into no other file: Create fails (errno
// EEXIST) when the path exists already. Each Append reaches the system in one write with CR LF
// line ends, so a text appended at once is not split by the writer and stays on disk however the
// process ends.
class NewTextFile {
 public:
  NewTextFile() = default;
  NewTextFile(const NewTextFile&) = delete;
  NewTextFile& operator=(const NewTextFile&) = delete;
  ~NewTextFile();

  bool Create(const std::string& path);
  // False when the text could not be written whole; the file is then cut back to its size before.
  bool Append(const char* text);
  bool Empty() const { return empty_; }
  void Close();
  // Closes the file and removes it.
  void Remove();

 private:
  int descriptor_ = -1;
  std::string path_;
  bool empty_ = true;
  off_t size_ = 0;  // what the appends wrote whole
};

// Reads lines the way a text-mode fgets does: at most size - 1 characters per call, ending after
// a line feed; a CR LF pair reads as a single line feed, so CR LF and LF files read alike.
class TextLineReader {
 public:
  TextLineReader() = default;
  TextLineReader(const TextLineReader&) = delete;
  TextLineReader& operator=(const TextLineReader&) = delete;
  ~TextLineReader();

  bool Open(const std::string& path);
  // Reads the lines of a text already read; it must outlive the reading.
  bool OpenText(const std::string& text);
  // The number of characters read, 0 at the end of the file; buffer holds them zero-terminated
  // (a zero byte read stays in the count, so a line end after it is still seen).
  int ReadLine(char* buffer, int size);
  bool AtEnd();
  void Close();

 private:
  // Makes the next bytes of the file readable; false at its end or when it cannot be read.
  bool Refill();

  int descriptor_ = -1;
  std::unique_ptr<char[]> block_;  // the bytes of the file read last
  const char* next_ = nullptr;     // the next byte to be read
  const char* end_ = nullptr;      // the end of the bytes read
};

}  // namespace platform
