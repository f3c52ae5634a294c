// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <array>

#include "ui/sample_display.h"

class QLineEdit;

// The strip under the chart: the date and hour of the sample the cursor line marks, the name of
// the loaded history, and the values of that sample in group boxes (String1 and String2,
// Inverter L1 to L3, Power, Temperature). Every field is read-only and passed by the Tab key.
class ReadoutPanel : public QWidget {
  Q_OBJECT

 public:
  // The sample's fields, in the order of ReadoutTexts: date, hour, then the group boxes'.
  static constexpr size_t kSampleFields = 14;

  explicit ReadoutPanel(QWidget* parent);

  void ShowSample(const ReadoutTexts& texts);
  // Empties the sample's fields; the loaded history's name stays.
  void Clear();
  // The name is also the field's tooltip, for names longer than the field.
  void ShowLoadedName(const QString& name);

 private:
  std::array<QLineEdit*, kSampleFields> sampleFields_{};
  QLineEdit* loadedName_ = nullptr;
};
