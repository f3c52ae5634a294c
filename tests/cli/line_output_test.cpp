// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/line_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/history/test_support.h"

namespace {

using testing_support::ReadFile;

TEST(LineOutput, EachLineGoesOutWhenItEndsAndTheRestAtTheEnd) {
  testing_support::TempFolder folder;
  const std::string path = folder.File("out.txt");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  {
    LineOutputBuffer buffer(fd);
    std::ostream out(&buffer);
    out << "first line\nsecond";
    EXPECT_EQ(ReadFile(path), "first line\n");
    out << " half" << '\n';
    EXPECT_EQ(ReadFile(path), "first line\nsecond half\n");
    out << "no line end";
    // The 23 bytes are the two ended lines, 11 + 12; the 11 of this text are still held back.
    EXPECT_EQ(ReadFile(path).size(), 23u);
    // Text without line ends is not held back for ever.
    const std::string block(100000, 'x');
    out << block;
    EXPECT_EQ(ReadFile(path).size(), 23 + 11 + block.size());
    out << "last";
    EXPECT_TRUE(out.good());
  }
  // "last" has no line end, so it arrives only when the buffer is destroyed with the block above.
  EXPECT_EQ(ReadFile(path).substr(23 + 11 + 100000), "last");
  close(fd);
}

TEST(LineOutput, ARefusedWriteMakesTheStreamBad) {
  const int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  LineOutputBuffer buffer(full);
  std::ostream out(&buffer);
  out << "kept back";
  EXPECT_TRUE(out.good());
  out << " until the line ends\n";
  EXPECT_FALSE(out.good());
  // Without this reset the stream would refuse the next text itself, and the check would pass
  // without reaching the buffer.
  out.clear();
  out << "later text\n";
  EXPECT_FALSE(out.good());
  close(full);
}

}  // namespace
