// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/data_table.h"

#include <gtest/gtest.h>

namespace {

// Takes a two-column table through its life: defined, opened, filled, its change log merged,
// emptied and closed. MakeTable adds both fields before CreateDataSet, which leaves the table
// active.
DataTable MakeTable() {
  DataTable table;
  table.AddFieldDef("DataID", DataTable::FieldType::Integer);
  table.AddFieldDef("DateTime", DataTable::FieldType::Timestamp);
  table.CreateDataSet();
  return table;
}

TEST(DataTable, AppendsInFieldOrderAndTruncatesIntegers) {
  DataTable table = MakeTable();
  EXPECT_TRUE(table.Active());
  table.AppendRecord({7.9, 41411.5});
  table.AppendRecord({-3.5, 41412.25});
  // 1e12 does not fit a 32-bit integer field; the stored value stops at 2147483647.
  table.AppendRecord({1e12, 0});
  ASSERT_EQ(table.RecordCount(), 3);
  EXPECT_EQ(table.FieldAt(0, 0), 7);
  EXPECT_EQ(table.FieldAt(0, 1), 41411.5);
  EXPECT_EQ(table.FieldAt(1, 0), -3);
  EXPECT_EQ(table.FieldAt(2, 0), 2147483647);
  EXPECT_EQ(table.ChangeCount(), 3);
  table.MergeChangeLog();
  EXPECT_EQ(table.ChangeCount(), 0);

  table.EmptyDataSet();
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_TRUE(table.Active());
  table.Close();
  EXPECT_FALSE(table.Active());
  // An append to a closed table is dropped and adds no row.
  table.AppendRecord({1, 2});
  EXPECT_EQ(table.RecordCount(), 0);
}

}  // namespace
