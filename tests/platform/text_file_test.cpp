#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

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
