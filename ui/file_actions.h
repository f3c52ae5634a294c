// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_stretch.h"
#include "archive/history_archive.h"
#include "archive/sample_read_ahead.h"
#include "history/history_loader.h"
#include "history/loaded_history.h"
#include "platform/message_box.h"
#include "ui/archive_reads.h"
#include "ui/background_read.h"
#include "ui/chart_image.h"

class QWidget;
class ChartLayer;
class HistoryArchive;
struct DownloadResult;
class HistoryDisplay;
class WindowSettings;

// The window's file and archive actions: Open, Open Archive, Refresh, Export, Save Chart As and
// Copy Chart, and the import of a download into the archive. It knows what is loaded, a file
// pair or a stretch of the archive, and where files to be written are proposed. Its dialogs can
// be replaced (tests choose files without them).
// A stretch of the archive is read on a thread of Qt's pool while the window shows what it
// showed, and loaded on the window's thread once read; a stretch asked for while another is
// still being read replaces it.
class FileActions {
 public:
  // Asks for the file to open, starting in startFolder (empty: anywhere); false when the user
  // cancels.
  using OpenDialogFunction =
      std::function<bool(QWidget* parent, const std::string& startFolder, std::string* path)>;
  // Asks for the export's file name, proposing one; false when the user cancels.
  using SaveDialogFunction =
      std::function<bool(QWidget* parent, const std::string& proposedName, std::string* path)>;
  // Asks where to save the chart's image, proposing a name; gives the chosen name and the index
  // of the chosen filter among ChartImageFilters(). False when the user cancels.
  using ChartImageDialogFunction = std::function<bool(
      QWidget* parent, const std::string& proposedName, std::string* path, int* filter)>;
  // Asks which stretch of the archive to show: the inverter (given the one of the settings) and
  // the day and the length of the stretch (given the one shown). False when the user cancels or
  // the archive cannot be read (the dialog told why).
  using ArchiveDialogFunction = std::function<bool(QWidget* parent, ArchiveStretch* stretch)>;

  // The dialogs open over window; noSample leaves out the filler records between days.
  FileActions(QWidget* window, HistoryDisplay& display, ChartLayer& chart, LoadedHistory& history,
              HistoryTables& tables, WindowSettings& settings, bool noSample);
  ~FileActions();

  // The file-open dialog, the export's save dialog SaveDialogCVS, the chart image's dialog and
  // the choice of an archive stretch.
  void SetOpenDialog(OpenDialogFunction dialog) { openDialog_ = std::move(dialog); }
  void SetSaveDialog(SaveDialogFunction dialog) { saveDialog_ = std::move(dialog); }
  void SetChartImageDialog(ChartImageDialogFunction dialog) {
    chartImageDialog_ = std::move(dialog);
  }
  void SetArchiveDialog(ArchiveDialogFunction dialog) { archiveDialog_ = std::move(dialog); }

  void ActionFileExecute();
  // Shows a stretch of the archive chosen in the dialog: the samples of a day, its week, month or
  // year, and every energy day of the inverter.
  void ActionOpenArchiveExecute();
  void ActionRefreshExecute();
  // The stretch of the archive shown moved by its length (step > 0 later); the view is kept.
  void StepArchiveStretch(int step);
  // Whether a step leads to a stretch that holds a day of the inverter's samples.
  bool CanStepArchiveStretch(int step) const;
  // Whether a stretch of the archive is being read, to be shown once read.
  bool ArchiveReadUnderWay() const { return stretchRead_.UnderWay(); }
  // What the chart says of the stretch shown when it holds no sample; empty while one is shown
  // that holds samples, or a file.
  QString NoSamplesHint() const;
  // Whether a stretch of the archive is shown, and which.
  bool ShowsArchive() const { return archiveStretch_.has_value(); }
  const ArchiveStretch* ShownStretch() const {
    return archiveStretch_ ? &*archiveStretch_ : nullptr;
  }
  void ActionExportExecute();
  // The chart as shown, with the cursor line, saved as an image or put on the clipboard.
  void ActionSaveChartExecute();
  void ActionCopyChartExecute();
  // What a picture of the chart says above it: what is loaded, the days shown and the lines. A
  // stretch of the archive names its days itself.
  ChartCaption PictureCaption();

