// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/file_actions.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "archive/archive_location.h"
#include "archive/clock_time.h"
#include "archive/history_archive.h"
#include "archive/history_file_reader.h"
#include "archive/pair_import.h"
#include "archive/pair_writer.h"
#include "download/history_download.h"
#include "history/history_messages.h"
#include "history/text_export.h"
#include "platform/message_box.h"
#include "shell/debug_log.h"
#include "shell/process_settings.h"
#include "ui/archive_messages.h"
#include "ui/chart_image.h"
#include "ui/chart_image_choice.h"
#include "ui/chart_layer.h"
#include "ui/history_display.h"
#include "ui/open_archive_dialog.h"
#include "ui/window_settings.h"
#include "ui/window_widgets.h"

namespace {

// True when a name's bytes survive Qt's file names, which are UTF-8.
bool SurvivesQString(const std::string& bytes) {
  // A byte sequence that is no valid UTF-8 turns into a replacement character on the way in and
  // comes back as other bytes, so the comparison fails.
  return QString::fromLocal8Bit(bytes).toLocal8Bit().toStdString() == bytes;
}

// Proposes a name in a save dialog. A folder whose name is no UTF-8 cannot be the dialog's
// folder: the dialog starts in its nearest folder that can, with the rest of the name to accept.
void ProposeName(QFileDialog& dialog, const std::string& proposedName) {
  std::filesystem::path folder = std::filesystem::path(proposedName).parent_path();
  std::filesystem::path rest = std::filesystem::path(proposedName).filename();
  // Moves one folder at a time from the path into the name. If b does not survive in /a/b/c/x.txt,
  // the dialog starts in /a and proposes b/c/x.txt. The test for the root ends the climb, since
  // the root's parent is the root itself.
  while (!folder.empty() && folder != folder.root_path() && !SurvivesQString(folder.string())) {
    rest = folder.filename() / rest;
    folder = folder.parent_path();
  }
  if (!folder.empty()) dialog.setDirectory(QString::fromLocal8Bit(folder.string()));
  dialog.selectFile(QString::fromLocal8Bit(rest.string()));
}

// The chosen name as bytes, with the proposed folder's own bytes when the user kept that folder.
std::string ChosenName(const std::string& proposedName, const QString& chosen) {
  const std::filesystem::path folder = std::filesystem::path(proposedName).parent_path();
  const QFileInfo info(chosen);
  // Both sides went through the same conversion, so they compare equal even when it lost bytes.
  // The folder's original bytes are then joined with the chosen name, because the converted text
  // could name a folder that does not exist.
  if (!folder.empty() && info.path() == QString::fromLocal8Bit(folder.string()))
    return (folder / info.fileName().toLocal8Bit().toStdString()).string();
  return chosen.toLocal8Bit().toStdString();
}

// Writes *path only on acceptance, so a cancel leaves the caller's string alone.
bool ChooseSaveFileWithDialog(QWidget* parent, const std::string& proposedName, std::string* path) {
  QFileDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("SaveDialogCVS"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("Text file (*.txt)"));
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  // The overwrite question is the export's own, one per file it writes.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!proposedName.empty()) ProposeName(dialog, proposedName);
  FitDialogOnScreen(dialog, parent);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  *path = ChosenName(proposedName, dialog.selectedFiles().first());
  return true;
}

// *filter is the position of the chosen filter in ChartImageFilters, the same index
// ChartImageExtension takes. Both outputs stay untouched on a cancel.
bool ChooseChartImageWithDialog(QWidget* parent, const std::string& proposedName, std::string* path,
                                int* filter) {
  QFileDialog dialog(parent, QStringLiteral("Save Chart As"));
  dialog.setObjectName(QStringLiteral("SaveDialogChart"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const char* text : ChartImageFilters()) filters << QString::fromLatin1(text);
  dialog.setNameFilters(filters);
  // A name typed without extension gets the chosen filter's, before the overwrite question.
  dialog.setDefaultSuffix(QString::fromLatin1(ChartImageExtension(0)));
  // The lambda holds dialog and filters by reference, which works because both live until exec has
  // returned. indexOf compares whole texts, so the list must be the one given to setNameFilters.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
    const int chosenFilter = static_cast<int>(filters.indexOf(chosen));
    dialog.setDefaultSuffix(QString::fromLatin1(ChartImageExtension(chosenFilter)));
  });
  if (!proposedName.empty()) ProposeName(dialog, proposedName);
  FitDialogOnScreen(dialog, parent);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  *path = ChosenName(proposedName, dialog.selectedFiles().first());
  *filter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
  return true;
}

