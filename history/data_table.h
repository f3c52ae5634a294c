#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// A small in-memory table with the operations the loader and the charts use: field and index
// definitions, create, empty, close, append in field order, a cursor (first/last/next/prior) and
// field access by index. Integer fields hold signed 32-bit values, date-time (Timestamp) fields
// DateTime.
class DataTable {
 public:
  enum class FieldType { Integer, Timestamp };

  void ClearFieldDefs();
  void AddFieldDef(const std::string& name, FieldType type);
  void AddIndexDef(const std::string& name, const std::string& fieldName);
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

  void FilterOff();
  void First();
  void Last();
  void Next();
  void Prior();
  bool Bof() const;   // moved before the first record (or empty)
  bool Eof() const;   // moved past the last record (or empty)
  int RecNo() const;  // 0-based position of the current record, -1 when none

  double Field(int index) const;  // of the current record
  int IntField(int index) const;
  double FieldAt(int row, int index) const;  // direct access without moving the cursor

 private:
  struct FieldDef {
    std::string name;
    FieldType type;
  };
  std::vector<FieldDef> fields_;
  std::vector<std::pair<std::string, std::string>> indexes_;
  std::vector<double> values_;  // row-major, FieldCount() values per row
  bool active_ = false;
  int changes_ = 0;
  int current_ = -1;
  bool bof_ = true;
  bool eof_ = true;
};
