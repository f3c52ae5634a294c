// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <streambuf>
#include <string>

// The stream buffer of orvane-archive's standard output: each line reaches the file descriptor
// as soon as it is complete, so a journal or a pipe shows it as it happens, and long text goes
// in large writes. A write that fails makes the stream bad and drops what is left.
class LineOutputBuffer : public std::streambuf {
 public:
  explicit LineOutputBuffer(int fd) : fd_(fd) {}
  LineOutputBuffer(const LineOutputBuffer&) = delete;
  LineOutputBuffer& operator=(const LineOutputBuffer&) = delete;
  ~LineOutputBuffer() override;  // writes what is left of a last line

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  // Writes the pending text up to its last line end (all of it when whole), false when the
  // descriptor refuses it.
  bool WriteLines(bool whole);

  int fd_;
  std::string pending_;
  bool failed_ = false;
};