bool ChooseFileWithDialog(QWidget* parent, const std::string& startFolder, std::string* path) {
  QFileDialog dialog(parent, QStringLiteral("Open Kelsa Data"),
                     QString::fromLocal8Bit(startFolder));
  // ExistingFile keeps a mistyped name from being accepted; whether the file holds a history is
  // left to LoadFile.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QStringLiteral("Kelsa Data (*.phd *.ped)"));
  dialog.setDefaultSuffix(QStringLiteral("phd"));
  FitDialogOnScreen(dialog, parent);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  *path = dialog.selectedFiles().first().toLocal8Bit().toStdString();
  return true;
}

// stretch goes in with the inverter and length to start from and comes back with all three parts
// of the choice. The day it brings is not passed to the dialog, and a cancel changes nothing.
bool ChooseStretchWithDialog(QWidget* parent, ArchiveStretch* stretch) {
  OpenArchiveDialog dialog(parent, FileActions::ArchiveUrl(), stretch->inverter, stretch->length);
  FitDialogOnScreen(dialog, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  stretch->inverter = dialog.Inverter();
  stretch->day = dialog.Day();
  stretch->length = dialog.Length();
  return true;
}

// The folder of a file's path ("" for a bare name).
std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

}  // namespace

// The callback hands on reading_ as it stands when the answer arrives, so ReadStretch has to set
// it for each read it starts. The read-ahead is shared because StepArchiveStretch gives its read a
// counted copy, which keeps the object alive for as long as that read holds it.
FileActions::FileActions(QWidget* window, HistoryDisplay& display, ChartLayer& chart,
                         LoadedHistory& history, HistoryTables& tables, WindowSettings& settings,
                         bool noSample)
    : window_(window),
      display_(display),
      chart_(chart),
      history_(history),
      tables_(tables),
      settings_(settings),
      noSample_(noSample),
      openDialog_(ChooseFileWithDialog),
      saveDialog_(ChooseSaveFileWithDialog),
      chartImageDialog_(ChooseChartImageWithDialog),
      archiveDialog_(ChooseStretchWithDialog),
      readAhead_(std::make_shared<SampleReadAhead>()),
      stretchRead_([this](StretchAnswer answer) { StretchRead(reading_, std::move(answer)); }) {}

FileActions::~FileActions() = default;

// Used when files take the place of a stretch: from here on LoadedName, refresh and the proposed
// names go by the paths in history_. Reads under way are dropped as well, since their answers
// belong to the archive.
void FileActions::ForgetArchiveStretch() {
  archiveStretch_.reset();
  DropArchiveReads();
}

// DataFolder is asked only when its setting is filled in; otherwise callers get an empty string
// and must cope with having no folder.
std::string FileActions::KnownDataFolder() {
  return Settings().CommonDataFolder.empty() ? "" : DataFolder();
}

std::string FileActions::ArchiveDescription() const {
  // The archive ArchiveUrlWithoutOption names, without making the data folder for it.
  const char* variable = std::getenv("ORVANE_ARCHIVE");
  const std::string folder = KnownDataFolder();
  // A non-empty ORVANE_ARCHIVE goes first, then the default archive in the data folder. With
  // neither, or with a URL that does not parse, the description is empty and the parse error is
  // not passed on.
  const std::string url = variable != nullptr && *variable != 0 ? variable
                          : folder.empty()                      ? ""
                                                                : DefaultArchiveUrl(folder);
  ArchiveLocation location;
  std::string error;
  if (url.empty() || !ParseArchiveUrl(url, &location, &error)) return "";
  return DescribeLocation(location);
}

