#include "ui/window_settings.h"

#include <QByteArray>
#include <QStandardPaths>

#include "ui/sample_display.h"

namespace {

const QString kOpenFolder = QStringLiteral("Folders/open");
const QString kExportFolder = QStringLiteral("Folders/export");
const QString kInverter = QStringLiteral("Archive/inverter");
const QString kWindowSize = QStringLiteral("Window/size");
// The name orvane-archive uses without --inverter.
const QString kDefaultInverter = QStringLiteral("inverter");

QString ChannelKey(int channel, const char* name) {
  return QStringLiteral("Channels/%1/%2").arg(channel + 1).arg(QLatin1String(name));
}

}  // namespace

WindowSettings::WindowSettings() : settings_(FilePath(), QSettings::IniFormat) {}

QString WindowSettings::FilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/orvane/orvane.conf");
}

std::string WindowSettings::OpenFolder() const {
  return settings_.value(kOpenFolder).toByteArray().toStdString();
}

void WindowSettings::SetOpenFolder(const std::string& folder) {
  settings_.setValue(kOpenFolder, QByteArray::fromStdString(folder));
}

std::string WindowSettings::ExportFolder() const {
  return settings_.value(kExportFolder).toByteArray().toStdString();
}

void WindowSettings::SetExportFolder(const std::string& folder) {
  settings_.setValue(kExportFolder, QByteArray::fromStdString(folder));
}

std::string WindowSettings::Inverter() const {
  const QString inverter = settings_.value(kInverter, kDefaultInverter).toString();
  return (inverter.isEmpty() ? kDefaultInverter : inverter).toStdString();
}

void WindowSettings::SetInverter(const std::string& inverter) {
  settings_.setValue(kInverter, QString::fromStdString(inverter));
}

QSize WindowSettings::WindowSize() const {
  const QSize size = settings_.value(kWindowSize).toSize();
  return size.isValid() && !size.isEmpty() ? size : QSize();
}

void WindowSettings::SetWindowSize(const QSize& size) { settings_.setValue(kWindowSize, size); }

WindowSettings::Channel WindowSettings::ChannelAt(int channel) const {
  Channel kept;
  kept.ticked = settings_.value(ChannelKey(channel, "ticked"), false).toBool();
  bool isNumber = false;
  const int quantity = settings_.value(ChannelKey(channel, "quantity"), -1).toInt(&isNumber);
  if (isNumber && quantity >= 0 && quantity < kQuantityCount) kept.quantity = quantity;
  return kept;
}

void WindowSettings::SetChannel(int channel, const Channel& kept) {
  settings_.setValue(ChannelKey(channel, "ticked"), kept.ticked);
  settings_.setValue(ChannelKey(channel, "quantity"), kept.quantity);
}
