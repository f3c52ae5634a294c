#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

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
  std::remove(path.c_str());
  ASSERT_TRUE(platform::AppendText(path, "\none"));
  ASSERT_TRUE(platform::AppendText(path, "two\n\r"));
  EXPECT_EQ(ReadBytes(path), "\r\nonetwo\r\n\r");
  std::remove(path.c_str());
}

TEST(TextFile, AppendToUnwritablePlaceFails) {
  EXPECT_FALSE(platform::AppendText("/nonexistent-folder/x.log", "text"));
}

TEST(TextFile, WriterReportsFailedWrites) {
  platform::TextFileWriter writer;
  ASSERT_TRUE(writer.Create("/dev/full"));
  writer.Write(std::string(70000, 'x').c_str());
  EXPECT_FALSE(writer.Close());
}

TEST(TextFile, NewFileIsMadeNewAndWrittenWithCrLf) {
  const std::string path = TempPath("new");
  std::remove(path.c_str());
  platform::NewTextFile file;
  ASSERT_TRUE(file.Create(path));
  EXPECT_TRUE(file.Empty());
  ASSERT_TRUE(file.Append("a\nb"));
  ASSERT_TRUE(file.Append("c\n"));
  EXPECT_FALSE(file.Empty());
  EXPECT_EQ(ReadBytes(path), "a\r\nbc\r\n");

  // An existing file is never taken over, not even by a second writer of this process.
  platform::NewTextFile second;
  errno = 0;
  EXPECT_FALSE(second.Create(path));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(second.Append("x"));
  file.Close();
  EXPECT_EQ(ReadBytes(path), "a\r\nbc\r\n");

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
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 4;
  setrlimit(RLIMIT_FSIZE, &limited);
  EXPECT_FALSE(file.Append("123456"));
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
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
  char buffer[5];
  std::vector<std::string> parts;
  while (reader.ReadLine(buffer, sizeof buffer)) parts.emplace_back(buffer);
  EXPECT_EQ(parts, (std::vector<std::string> {"ab\n", "cd\n", "efgh", "ij\rk"}));
  EXPECT_TRUE(reader.AtEnd());
  std::remove(path.c_str());
}

}  // namespace