bool FileActions::LoadFile(const std::string& path) {
  // The loader starts both counters at 0 itself, and leaves them alone when it refuses the path.
  if (!LoadHistoryFile(history_, tables_, path.c_str(), noSample_)) return false;
  // A file the loader takes as it is (README.md, say) but that holds no history is told in the
  // words orvane-archive import refuses it with. An empty file is a history without records.
  for (const auto& [loaded, kind] : {std::pair{history_.dataFilePath, HistoryFileKind::DataSamples},
                                     std::pair{history_.energyFilePath, HistoryFileKind::Energy}}) {
    HistoryFileRecords records;
    std::string error;
    std::error_code sizeError;
    // Passes over a kind that was not loaded, an empty file, and one that cannot be read or has no
    // refusal. When file_size fails it returns the largest value and not 0, so such a file still
    // goes on to ReadHistoryRecords.
    if (loaded[0] == '\0' || std::filesystem::file_size(loaded, sizeError) == 0 ||
        !ReadHistoryRecords(loaded, kind, &records, &error) || records.refusal.empty()) {
      continue;
    }
    platform::ShowMessageBox(
        std::string(loaded) + " is not a history file: " + records.refusal + ".",
        kHistoryMessageCaption, platform::MessageButtons::Ok, platform::MessageIcon::Warning);
  }
  // A refusal is told to the user but is no failure here: the caller goes on and shows the file as
  // loaded.
  return true;
}

std::string FileActions::ArchiveUrl() {
  return ArchiveUrlWithoutOption(KnownDataFolder(), ArchiveOpening::ExistingOnly);
}

// The pending step goes together with its read. If stepping_ stayed set, the next step would count
// from a stretch whose read was dropped.
void FileActions::DropArchiveReads() {
  readAhead_->Drop();
  stretchRead_.Drop();
  stepping_.reset();
}

void FileActions::ReadStretch(StretchUse use, std::function<StretchAnswer()> read) {
  // Set before Start, because the answer's callback reads it to tell what the answer is for.
  reading_ = use;
  // Another kind of read ends a chain of steps. A Step read leaves the chain alone, and
  // StepArchiveStretch then puts the new target in.
  if (use != StretchUse::Step) stepping_.reset();
  stretchRead_.Start(std::move(read));
}

// Deals with a failure first, then the tables, then the window. A failed or empty answer returns
// before archiveStretch_ is assigned, so the earlier stretch stays the current one.
void FileActions::StretchRead(StretchUse use, StretchAnswer answer) {
  // Emptied at once so that every way out, failures included, leaves no pending step, and the next
  // one counts from archiveStretch_. The local copy still carries the direction for the
  // read-ahead.
  const std::optional<std::pair<ArchiveStretch, int>> step = std::exchange(stepping_, std::nullopt);
  if (answer.failure) {
    ShowArchiveNotice(*answer.failure);
    return;
  }
  // A step asks for the samples alone. sampleSpan_ is then not handed over and keeps the range
  // from the last Chosen or Refresh read, which is what steps are measured against.
  const bool samplesOnly = use == StretchUse::Step;
  switch (TakeStretchRead(std::move(answer.read), samplesOnly, history_, tables_,
                          samplesOnly ? nullptr : &sampleSpan_)) {
    case StretchResult::Loaded: archiveStretch_ = answer.stretch; break;
    case StretchResult::Empty:
      platform::ShowMessageBox(
          "The archive holds no records of the inverter \"" + answer.stretch.inverter + "\".",
          kHistoryMessageCaption, platform::MessageButtons::Ok, platform::MessageIcon::Information);
      return;
    case StretchResult::DatabaseFailed: return;  // told as the answer's failure
  }
  switch (use) {
    case StretchUse::Chosen:
      // A name that loads nothing (mistyped) must not become the name later downloads are stored
      // as.
      settings_.SetInverter(answer.stretch.inverter);
      display_.DisplayUpdateAfterLoad();
      display_.ComboBoxFileChange();
      display_.EnableHistoryActions();
      break;
    case StretchUse::Refresh:
      display_.RedrawKeepingView();
      display_.FocusChart();
      break;
    case StretchUse::Step:
      // The stretch's days first: the lines are drawn over them.
      display_.DisplayUpdateAfterLoad();
      display_.RedrawKeepingView();
      // The likely next step goes on in the same direction.
      if (step) readAhead_->Start(ArchiveUrl(), StepStretch(answer.stretch, step->second));
      break;
  }
}

