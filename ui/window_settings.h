// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSettings>
#include <QSize>
#include <QString>
#include <array>
#include <string>

#include "ui/view_state.h"

// What the main window keeps between runs: the folder last opened, the folder last exported to,
// per channel whether it is ticked and the quantity it shows, the window's size, and the inverter whose archive the
// window shows and imports its downloads as. The file is orvane/orvane.conf
// in the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config). Folders are kept as
// their bytes, so names that are not UTF-8 survive. Each change is written at once; when the
// file cannot be written, one warning says so.
class WindowSettings {
 public:
  struct Channel {
    bool ticked = false;
    int quantity = -1;  // -1: none chosen yet
  };

  WindowSettings();

  static QString FilePath();

  // Empty when none was kept.
  std::string OpenFolder() const;
  void SetOpenFolder(const std::string& folder);
  std::string ExportFolder() const;
  void SetExportFolder(const std::string& folder);

  // "inverter" until another is chosen.
  std::string Inverter() const;
  void SetInverter(const std::string& inverter);

  // The main window's size when it was last closed; invalid when none was kept.
  QSize WindowSize() const;
  void SetWindowSize(const QSize& size);

  // True once any channel has been kept: the start is no first start then.
  bool KeepsChannels() const;
  // A channel 0..7 as kept; a value that is no quantity reads as none.
  Channel ChannelAt(int channel) const;
  void SetChannel(int channel, const Channel& kept);
  // Every channel at once, in one write of the file.
  void SetChannels(const std::array<Channel, kChannels>& kept);

 private:
  void StoreChannel(int channel, const Channel& kept);
  // Writes the values set to the file; the first write that fails is told to the user, once.
  void WriteThrough();

  QSettings settings_;
  bool failureTold_ = false;
};
