// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_settings.h"

#include <QByteArray>
#include <QStandardPaths>

#include "platform/message_box.h"
#include "ui/sample_display.h"

namespace {

// Maps each setting to a "group/name" key of one INI file. Getters read settings_ and put a
// default in place of missing or unusable values; setters store the value there and then call
// WriteThrough, which brings the file up to date.
const QString kOpenFolder = QStringLiteral("Folders/open");
const QString kExportFolder = QStringLiteral("Folders/export");
const QString kInverter = QStringLiteral("Archive/inverter");
const QString kWindowSize = QStringLiteral("Window/size");
// The name orvane-archive uses without --inverter.
const QString kDefaultInverter = QStringLiteral("inverter");

// Channels count from 0 in the code but from 1 in the file: channel 0 with "ticked" gives
// "Channels/1/ticked".
QString ChannelKey(int channel, const char* name) {
  return QStringLiteral("Channels/%1/%2").arg(channel + 1).arg(QLatin1String(name));
}

}  // namespace

WindowSettings::WindowSettings() : settings_(FilePath(), QSettings::IniFormat) {}

void WindowSettings::WriteThrough() {
  // setValue alone changes only the values in memory; the status tells of a failed write once sync
  // has tried it.
  settings_.sync();
  if (settings_.status() == QSettings::NoError || failureTold_) return;
  // Set before the box opens, so that a setter called while it is open brings up no second one.
  failureTold_ = true;
  platform::ShowMessageBox("The settings cannot be saved in " + FilePath().toStdString() +
                               ": what you choose now is not kept for the next start.",
                           "orvane", platform::MessageButtons::Ok, platform::MessageIcon::Warning);
}

QString WindowSettings::FilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/orvane/orvane.conf");
}

std::string WindowSettings::OpenFolder() const {
  return settings_.value(kOpenFolder).toByteArray().toStdString();
}

void WindowSettings::SetOpenFolder(const std::string& folder) {
  settings_.setValue(kOpenFolder, QByteArray::fromStdString(folder));
  WriteThrough();
}

std::string WindowSettings::ExportFolder() const {
  return settings_.value(kExportFolder).toByteArray().toStdString();
}

void WindowSettings::SetExportFolder(const std::string& folder) {
  settings_.setValue(kExportFolder, QByteArray::fromStdString(folder));
  WriteThrough();
}

std::string WindowSettings::Inverter() const {
  // The default given here covers a missing key only; a name kept as empty text is caught below.
  const QString inverter = settings_.value(kInverter, kDefaultInverter).toString();
  return (inverter.isEmpty() ? kDefaultInverter : inverter).toStdString();
}

void WindowSettings::SetInverter(const std::string& inverter) {
  settings_.setValue(kInverter, QString::fromStdString(inverter));
  WriteThrough();
}

QSize WindowSettings::WindowSize() const {
  const QSize size = settings_.value(kWindowSize).toSize();
  // A size of 0x600 is valid to Qt yet empty, so both tests are needed before it is handed out.
  return size.isValid() && !size.isEmpty() ? size : QSize();
}

void WindowSettings::SetWindowSize(const QSize& size) {
  settings_.setValue(kWindowSize, size);
  WriteThrough();
}

bool WindowSettings::KeepsChannels() const {
  return settings_.childGroups().contains(QStringLiteral("Channels"));
}

WindowSettings::Channel WindowSettings::ChannelAt(int channel) const {
  Channel kept;
  kept.ticked = settings_.value(ChannelKey(channel, "ticked"), false).toBool();
  bool isNumber = false;
  const int quantity = settings_.value(ChannelKey(channel, "quantity"), -1).toInt(&isNumber);
  // Text that is no number converts to 0, which is itself a quantity, hence the isNumber test. 11
  // is the highest index accepted; 12 leaves the -1 of a new Channel.
  if (isNumber && quantity >= 0 && quantity < kQuantityCount) kept.quantity = quantity;
  return kept;
}

void WindowSettings::SetChannel(int channel, const Channel& kept) {
  StoreChannel(channel, kept);
  WriteThrough();
}

void WindowSettings::SetChannels(const std::array<Channel, kChannels>& kept) {
  for (int channel = 0; channel < kChannels; ++channel)
    StoreChannel(channel, kept[static_cast<size_t>(channel)]);
  WriteThrough();
}

// Leaves the file alone: the caller must call WriteThrough afterwards, once for however many
// channels it stored.
void WindowSettings::StoreChannel(int channel, const Channel& kept) {
  settings_.setValue(ChannelKey(channel, "ticked"), kept.ticked);
  settings_.setValue(ChannelKey(channel, "quantity"), kept.quantity);
}