QString FileActions::LoadedName() const {
  if (archiveStretch_)
    return QString::fromStdString(ArchiveStretchName(*archiveStretch_, display_.ShowsEnergy()));
  // With both kinds loaded one path stands for the pair: plant.phd is shown as "plant.phd (.ped)".
  // With a single kind, that file's own path is the name.
  if (history_.FilesLoaded() == LoadedKinds::kBoth)
    return QString::fromLocal8Bit(history_.dataFilePath) + QStringLiteral(" (.ped)");
  return QString::fromLocal8Bit(history_.FilesLoaded() == LoadedKinds::kEnergyOnly
                                    ? history_.energyFilePath
                                    : history_.dataFilePath);
}

void FileActions::ActionFileExecute() {
  std::string path;
  // A cancelled dialog or a refused path leaves the window as it was.
  if (!openDialog_(window_, settings_.OpenFolder(), &path) || !LoadFile(path)) return;
  // Comes after the load has succeeded, so a cancel or a refused file keeps the stretch and its
  // reads. Without it LoadedName would go on naming the stretch.
  ForgetArchiveStretch();
  settings_.SetOpenFolder(FolderOf(path));
  display_.DisplayUpdateAfterLoad();
  display_.ComboBoxFileChange();
  display_.EnableHistoryActions();
}

void FileActions::ActionOpenArchiveExecute() {
  // Proposes the inverter from the settings and the length of the stretch shown, or a day when
  // there is none. The day is filled in by the dialog.
  ArchiveStretch stretch{settings_.Inverter(), 0,
                         archiveStretch_ ? archiveStretch_->length : StretchLength::Day};
  if (!archiveDialog_(window_, &stretch)) return;
  DropArchiveReads();
  // The read gets copies and no pointer to this object, so members that change meanwhile do not
  // affect it. The window is brought up to date later, in StretchRead.
  ReadStretch(StretchUse::Chosen, [url = ArchiveUrl(), stretch, noSample = noSample_] {
    return ReadStretchToShow(url, stretch, noSample);
  });
}

bool FileActions::CanStepArchiveStretch(int step) const {
  // Tests the stretch a step would reach, not the one shown. It counts from archiveStretch_,
  // whereas StepArchiveStretch counts from a pending step when there is one.
  return archiveStretch_ && StretchMeetsSpan(StepStretch(*archiveStretch_, step), sampleSpan_);
}

QString FileActions::NoSamplesHint() const {
  // The hint is for an archive stretch whose sample table is empty; with files loaded the text is
  // empty.
  if (!archiveStretch_ || tables_.sampleTable.RecordCount() > 0) return {};
  return QString::fromStdString(NoSamplesText(*archiveStretch_));
}

void FileActions::StepArchiveStretch(int step) {
  // A step asked while one is read goes on from the stretch that one leads to.
  const std::optional<ArchiveStretch> from =
      stepping_ ? std::optional<ArchiveStretch>(stepping_->first) : archiveStretch_;
  // With 10 May shown by the day, a first Next reads 11 May, and a second press before that answer
  // goes on to 12 May. A step that would leave the range of samples is ignored without a message.
  if (!from || !StretchMeetsSpan(StepStretch(*from, step), sampleSpan_)) return;
  const ArchiveStretch stepped = StepStretch(*from, step);
  // The read is given the read-ahead that StretchRead starts after a step has been shown, along
  // with copies of everything else it needs.
  ReadStretch(StretchUse::Step,
              [url = ArchiveUrl(), stepped, noSample = noSample_, readAhead = readAhead_] {
                return ReadStepStretch(url, stepped, noSample, *readAhead);
              });
  // Keeps the target and the direction: another press counts from the target, and StretchRead uses
  // the direction to read ahead.
  stepping_ = std::pair{stepped, step};
}

