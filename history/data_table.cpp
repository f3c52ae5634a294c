// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/data_table.h"

#include <cstdint>

namespace {

// Keeps the rows in one flat vector of doubles whose row width is the number of field definitions.
// Fields are therefore defined first, then the table is created, and only then do appends take
// effect. Integer fields pass through the conversion here, which clamps to the 32-bit range, turns
// NaN into INT32_MIN and drops the fraction toward zero, so -2.7 becomes -2.
double TruncateToInt32(double value) {
  if (!(value >= INT32_MIN)) return INT32_MIN;
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<double>(static_cast<int32_t>(value));
}

}  // namespace

// Touches the definitions only, not the stored values or the open state; without fields
// RecordCount gives 0.
void DataTable::ClearFieldDefs() { fields_.clear(); }

void DataTable::AddFieldDef(const std::string& name, FieldType type) {
  fields_.push_back({name, type});
}

int DataTable::FieldCount() const { return static_cast<int>(fields_.size()); }

const std::string& DataTable::FieldName(int index) const {
  return fields_.at(static_cast<size_t>(index)).name;
}

DataTable::FieldType DataTable::FieldTypeOf(int index) const {
  return fields_.at(static_cast<size_t>(index)).type;
}

void DataTable::CreateDataSet() {
  active_ = true;
  EmptyDataSet();
}

bool DataTable::Active() const { return active_; }

void DataTable::EmptyDataSet() {
  values_.clear();
  changes_ = 0;
}

void DataTable::Close() {
  EmptyDataSet();
  active_ = false;
}

void DataTable::AppendRecord(std::initializer_list<double> values) {
  if (!active_ || fields_.empty()) return;
  const size_t rowStart = values_.size();
  // The row is zero-filled at full width first, so fields without a value read 0 and later rows
  // stay aligned.
  values_.resize(rowStart + fields_.size(), 0.0);
  size_t column = 0;
  for (double value : values) {
    // Values beyond the last field are dropped.
    if (column == fields_.size()) break;
    values_[rowStart + column] =
        fields_[column].type == FieldType::Integer ? TruncateToInt32(value) : value;
    ++column;
  }
  ++changes_;
}

int DataTable::RecordCount() const {
  return fields_.empty() ? 0 : static_cast<int>(values_.size() / fields_.size());
}

int DataTable::ChangeCount() const { return changes_; }

void DataTable::MergeChangeLog() { changes_ = 0; }

double DataTable::FieldAt(int row, int index) const {
  if (row < 0 || row >= RecordCount() || index < 0 || index >= FieldCount()) return 0.0;
  // With 4 fields, row 2 and index 1 is element 2 * 4 + 1 = 9.
  return values_[static_cast<size_t>(row) * fields_.size() + static_cast<size_t>(index)];
}
