// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/line_output.h"

#include <unistd.h>

#include <cerrno>

namespace {

// Text kept back beyond this is written even without a line end.
constexpr size_t kMostPending = 1 << 16;

}  // namespace

// Writes an unfinished last line too. A failure at this point reaches nobody, so a caller that
// needs to know must flush the stream before.
LineOutputBuffer::~LineOutputBuffer() { WriteLines(true); }

bool LineOutputBuffer::WriteLines(bool whole) {
  if (failed_) return false;
  const size_t lastEnd = pending_.rfind('\n');
  // With "ab\ncd" pending, the last line end is at 2, so 3 characters go out and "cd" waits for
  // its own line end or a flush.
  const size_t length = whole || pending_.size() >= kMostPending
                            ? pending_.size()
                            : (lastEnd == std::string::npos ? 0 : lastEnd + 1);
  for (size_t written = 0; written < length;) {
    // The descriptor may take only part of the text, so the loop goes on from what was written; an
    // interruption by a signal is just tried again.
    const ssize_t n = write(fd_, pending_.data() + written, length - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      pending_.clear();
      return false;
    }
    written += static_cast<size_t>(n);
  }
  pending_.erase(0, length);
  return true;
}

// No put area is ever set, so single characters arrive here and join the same pending text as
// longer writes, which keeps their order.
LineOutputBuffer::int_type LineOutputBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
  }
  const char character = traits_type::to_char_type(c);
  return xsputn(&character, 1) == 1 ? c : traits_type::eof();
}

std::streamsize LineOutputBuffer::xsputn(const char* text, std::streamsize count) {
  if (failed_) return 0;
  pending_.append(text, static_cast<size_t>(count));
  return WriteLines(false) ? count : 0;
}

int LineOutputBuffer::sync() { return WriteLines(true) ? 0 : -1; }
