// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/file_faults.h"

namespace {

// Exercises reading and writing of text files on real files in the test's temporary folder, then
// compares raw bytes or the lines read. Names carry the process id, so test processes running at
// once do not share files. Contents are checked through ReadBytes, which opens the file in binary
// and so shows the CR LF pairs as they are stored. Failures are provoked with file size limits,
// FIFOs, devices and folders, and errno is part of what is checked.
std::string TempPath(const char* name) {
  return std::string(testing::TempDir()) + name + std::to_string(getpid());
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(TextFile, AppendWritesCrLfAndKeepsEarlierText) {
  const std::string path = TempPath("append");
  // Appending keeps what is there, so a file left by an earlier run with the same process id would
  // spoil the comparison.
  std::remove(path.c_str());
  ASSERT_TRUE(platform::AppendText(path, "\none"));
  ASSERT_TRUE(platform::AppendText(path, "two\n\r"));
  // Each LF becomes CR LF, while a CR that stands alone stays as it is: "two\n\r" is stored as
  // "two\r\n\r".
  EXPECT_EQ(ReadBytes(path), "\r\nonetwo\r\n\r");
  std::remove(path.c_str());
}

TEST(TextFile, AppendToUnwritablePlaceFails) {
  EXPECT_FALSE(platform::AppendText("/nonexistent-folder/x.log", "text"));
}

TEST(TextFile, WriterReportsFailedWrites) {
  const std::string path = TempPath("limited");
  platform::TextFileWriter writer;
  ASSERT_TRUE(writer.Create(path));
  {
    // The 70000 characters cannot fit in 1000 bytes. The test asks Close for the verdict, since
    // buffered text may reach the disk only then. The block ends the limit before the clean-up.
    file_faults::FileSizeLimit limit(1000);
    writer.Write(std::string(70000, 'x').c_str());
    EXPECT_FALSE(writer.Close());
  }
  std::remove(path.c_str());
}

// A FIFO or a device could block an opening for good or never end; a link to a regular file is
// as good as the file.
TEST(TextFile, OnlyRegularFilesAreOpened) {
  const std::string regular = TempPath("regular");
  std::ofstream(regular) << "text\n";
  const std::string link = TempPath("link");
  // symlink fails with EEXIST if the name is taken, so a leftover link has to go first.
  std::remove(link.c_str());
  ASSERT_EQ(symlink(regular.c_str(), link.c_str()), 0);
  const std::string folder = testing::TempDir();
  file_faults::GuardedFifo fifo(TempPath("fifo"));
  struct Case {
    std::string path;
    int error;  // 0: opens
  };
  for (const Case& c : {Case{link, 0}, Case{fifo.Path(), EINVAL}, Case{"/dev/null", EINVAL},
                        Case{folder, EISDIR}}) {
    SCOPED_TRACE(c.path);
    platform::TextLineReader reader;
    // Cleared before each opening because the value is compared on success too, where it must
    // still be 0.
    errno = 0;
    EXPECT_EQ(reader.Open(c.path), c.error == 0);
    EXPECT_EQ(errno, c.error);
    platform::TextFileWriter writer;
    errno = 0;
    EXPECT_EQ(writer.Create(c.path), c.error == 0);
    EXPECT_EQ(errno, c.error);
  }
  EXPECT_EQ(ReadBytes(regular), "");  // the writer through the link truncated it
  std::remove(link.c_str());
  std::remove(regular.c_str());
}

TEST(TextFile, NewFileIsMadeNewAndWrittenWithCrLf) {
  const std::string path = TempPath("new");
  std::remove(path.c_str());
  platform::NewTextFile file;
  ASSERT_TRUE(file.Create(path));
  EXPECT_TRUE(file.Empty());
  ASSERT_TRUE(file.Append("a\nb"));
  // The pieces join without a break of their own: "a\nb" and "c\n" give "a\r\nbc\r\n".
  ASSERT_TRUE(file.Append("c\n"));
  EXPECT_FALSE(file.Empty());
  EXPECT_EQ(ReadBytes(path), "a\r\nbc\r\n");

  // An existing file is never taken over, not even by a second writer of this process.
  platform::NewTextFile second;
  errno = 0;
  EXPECT_FALSE(second.Create(path));
  EXPECT_EQ(errno, EEXIST);
  // After a failed Create the object has no file, so Append must refuse and leave the first
  // writer's file untouched.
  EXPECT_FALSE(second.Append("x"));
  file.Close();
  EXPECT_EQ(ReadBytes(path), "a\r\nbc\r\n");

  // The same object can be used again after its failed Create.
  ASSERT_TRUE(second.Create(TempPath("new-removed")));
  second.Remove();
  EXPECT_NE(access(TempPath("new-removed").c_str(), F_OK), 0);
  std::remove(path.c_str());
}

TEST(TextFile, NewFileReportsATextNotWrittenWhole) {
  const std::string path = TempPath("new-limited");
  std::remove(path.c_str());
  platform::NewTextFile file;
  ASSERT_TRUE(file.Create(path));
  {
    // Six characters against a limit of four bytes: a text written only in part has to count as a
    // failure.
    file_faults::FileSizeLimit limit(4);
    EXPECT_FALSE(file.Append("123456"));
  }
  std::remove(path.c_str());
}

TEST(TextFile, ReaderTakesCrLfAndLfAlikeAndSplitsLongLines) {
  const std::string path = TempPath("lines");
  {
    std::ofstream out(path, std::ios::binary);
    out << "ab\r\ncd\nefghij\rk";
  }
  platform::TextLineReader reader;
  ASSERT_TRUE(reader.Open(path));
  // Room for four characters and the closing NUL, so "efghij\rk" comes back as "efgh" and "ij\rk".
  // A piece without "\n" is either a split line or the file's unterminated last one.
  char buffer[5];
  std::vector<std::string> parts;
  while (reader.ReadLine(buffer, sizeof buffer)) parts.emplace_back(buffer);
  EXPECT_EQ(parts, (std::vector<std::string>{"ab\n", "cd\n", "efgh", "ij\rk"}));
  EXPECT_TRUE(reader.AtEnd());
  std::remove(path.c_str());
}

// A file is read a block at a time: a CR LF, or a CR alone, that falls where one read ends and
// the next begins reads as it does anywhere else.
TEST(TextFile, ReaderKeepsLineEndsWhereItsReadsMeet) {
  const std::string path = TempPath("straddle");
  platform::TextLineReader reader;
  // Longer than the longest line written here, so lines are not split and only the line ends are
  // under test.
  std::vector<char> buffer(70000);
  // The range runs across 65536. With 65535 characters before it, the CR is the last byte of the
  // first 64 KiB and its LF the first byte after.
  for (size_t before = 65532; before <= 65538; ++before) {
    for (const std::string end : {"\r\n", "\r"}) {
      const std::string first(before, 'a');
      {
        std::ofstream out(path, std::ios::binary);
        out << first << end << "b\rc\nd";
      }
      ASSERT_TRUE(reader.Open(path));
      std::vector<std::string> lines;
      while (reader.ReadLine(buffer.data(), static_cast<int>(buffer.size())))
        lines.emplace_back(buffer.data());
      // A lone CR ends no line, so the long run of letters and "b\rc" then come back as one line.
      const std::vector<std::string> expected =
          end == "\r" ? std::vector<std::string>{first + "\rb\rc\n", "d"}
                      : std::vector<std::string>{first + "\n", "b\rc\n", "d"};
      EXPECT_EQ(lines, expected) << before << " characters before the line end";
    }
  }
  reader.Close();
  std::remove(path.c_str());
}

}  // namespace
