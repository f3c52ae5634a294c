#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Every text file orvane writes has CR LF line ends on disk: each "\n" written becomes "\r\n".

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

// Reads lines the way a text-mode fgets does: at most size - 1 characters per call, ending after
// a line feed; a CR LF pair reads as a single line feed, so CR LF and LF files read alike.
class TextLineReader {
 public:
  TextLineReader() = default;
  TextLineReader(const TextLineReader&) = delete;
  TextLineReader& operator=(const TextLineReader&) = delete;
  ~TextLineReader();

  bool Open(const std::string& path);
  // The number of characters read, 0 at the end of the file; buffer holds them zero-terminated
  // (a zero byte read stays in the count, so a line end after it is still seen).
  int ReadLine(char* buffer, int size);
  bool AtEnd();
  void Close();

 private:
  int NextChar();
  std::FILE* file_ = nullptr;
};

}  // namespace platform
