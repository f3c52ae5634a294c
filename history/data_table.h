// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// A small in-memory table with the operations the loader and the charts use: field definitions,
// create, empty, close, append in field order and field access by row and index. Integer fields hold signed 32-bit values, date-time (Timestamp) fields
// DateTime.
class DataTable {
 public:
  enum class FieldType { Integer, Timestamp };

  void ClearFieldDefs();
  void AddFieldDef(const std::string& name, FieldType type);
  int FieldCount() const;
  const std::string& FieldName(int index) const;
  FieldType FieldTypeOf(int index) const;

  void CreateDataSet();  // empty and open
  bool Active() const;   // open
  void EmptyDataSet();
  void Close();

  // Values in field order; integer fields are truncated to int32.
  void AppendRecord(std::initializer_list<double> values);
  int RecordCount() const;
  int ChangeCount() const;  // appends since the last merge
  void MergeChangeLog();

  double FieldAt(int row, int index) const;  // 0 outside the table

 private:
  struct FieldDef {
    std::string name;
    FieldType type;
  };
  std::vector<FieldDef> fields_;
  std::vector<double> values_;  // row-major, FieldCount() values per row
  bool active_ = false;
  int changes_ = 0;
};
