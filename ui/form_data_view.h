#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_stretch.h"
#include "history/date_time.h"
#include "history/history_loader.h"
#include "history/window_state.h"
#include "ui/sample_display.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolBar;
class ChartLayer;
class HistoryArchive;
class TGradShape;
class WindowSettings;
struct DownloadResult;

// The main window of orvane: menu and tool bar, the chooser between the sample and the energy
// display, their control panels, the chart with its cursor line, the read-out of one sample and
// the name of the loaded file. It owns the window state and the two in-memory tables.
//
// Positions on the sample chart (firstShownIndex, lastShownIndex, cursorIndex) count rows of
// ClientDataSetData; the read-out shows the slot of sampleRecords that such a row was made from.
class TFormDataView : public QMainWindow {
  Q_OBJECT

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
  // the day. False when the user cancels.
  using ArchiveDialogFunction = std::function<bool(QWidget* parent, HistoryArchive& archive,
                                                   std::string* inverter, ClockDay* day)>;

  // startFile is loaded when the window is first shown (empty: nothing); noSample leaves out
  // the filler records between days.
  explicit TFormDataView(std::string startFile = {}, bool noSample = false,
                         QWidget* parent = nullptr);
  ~TFormDataView() override;

  MainWindowState& State() { return *state_; }
  HistoryTables& Tables() { return tables_; }
  ChartLayer* Chart() const { return Chart1; }
  // Replace the file-open dialog and the export's save dialog SaveDialogCVS (tests choose files
  // without them).
  void SetOpenDialog(OpenDialogFunction dialog);
  void SetSaveDialog(SaveDialogFunction dialog);
  void SetChartImageDialog(ChartImageDialogFunction dialog);
  void SetArchiveDialog(ArchiveDialogFunction dialog);

  // Channel i (0..7) to its controls; any other index gives those of channel 0.
  TGradShape* ChannelSwatch(int channel) const;
  QCheckBox* ChannelCheck(int channel) const;
  QComboBox* ChannelCombo(int channel) const;
  int ChannelSeries(int channel) const;

  // Actions and window events.
  void ActionFileExecute();
  // Shows a stretch of the archive: the newest samples and energy days of an inverter up to a
  // day, loaded as a file is.
  void ActionOpenArchiveExecute();
  void ActionRefreshExecute();
  void ActionToolbarExecute();
  void ActionExportExecute();
  // The chart as shown, with the cursor line, saved as an image or put on the clipboard.
  void ActionSaveChartExecute();
  void ActionCopyChartExecute();
  // Runs a download with this window as its host and imports what it wrote into the archive, as
  // the inverter of the settings. A close asked for meanwhile ends the download after the
  // exchange under way, and the window closes once it has ended and been imported.
  void ActionDownloadExecute();
  // Download › Download New Records: only the records after those the archive holds of the
  // inverter of the settings, then the archive's newest stretch as Open Archive shows it.
  void ActionDownloadNewRecordsExecute();
  void FormShow();
  // Shows what the last load brought: the file chooser's state and the loaded file's name.
  void DisplayUpdateAfterLoad();

  // The sample chart.
  void DrawChannel(int channel);
  void ClearReadoutIfNoChannel();
  void ComboBoxFileChange();
  void RadioButtonAllSamplesClick();
  void RadioButtonSingleDayClick();
  void ComboBoxSingleDayChange();

  // The energy display.
  void DrawEnergyChart();
  void RadioButtonDayClick();
  void RadioButtonMonthClick();
  void RadioButtonYearClick();
  void RadioButtonTotalClick();
  void PngBitBtnPrevClick();
  void PngBitBtnNextClick();

