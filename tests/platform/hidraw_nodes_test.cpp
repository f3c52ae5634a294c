// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/hidraw_nodes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A sysfs class folder and a device folder as the kernel makes them, in a temporary folder.
class HidrawNodesTest : public testing::Test {
 protected:
  void TearDown() override { fs::remove_all(root_); }

  // Writes the uevent text a node is identified by. Leaving out the device file produces a node
  // that is listed but cannot be opened.
  void AddNode(const std::string& name, const std::string& uevent, bool deviceFileExists) {
    fs::create_directories(root_ + "/sys/" + name + "/device");
    std::ofstream(root_ + "/sys/" + name + "/device/uevent") << uevent;
    fs::create_directories(root_ + "/dev");
    if (deviceFileExists) std::ofstream(root_ + "/dev/" + name) << "";
  }

  // The process id keeps parallel runs apart; tests within one process share the path, which
  // TearDown clears after each.
  const std::string root_ = testing::TempDir() + "hidraw" + std::to_string(getpid());
};

TEST_F(HidrawNodesTest, ListsEachNodeWithItsIdentifiersInNumberOrder) {
  // Added out of order on purpose: sorted as text, hidraw10 would come before hidraw2. The second
  // and third fields of HID_ID are the vendor and product in hexadecimal, so this one gives 0x0A6D
  // and 0x0005.
  AddNode("hidraw10", "DRIVER=hid-generic\nHID_ID=0003:00000A6D:00000005\nHID_NAME=x\n", true);
  AddNode("hidraw2", "HID_ID=0003:000004B4:00005500\n", false);
  AddNode("hidraw0", "HID_ID=0003:0000046D:0000C31C\n", true);
  // Has no HID_ID line and is therefore left out, which makes three nodes of four.
  AddNode("hidraw3", "HID_NAME=no identifiers\n", true);

  const std::vector<platform::HidrawNode> nodes =
      platform::ListHidrawNodes(root_ + "/sys", root_ + "/dev");
  // Stops the test on a wrong count, as the indexing below would otherwise run past the end.
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].devicePath, root_ + "/dev/hidraw0");
  EXPECT_EQ(nodes[0].vendorId, 0x046D);
  EXPECT_TRUE(nodes[0].openable);
  EXPECT_EQ(nodes[1].devicePath, root_ + "/dev/hidraw2");
  EXPECT_EQ(nodes[1].vendorId, 0x04B4);
  EXPECT_EQ(nodes[1].productId, 0x5500);
  EXPECT_FALSE(nodes[1].openable);
  EXPECT_EQ(nodes[2].devicePath, root_ + "/dev/hidraw10");
  EXPECT_EQ(nodes[2].productId, 0x0005);
}

TEST_F(HidrawNodesTest, NoClassFolderListsNothing) {
  EXPECT_TRUE(platform::ListHidrawNodes(root_ + "/absent", root_ + "/dev").empty());
}

}  // namespace
