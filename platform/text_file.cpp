// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

bool WriteWithCrLf(std::FILE* file, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\n' && std::fputc('\r', file) == EOF) return false;
    if (std::fputc(*c, file) == EOF) return false;
  }
  return true;
}

// Opens path without waiting (a FIFO without its other end would block the open), then keeps
// the descriptor only when it names a regular file; -1 otherwise, with errno telling why.
int OpenRegularFile(const std::string& path, int flags) {
  const int descriptor = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    if (errno == ENXIO) errno = EINVAL;  // a FIFO without reader, or a device without its unit
    return -1;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) return descriptor;
  const int reason = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
  ::close(descriptor);
  errno = reason;
  return -1;
}

// A stream over the descriptor, which it then owns; null (the descriptor closed) on failure.
std::FILE* StreamOf(int descriptor, const char* mode) {
  if (descriptor < 0) return nullptr;
  std::FILE* file = ::fdopen(descriptor, mode);
  if (file == nullptr) ::close(descriptor);
  return file;
}

}  // namespace

bool AppendText(const std::string& path, const char* text) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = WriteWithCrLf(file, text);
  return std::fclose(file) == 0 && written;
}

NewTextFile::~NewTextFile() { Close(); }

bool NewTextFile::Create(const std::string& path) {
  Close();
  descriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
  if (descriptor_ < 0) return false;
  path_ = path;
  empty_ = true;
  size_ = 0;
  return true;
}

bool NewTextFile::Append(const char* text) {
  if (descriptor_ < 0) return false;
  std::string bytes;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\n') bytes += '\r';
    bytes += *c;
  }
  for (size_t written = 0; written < bytes.size();) {
    const ssize_t count = ::write(descriptor_, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      // What did get written is cut off again, so the file never ends in part of a text.
      if (written > 0 && ::ftruncate(descriptor_, size_) != 0) size_ += static_cast<off_t>(written);
      empty_ = size_ == 0;
      return false;
    }
    written += static_cast<size_t>(count);
    empty_ = false;
  }
  size_ += static_cast<off_t>(bytes.size());
  return true;
}

void NewTextFile::Close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

void NewTextFile::Remove() {
  if (descriptor_ < 0) return;
  Close();
  ::unlink(path_.c_str());
}

TextFileWriter::~TextFileWriter() { Close(); }

bool TextFileWriter::Create(const std::string& path) {
  Close();
  failed_ = false;
  const int descriptor = OpenRegularFile(path, O_WRONLY | O_CREAT);
  if (descriptor >= 0 && ::ftruncate(descriptor, 0) != 0) {
    ::close(descriptor);
    return false;
  }
  file_ = StreamOf(descriptor, "wb");
  return file_ != nullptr;
}

void TextFileWriter::Write(const char* text) {
  if (file_ == nullptr || failed_) return;
  if (!WriteWithCrLf(file_, text)) failed_ = true;
}

bool TextFileWriter::Close() {
  if (file_ == nullptr) return false;
  const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return !failed_ && flushed && closed;
}

TextLineReader::~TextLineReader() { Close(); }

bool TextLineReader::Open(const std::string& path) {
  Close();
  descriptor_ = OpenRegularFile(path, O_RDONLY);
  return descriptor_ >= 0;
}

bool TextLineReader::OpenText(const std::string& text) {
  Close();
  next_ = text.data();
  end_ = next_ + text.size();
  return true;
}

bool TextLineReader::Refill() {
  if (next_ != end_) return true;
  if (descriptor_ < 0) return false;
  // Large enough that a history file takes a few reads, small enough to cost nothing to keep.
  constexpr size_t kBlockSize = 64 * 1024;
  if (!block_) block_ = std::make_unique<char[]>(kBlockSize);
  ssize_t count;
  do {
    count = ::read(descriptor_, block_.get(), kBlockSize);
  } while (count < 0 && errno == EINTR);
  if (count <= 0) return false;
  next_ = block_.get();
  end_ = next_ + count;
  return true;
}

// Copies each run of plain characters at once: a history file is read in one pass over its
// bytes, not a call per character.
int TextLineReader::ReadLine(char* buffer, int size) {
  if (size <= 0) return 0;
  int count = 0;
  while (count < size - 1 && Refill()) {
    const char* run = next_;
    const char* stop = next_ + std::min<ptrdiff_t>(end_ - next_, size - 1 - count);
    while (run != stop && *run != '\n' && *run != '\r') ++run;
    std::copy(next_, run, buffer + count);
    count += static_cast<int>(run - next_);
    next_ = run;
    if (run == stop) continue;
    const char end = *next_++;
    if (end == '\r' && !(Refill() && *next_ == '\n')) {
      buffer[count++] = '\r';  // a CR alone is a character of the line
      continue;
    }
    if (end == '\r') ++next_;
    buffer[count++] = '\n';
    break;
  }
  buffer[count] = '\0';
  return count;
}

bool TextLineReader::AtEnd() { return !Refill(); }

void TextLineReader::Close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  next_ = end_ = nullptr;
}

}  // namespace platform