  // The read-out.
  void ShowReadout(int index, int x);
  void ClearReadout();
  void OnClickSeries(int series, int pointIndex, Qt::MouseButton button, QPoint pixel);
  void Chart1ClickBackground(Qt::MouseButton button, QPoint pixel);
  // True when the key was taken (Left and Right outside the energy display).
  bool FormKeyDown(int key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class DownloadWindow;

  void CreateActions();
  void CreateLayout();
  void CreateFileChooser(QWidget* content);
  void CreatePanelData(QWidget* content);
  void CreatePanelEnergyData(QWidget* content);
  void CreateChart(QWidget* content);
  void CreateReadout(QWidget* content);
  void SetUpChartDesign();
  // The channels as the last run left them: ticked or not, with their quantities.
  void RestoreChannels();
  void RememberChannel(int channel);
  // Where a file to be written is proposed: in the folder last exported to, when it still exists;
  // else beside the loaded file, or in the data folder for a stretch of the archive.
  std::string InExportFolder(const std::string& proposedName) const;
  // Centres the window on the screen it opens on, inside that screen's available area.
  void PlaceOnScreen();
  // False while a menu, a popup or a dialog is active: the keys are theirs then.
  bool KeysReachReadoutFirst() const;
  // After the time axis moved, the cursor line goes back to the time it marks.
  void KeepCursorLineOnItsTime();
  // False when the loader refused the path (nothing changed).
  bool LoadFile(const std::string& path);
  // Opens the archive the window uses; false after telling the user why it cannot.
  bool OpenArchive(HistoryArchive& archive);
  // Stores the files of a download in the archive and, once they all are, what the archive is to
  // remember of the download; a failure is told once and leaves the files. True when stored.
  bool ImportIntoArchive(const DownloadResult& result);
  // Download New Records is enabled while the archive holds the inverter of the settings.
  void EnableDownloadNewRecords();
  // Loads a stretch of the archive; false after telling the user why nothing was loaded.
  bool LoadStretch(HistoryArchive& archive, const ArchiveStretch& stretch);
  // The first active line series, -1 when none.
  int FirstActiveLineSeries() const;
  void BringCursorIntoShownRange();
  // The view handlers: the newest period of the view, its navigation and its time labels.
  void SelectEnergyView(uint8_t view);
  void StepEnergyChart(int step);

  std::string startFile_;
  bool noSample_;
  bool shown_ = false;
  std::unique_ptr<MainWindowState> state_;
  std::unique_ptr<WindowSettings> settings_;
  HistoryTables tables_;
  std::vector<DayRun> dayRuns_;
  DateTime cursorTime_ = 0;  // the time the cursor line marks
  OpenDialogFunction openDialog_;
  SaveDialogFunction saveDialog_;
  ChartImageDialogFunction chartImageDialog_;
  ArchiveDialogFunction archiveDialog_;
  // The stretch of the archive shown; empty while a file is.
  std::optional<ArchiveStretch> archiveStretch_;
  std::unique_ptr<DownloadWindow> downloadWindow_;
  bool closeRequested_ = false;

  QAction* ActionFile = nullptr;
  QAction* ActionOpenArchive = nullptr;
  QAction* ActionRefresh = nullptr;
  QAction* ActionExport = nullptr;
  QAction* ActionSaveChart = nullptr;
  QAction* ActionCopyChart = nullptr;
  QAction* ActionToolbar = nullptr;
  QAction* ActionDownload = nullptr;
  QAction* ActionDownloadNewRecords = nullptr;
  QToolBar* ToolBar1 = nullptr;

  QComboBox* ComboBoxFile = nullptr;
  QFrame* PanelData = nullptr;
  std::array<TGradShape*, kChannels> GradShapes{};
  std::array<QCheckBox*, kChannels> CheckBoxes{};
  std::array<QComboBox*, kChannels> ComboBoxes{};
  QRadioButton* RadioButtonAllSamples = nullptr;
  QRadioButton* RadioButtonSingleDay = nullptr;
  QComboBox* ComboBoxSingleDay = nullptr;

  QFrame* PanelEnergyData = nullptr;
  QRadioButton* RadioButtonDay = nullptr;
  QRadioButton* RadioButtonMonth = nullptr;
  QRadioButton* RadioButtonYear = nullptr;
  QRadioButton* RadioButtonTotal = nullptr;
  QPushButton* PngBitBtnPrev = nullptr;
  QPushButton* PngBitBtnNext = nullptr;
  QLabel* Label8 = nullptr;

  ChartLayer* Chart1 = nullptr;
  TGradShape* Bevel1 = nullptr;

  QLineEdit* EditEventDate = nullptr;
  QLineEdit* EditEventHour = nullptr;
  QLineEdit* EditFile = nullptr;
  QLineEdit* EditString1Volt = nullptr;
  QLineEdit* EditString1Curr = nullptr;
  QLineEdit* EditString2Volt = nullptr;
  QLineEdit* EditString2Curr = nullptr;
  QLineEdit* EditVolt1Out = nullptr;
  QLineEdit* EditCurr1Out = nullptr;
  QLineEdit* EditVolt2Out = nullptr;
  QLineEdit* EditCurr2Out = nullptr;
  QLineEdit* EditVolt3Out = nullptr;
  QLineEdit* EditCurr3Out = nullptr;
  QLineEdit* EditPower = nullptr;
  QLineEdit* EditTempSys = nullptr;
};
