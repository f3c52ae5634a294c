#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  file_ = StreamOf(OpenRegularFile(path, O_RDONLY), "rb");
  return file_ != nullptr;
}

bool TextLineReader::OpenText(const std::string& text) {
  Close();
  // A stream over no bytes is refused by some C libraries; an empty text has no lines anyway.
  if (text.empty()) return true;
  file_ = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  return file_ != nullptr;
}

// The reader is used by one thread at a time, so the stream's own locking per character is
// skipped.
int TextLineReader::NextChar() {
  int c = getc_unlocked(file_);
  if (c == '\r') {
    const int next = getc_unlocked(file_);
    if (next == '\n') return '\n';
    if (next != EOF) std::ungetc(next, file_);
  }
  return c;
}

int TextLineReader::ReadLine(char* buffer, int size) {
  if (file_ == nullptr || size <= 0) return 0;
  int count = 0;
  while (count < size - 1) {
    const int c = NextChar();
    if (c == EOF) break;
    buffer[count++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[count] = '\0';
  return count;
}

bool TextLineReader::AtEnd() {
  if (file_ == nullptr) return true;
  const int c = std::getc(file_);
  if (c == EOF) return true;
  std::ungetc(c, file_);
  return false;
}

void TextLineReader::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace platform