  // False when the loader refused the path (nothing changed).
  bool LoadFile(const std::string& path);
  // A download loaded its new pair: a file pair is shown now.
  void ForgetArchiveStretch();
  // What "File loaded" shows: the loaded file (with " (.ped)" after a whole pair) or what the
  // display shows of the stretch.
  QString LoadedName() const;
  // Where the archive the window uses is, for the user (no password); empty when not known.
  std::string ArchiveDescription() const;
  // The data folder, or "" when none is known.
  static std::string KnownDataFolder();
  // Where the archive the window uses is.
  static std::string ArchiveUrl();
  // Shows the archive's newest stretch of the inverter of the settings, as Open Archive would.
  void ShowNewestStretch();

 private:
  // Where a file to be written is proposed: in the folder last exported to, when it still exists;
  // else beside the loaded file, or in the data folder for a stretch of the archive.
  std::string InExportFolder(const std::string& proposedName) const;
  // The name proposed for what is shown: that of the loaded file (ofFile), or for a stretch of
  // the archive "Archive_<inverter>_<YYMMDD>".
  std::string ProposedName(const std::string& ofFile) const;
  // What a stretch that is read is for, when it comes.
  enum class StretchUse {
    Chosen,   // Open Archive, or the newest stretch: shown anew
    Refresh,  // read again, the view kept
    Step,     // Prev or Next: its samples alone, the view kept
  };
  // Reads a stretch on a thread of Qt's pool, replacing one still being read.
  void ReadStretch(StretchUse use, std::function<StretchAnswer()> read);
  // Shows a stretch read, or tells why it cannot be.
  void StretchRead(StretchUse use, StretchAnswer answer);
  // Drops what was read ahead and a stretch still being read.
  void DropArchiveReads();

  QWidget* window_;
  HistoryDisplay& display_;
  ChartLayer& chart_;
  LoadedHistory& history_;
  HistoryTables& tables_;
  WindowSettings& settings_;
  bool noSample_;
  OpenDialogFunction openDialog_;
  SaveDialogFunction saveDialog_;
  ChartImageDialogFunction chartImageDialog_;
  ArchiveDialogFunction archiveDialog_;
  // The stretch of the archive shown; empty while a file is.
  std::optional<ArchiveStretch> archiveStretch_;
  // The days of the shown inverter's samples, as the last full reading of the archive found.
  SampleSpan sampleSpan_;
  // The steps' samples, on a connection kept from one step to the next, and the stretch after
  // the one a step showed, in the direction of that step, read ahead. Shared with the step being
  // read, which may outlive the window.
  std::shared_ptr<SampleReadAhead> readAhead_;
  // The stretch a step being read leads to, and its direction: a further step goes on from it.
  std::optional<std::pair<ArchiveStretch, int>> stepping_;
  StretchUse reading_ = StretchUse::Chosen;
  BackgroundRead<StretchAnswer> stretchRead_;
};

// Stores the files of a download in the window's archive (made where it is missing) as inverter
// and, once they all are, what the archive is to remember of the download. Touches nothing of a
// window, so it runs on the download's thread. "" when all is stored, else what to tell the user
// (the files stay).
std::string ImportDownloadIntoArchive(const DownloadResult& result, const std::string& inverter);

// What the window's archive remembers of inverter's downloads, read without a window, so it runs
// on the download's thread; nullopt, with what to tell the user, when the archive is missing or
// cannot be read.
std::optional<RememberedDownloads> ReadRememberedDownloads(const std::string& inverter,
                                                           ArchiveNotice* notice);