// Reads what is shown once more: a stretch goes through ReadStretch and is drawn when its answer
// comes, while files are loaded and drawn before this returns.
void FileActions::ActionRefreshExecute() {
  DropArchiveReads();
  if (archiveStretch_) {
    // The archive is read again, downloads imported since then included, and the view stays.
    ReadStretch(StretchUse::Refresh,
                [url = ArchiveUrl(), stretch = *archiveStretch_, noSample = noSample_] {
                  return ReadStretchToShow(url, stretch, noSample);
                });
    return;
  }
  if (history_.dataFilePath.empty() && history_.energyFilePath.empty()) return;
  // A copy: the load rewrites both paths.
  const std::string loaded =
      history_.dataFilePath.empty() ? history_.energyFilePath : history_.dataFilePath;
  LoadFile(loaded);
  ChangeAxis(chart_, ChartAxis::Bottom, [](ChartAxisSettings& time) {
    time.startMargin = 0;
    time.endMargin = 0;
  });
  display_.ComboBoxFileChange();
  display_.FocusChart();
}

void FileActions::ActionExportExecute() {
  ExportHooks hooks;
  // The folder is remembered as soon as a name is chosen, before anything is written to it,
  // whereas ActionSaveChartExecute remembers its folder after the image has been saved.
  hooks.chooseSaveFile = [this](const std::string& proposedName, std::string* chosenName) {
    if (!saveDialog_(window_, InExportFolder(ProposedName(proposedName)), chosenName)) return false;
    settings_.SetExportFolder(FolderOf(*chosenName));
    return true;
  };
  hooks.processPendingEvent = ProcessPendingEvent;
  ExportText(history_, hooks);
}

void FileActions::ActionSaveChartExecute() {
  // Builds the proposal from the inside out: the loaded file's path or the stretch's base name,
  // then the image name made from it, then the export folder. The data file goes before the energy
  // file when both are loaded.
  const std::string proposed = InExportFolder(ProposedChartImageName(ProposedName(
      history_.dataFilePath.empty() ? history_.energyFilePath : history_.dataFilePath)));
  std::string chosen;
  int filter = 0;
  if (!chartImageDialog_(window_, proposed, &chosen, &filter)) return;
  const ChartImageChoice image = ChooseChartImage(chosen, filter);
  QString reason;
  // The image's scale multiplies the screen's own ratio: a scale of 2 on a display with ratio 1.5
  // draws at 3.
  if (!SaveChartPicture(chart_, PictureCaption(), QString::fromLocal8Bit(image.path), image.type,
                        image.scale * chart_.devicePixelRatioF(), &reason)) {
    // The folder it failed in is not the one to propose next time.
    platform::ShowMessageBox(
        "Cannot save the chart image " + image.path + ": " + reason.toStdString() + ".",
        kHistoryMessageCaption, platform::MessageButtons::Ok, platform::MessageIcon::Error);
    return;
  }
  settings_.SetExportFolder(FolderOf(chosen));
}

void FileActions::ActionCopyChartExecute() {
  // The same picture and caption as a saved image, at the screen's ratio without the extra scale.
  QGuiApplication::clipboard()->setImage(
      ChartPicture(chart_, PictureCaption(), chart_.devicePixelRatioF()));
}

ChartCaption FileActions::PictureCaption() {
  std::string name;
  if (archiveStretch_) {
    name = ArchiveStretchName(*archiveStretch_, display_.ShowsEnergy());
  } else {
    name = PictureNameOfFile(history_.dataFilePath.empty() ? history_.energyFilePath
                                                           : history_.dataFilePath);
  }
  ShownOnChart shown = display_.WhatTheChartShows();
  // The stretch's name tells its days, unless a part of it is zoomed into.
  const bool daysInName = archiveStretch_ && !display_.ShowsEnergy() && !shown.zoomed;
  // An empty ShownDays goes in when the name already tells the days, so the title need not repeat
  // them. For files, for energy and for a zoomed stretch the days shown are passed.
  return {QString::fromLocal8Bit(ChartPictureTitle(name, daysInName ? ShownDays{} : shown.days)),
          std::move(shown.lines)};
}

