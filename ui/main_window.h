// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>

#include "history/history_loader.h"
#include "history/loaded_history.h"
#include "ui/file_actions.h"
#include "ui/history_display.h"
#include "ui/view_state.h"

class BackgroundPublisher;

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QFocusFrame;
class QLabel;
class QToolBar;
class ArchiveInverterCheck;
class HealthAfterDownload;
class ChartLayer;
class DownloadSession;
class DownloadWindow;
class EnergyChartController;
class ReadoutPanel;
class SampleChartController;
class ProgressDialog;
class TGradShape;
class WindowSettings;

// The main window of orvane: menu and tool bar, the chooser between the sample and the energy
// display, their control panels, the chart, the read-out of one sample and the name of the
// loaded history. It owns the loaded history, what the view shows of it and the two in-memory
// tables, and puts together the
// parts that work on them: the two displays' controllers, the read-out panel, the file and
// archive actions and the download's host.
class MainWindow : public QMainWindow, private HistoryDisplay {
  Q_OBJECT

 public:
  // startFile is loaded when the window is first shown (empty: nothing); noSample leaves out
  // the filler records between days.
  explicit MainWindow(std::string startFile = {}, bool noSample = false, QWidget* parent = nullptr);
  ~MainWindow() override;

  LoadedHistory& History() { return history_; }
  ViewState& View() { return view_; }
  HistoryTables& Tables() { return tables_; }
  ChartLayer* Chart() const { return chart_; }
  SampleChartController& SampleChart() { return *sampleChart_; }
  EnergyChartController& EnergyChart() { return *energyChart_; }
  FileActions& Files() { return *fileActions_; }

  // Replace the file dialogs and the choice of an archive stretch (tests choose without them).
  void SetOpenDialog(FileActions::OpenDialogFunction dialog);
  void SetSaveDialog(FileActions::SaveDialogFunction dialog);
  void SetChartImageDialog(FileActions::ChartImageDialogFunction dialog);
  void SetArchiveDialog(FileActions::ArchiveDialogFunction dialog);

  // Channel i (0..7) to its controls; any other index gives those of channel 0.
  TGradShape* ChannelSwatch(int channel) const;
  QCheckBox* ChannelCheck(int channel) const;
  QComboBox* ChannelCombo(int channel) const;
  int ChannelSeries(int channel) const;

  // True when the key was taken (Left and Right outside the energy display).
  bool FormKeyDown(int key);
  // Whether the Download menu's question to the archive, whether it holds the inverter of the
  // settings, is still to be answered.
  bool ArchiveQuestionUnderWay() const;
  // Whether a download runs (on its own thread), and its current progress dialog (null between
  // phases).
  bool DownloadRunning() const;
  // The window's download session (its link), while no download runs.
  DownloadSession& Downloads();
  ProgressDialog* DownloadProgress() const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  // HistoryDisplay: what a load changes in the window.
  void DisplayUpdateAfterLoad() override;
  void ComboBoxFileChange() override;
  void RedrawKeepingView() override;
  // Where Prev and Next of the archive's stretches lead, and what the chart says when a stretch
  // holds no sample.
  void ShowStretchState();
  bool ShowsEnergy() const override;
  void EnableHistoryActions() override;
  void FocusChart() override;
  ShownOnChart WhatTheChartShows() override;

  void CreateActions();
  void CreateLayout();
  QFrame* CreateFileChooser(QWidget* content);
  void ActionToolbarExecute();
  // Help: the program's version, the data folder, the archive's location and the licence; the
  // keyboard shortcuts.
  void ActionAboutExecute();
  void ActionShortcutsExecute();
  // File › Health…: the findings of the inverter shown (read from the archive in the background)
  // or, for a pair opened from files, of the checks that need no archive, newest first.
  void ActionHealthExecute();
  // Starts a download on its own thread with the window as its host; what it wrote is imported
  // into the archive as the inverter of the settings. A close asked for meanwhile ends the
  // download at once, and the window closes once it has ended and been imported.
  void ActionDownloadExecute();
  // A download of everything, or of the records after those the archive remembers (learnt on
  // the download's thread), and its end: the status bar's account, and for new records the
  // archive's newest stretch.
  void StartDownload(bool newRecords);
  void ShowDownloadEnd(const DownloadResult& result, bool stored, bool newRecords);
  // Download › Download New Records: only the records after those the archive holds of the
  // inverter of the settings, then the archive's newest stretch as Open Archive shows it.
  void ActionDownloadNewRecordsExecute();
  // After a download's import: its inverter's records go to the sinks of the settings file on a
  // worker thread; a sink that fails is told in the status bar, and its records wait.
  void PublishImportedDownload();
  // Reads the start file, once: after the window has been asked onto the screen, so that the
  // reading overlaps the window manager's mapping of it, before anything else queued, and at the
  // latest when the window is first exposed, so that its first paint shows the history.
  void FormShow();
  // The window's size as designed: the content at 100 % with the menu and the status bar.
  QSize DesignSize() const;
  // The frame the window manager gives the window, or an estimate of it until it is known.
  QMargins FrameMargins() const;
  // Sizes the window for the screen it opens on, as it was last closed where that fits, else as
  // designed, never beyond the screen's available area, and centres it there.
  void FitOnScreen();
  // Centres the window at its size on the available area of its screen.
  void CentreOnScreen();
  // Once the window manager has told the frame of a window placed with an estimated one.
  void PlaceInFrameTold();
  // False while a menu, a popup or a dialog is active: the keys are theirs then.
  bool KeysReachReadoutFirst() const;

  std::string startFile_;
  bool noSample_;
  bool shown_ = false;
  bool startFilePending_ = false;
  bool frameEstimated_ = false;  // placed before the window manager told its frame
  LoadedHistory history_;
  ViewState view_;
  std::unique_ptr<WindowSettings> settings_;
  HistoryTables tables_;

  QComboBox* ComboBoxFile = nullptr;
  ChartLayer* chart_ = nullptr;
  QLabel* emptyChartHint_ = nullptr;   // shown until a history is loaded
  QFocusFrame* focusFrame_ = nullptr;  // around the control with the focus
  // Ended before the window's widgets go: their destruction moves the focus.
  QMetaObject::Connection followFocus_;
  ReadoutPanel* readout_ = nullptr;
  std::unique_ptr<SampleChartController> sampleChart_;
  std::unique_ptr<EnergyChartController> energyChart_;
  std::unique_ptr<FileActions> fileActions_;
  std::unique_ptr<DownloadWindow> downloadWindow_;
  // Enables Download New Records while the archive holds the inverter of the settings.
  std::unique_ptr<ArchiveInverterCheck> inverterCheck_;
  // Tells the findings a download adds to the inverter's archive.
  std::unique_ptr<HealthAfterDownload> healthAfterDownload_;
  // Publishes what a download imported to the sinks of the settings file, made at the first.
  std::unique_ptr<BackgroundPublisher> publisher_;

  QAction* ActionFile = nullptr;
  QAction* ActionOpenArchive = nullptr;
  QAction* ActionRefresh = nullptr;
  QAction* ActionExport = nullptr;
  QAction* ActionSaveChart = nullptr;
  QAction* ActionCopyChart = nullptr;
  QAction* ActionHealth = nullptr;
  QAction* ActionToolbar = nullptr;
  QAction* ActionDownload = nullptr;
  QAction* ActionDownloadNewRecords = nullptr;
  QAction* ActionQuit = nullptr;
  QAction* ActionAbout = nullptr;
  QAction* ActionShortcuts = nullptr;
  QToolBar* toolBar_ = nullptr;
};