// For a stretch ofFile is ignored and the name is made of the inverter and the day, since the
// paths in history_ do not describe it.
std::string FileActions::ProposedName(const std::string& ofFile) const {
  if (!archiveStretch_) return ofFile;
  return ArchivePairBaseName(archiveStretch_->inverter, archiveStretch_->day);
}

// Keeps the file name and changes the folder: /media/plant.txt with the export folder /home/charts
// gives /home/charts/plant.txt. The remembered folder goes first, then the data folder for a
// stretch, then the proposed path as it is. An empty name stays empty, and the save dialogs then
// propose nothing.
std::string FileActions::InExportFolder(const std::string& proposedName) const {
  if (proposedName.empty()) return proposedName;
  const std::filesystem::path name = std::filesystem::path(proposedName).filename();
  const std::string folder = settings_.ExportFolder();
  std::error_code error;
  // This form of is_directory reports through error and does not throw; a folder that has been
  // removed or cannot be checked counts as not set.
  if (!folder.empty() && std::filesystem::is_directory(folder, error))
    return (std::filesystem::path(folder) / name).string();
  // A stretch of the archive has no folder of its own: the data folder stands in for it.
  if (archiveStretch_) return KnownDataFolder() + name.string();
  return proposedName;
}

// Returns an empty string when all went well or there were no files, otherwise the text for the
// user. error carries the state from stage to stage: the download is remembered only while it is
// empty, and it ends up in the message.
std::string ImportDownloadIntoArchive(const DownloadResult& result, const std::string& inverter) {
  const std::vector<std::string>& files = result.files;
  if (files.empty()) return {};
  HistoryArchive archive;
  std::string error;
  if (OpenArchiveAt(archive, ArchiveUrlWithoutOption(FileActions::KnownDataFolder()), &error)) {
    // Stops at the first file that fails and leaves its text in error. After a pass without
    // failures error is empty, which the step below needs.
    for (const FileImportReport& report : ImportHistoryFiles(archive, files, inverter)) {
      error = ImportFailureText(report);
      if (!error.empty()) break;
    }
    // Only a download whose records the archive now holds may be continued by the next one.
    const bool complete = result.end == DownloadEnd::kComplete;
    const bool wholeMemory = result.read == DownloadRead::kFull && complete;
    // Read once, so that both times remembered for a full download are the same.
    const ClockSeconds now = LocalClockNow();
    // A complete full read passes both times. A complete download of another kind passes none and
    // now, and one that did not end complete passes none twice, although its records have been
    // imported.
    if (error.empty() &&
        !archive.RememberDownload(inverter, result.dataSamplesRead, result.energyRead,
                                  wholeMemory ? std::optional<ClockSeconds>(now) : std::nullopt,
                                  complete ? std::optional<ClockSeconds>(now) : std::nullopt)) {
      error = archive.LastError();
    }
  }
  if (error.empty()) return {};
  std::string text = "The downloaded history could not be stored in the archive: " + error +
                     ".\nThe download is kept in";
  for (const std::string& file : files) text += "\n" + file;
  return text;
}

// An empty result means the archive could not be opened or read, which is different from
// remembered downloads that hold nothing: those come back as a value.
std::optional<RememberedDownloads> ReadRememberedDownloads(const std::string& inverter,
                                                           ArchiveNotice* notice) {
  HistoryArchive archive;
  if (!OpenArchiveToRead(archive, FileActions::ArchiveUrl(), notice)) return std::nullopt;
  RememberedDownloads remembered;
  if (archive.Remembered(inverter, &remembered)) return remembered;
  *notice = ReadFailureNotice(archive.LastError());
  return std::nullopt;
}

// Goes the way of a stretch chosen in the dialog, so StretchRead also stores the inverter's name
// and updates the window. The day is left to ReadNewestStretch, and the length is that of the
// stretch shown, or a day without one.
void FileActions::ShowNewestStretch() {
  DropArchiveReads();
  ReadStretch(
      StretchUse::Chosen,
      [url = ArchiveUrl(), inverter = settings_.Inverter(),
       length = archiveStretch_ ? archiveStretch_->length : StretchLength::Day,
       noSample = noSample_] { return ReadNewestStretch(url, inverter, length, noSample); });
}
