// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusFrame>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "archive/clock_time.h"
#include "download/history_download.h"
#include "health/health_format.h"
#include "platform/message_box.h"
#include "publish/background_publisher.h"
#include "ui/archive_inverter_check.h"
#include "ui/chart_layer.h"
#include "ui/download_progress_text.h"
#include "ui/download_window.h"
#include "ui/energy_chart_controller.h"
#include "ui/health_after_download.h"
#include "ui/health_dialog.h"
#include "ui/health_markers.h"
#include "ui/readout_panel.h"
#include "ui/sample_chart_controller.h"
#include "ui/window_help.h"
#include "ui/window_settings.h"
#include "ui/window_style.h"
#include "ui/window_widgets.h"

// Resources of a static library must be registered by name, outside any namespace.
static void RegisterIcons() { Q_INIT_RESOURCE(ui_icons); }

namespace {

constexpr int kClientWidth = 818;
constexpr int kClientHeight = 606;
constexpr int kMenuBarHeight = 24;
constexpr int kToolBarHeight = 26;
constexpr int kChartMinimumWidth = 320;
constexpr int kChartMinimumHeight = 200;
constexpr char kEmptyChartHint[] =
    "Open a history file (Ctrl+O) or download from the inverter (Ctrl+D)";
// What a window manager's frame may take before it is known, in device pixels.
constexpr int kEstimatedTitleBar = 32;
constexpr int kEstimatedBorder = 4;

// Disables the enabled ones of some actions for its lifetime and enables them again after.
class ActionsHeld {
 public:
  explicit ActionsHeld(std::initializer_list<QAction*> actions) {
    for (QAction* action : actions) {
      if (!action->isEnabled()) continue;
      action->setEnabled(false);
      held_.push_back(action);
    }
  }
  ActionsHeld(const ActionsHeld&) = delete;
  ActionsHeld& operator=(const ActionsHeld&) = delete;
  ~ActionsHeld() {
    for (QAction* action : held_) action->setEnabled(true);
  }

 private:
  std::vector<QAction*> held_;
};

// The event that has the window read its start file.
QEvent::Type ReadStartFileEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace

MainWindow::MainWindow(std::string startFile, bool noSample, QWidget* parent)
    : QMainWindow(parent),
      startFile_(std::move(startFile)),
      noSample_(noSample),
      settings_(std::make_unique<WindowSettings>()) {
  RegisterIcons();
  UseWindowStyle();
  QFont windowFont(QStringLiteral("DejaVu Sans"));
  windowFont.setPixelSize(kWindowFontPixels);
  // The program's font is the window's: its menus and dialogs match it, and a line edit, which
  // first lays out its text in the program's font, loads no font of its own.
  if (QApplication::font() != windowFont) QApplication::setFont(windowFont);
  setFont(windowFont);
  setWindowTitle(QStringLiteral("%1 - %2").arg("Data Analyzer", "Version 1.3.2"));
  setContextMenuPolicy(Qt::PreventContextMenu);

  CreateLayout();
  CreateActions();

  ComboBoxFile->setEnabled(false);
  for (QAction* needsHistory :
       {ActionRefresh, ActionExport, ActionSaveChart, ActionCopyChart, ActionHealth})
    needsHistory->setEnabled(false);
  toolBar_->hide();
  statusBar()->setObjectName(QStringLiteral("StatusBar"));
  resize(DesignSize());
  // The panels' place before either is first shown, laid out as designed.
  for (QFrame* panel : {sampleChart_->Panel(), energyChart_->Panel()}) {
    panel->setGeometry(8, 65, 166, 352);
    panel->layout()->activate();
  }

  DefineTables(tables_);

  // The window sees every key before the focused control does (while no menu, popup or dialog
  // is active).
  qApp->installEventFilter(this);
  // The control with the focus is framed, whichever it is (ui/window_style.h).
  focusFrame_ = Named(new QFocusFrame(this), "FocusFrame");
  followFocus_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    focusFrame_->setWidget(now != nullptr && now->window() == this ? now : nullptr);
  });
}

MainWindow::~MainWindow() {
  disconnect(followFocus_);
  qApp->removeEventFilter(this);
}

void MainWindow::SetOpenDialog(FileActions::OpenDialogFunction dialog) {
  fileActions_->SetOpenDialog(std::move(dialog));
}

void MainWindow::SetSaveDialog(FileActions::SaveDialogFunction dialog) {
  fileActions_->SetSaveDialog(std::move(dialog));
}

void MainWindow::SetChartImageDialog(FileActions::ChartImageDialogFunction dialog) {
  fileActions_->SetChartImageDialog(std::move(dialog));
}

void MainWindow::SetArchiveDialog(FileActions::ArchiveDialogFunction dialog) {
  fileActions_->SetArchiveDialog(std::move(dialog));
}

TGradShape* MainWindow::ChannelSwatch(int channel) const {
  return sampleChart_->ChannelSwatch(channel);
}

QCheckBox* MainWindow::ChannelCheck(int channel) const {
  return sampleChart_->ChannelCheck(channel);
}

QComboBox* MainWindow::ChannelCombo(int channel) const {
  return sampleChart_->ChannelCombo(channel);
}

int MainWindow::ChannelSeries(int channel) const {
  return SampleChartController::ChannelSeries(channel);
}

void MainWindow::CreateActions() {
  auto action = [this](const char* name, const char* text, const char* icon) {
    auto* created = new QAction(QString::fromUtf8(text), this);
    created->setObjectName(QString::fromLatin1(name));
    if (icon) created->setIcon(SvgIcon(QStringLiteral(":/ui/icons/%1.svg").arg(icon)));
    return created;
  };
  ActionFile = action("ActionFile", "&Open", "open");
  ActionFile->setToolTip(QStringLiteral("Open Data File"));
  ActionOpenArchive = action("ActionOpenArchive", "Open Arc&hive\u2026", nullptr);
  ActionRefresh = action("ActionRefresh", "&Refresh", "refresh");
  ActionRefresh->setToolTip(QStringLiteral("Refresh Data File"));
  ActionExport = action("ActionExport", "&Export", "export");
  ActionSaveChart = action("ActionSaveChart", "Save Chart &As\u2026", nullptr);
  ActionCopyChart = action("ActionCopyChart", "Copy &Chart", nullptr);
  ActionHealth = action("ActionHealth", "Hea&lth\u2026", nullptr);
  ActionToolbar = action("ActionToolbar", "&Show Toolbar", nullptr);
  ActionToolbar->setCheckable(true);
  ActionDownload = action("ActionDownload", "&Download", "download");
  ActionDownloadNewRecords = action("ActionDownloadNewRecords", "Download &New Records", nullptr);
  ActionQuit = action("ActionQuit", "&Quit", nullptr);
  ActionAbout = action("ActionAbout", "&About orvane", nullptr);
  ActionShortcuts = action("ActionShortcuts", "&Keyboard shortcuts", nullptr);
  for (const WindowShortcut& shortcut : WindowShortcuts())
    findChild<QAction*>(QString::fromLatin1(shortcut.action))
        ->setShortcut(QKeySequence(QString::fromLatin1(shortcut.keys)));

  FileActions* files = fileActions_.get();
  connect(ActionFile, &QAction::triggered, this, [files] { files->ActionFileExecute(); });
  connect(ActionOpenArchive, &QAction::triggered, this,
          [files] { files->ActionOpenArchiveExecute(); });
  connect(ActionRefresh, &QAction::triggered, this, [files] { files->ActionRefreshExecute(); });
  connect(ActionToolbar, &QAction::triggered, this, &MainWindow::ActionToolbarExecute);
  connect(ActionExport, &QAction::triggered, this, [files] { files->ActionExportExecute(); });
  connect(ActionSaveChart, &QAction::triggered, this, [files] { files->ActionSaveChartExecute(); });
  connect(ActionCopyChart, &QAction::triggered, this, [files] { files->ActionCopyChartExecute(); });
  connect(ActionHealth, &QAction::triggered, this, &MainWindow::ActionHealthExecute);
  connect(ActionDownload, &QAction::triggered, this, &MainWindow::ActionDownloadExecute);
  connect(ActionDownloadNewRecords, &QAction::triggered, this,
          &MainWindow::ActionDownloadNewRecordsExecute);
  // During a download Quit closes the window as its close button does: the download ends first.
  connect(ActionQuit, &QAction::triggered, this, &QWidget::close);
  connect(ActionAbout, &QAction::triggered, this, &MainWindow::ActionAboutExecute);
  connect(ActionShortcuts, &QAction::triggered, this, &MainWindow::ActionShortcutsExecute);

  QMenuBar* menus = menuBar();
  menus->setFixedHeight(kMenuBarHeight);
  QMenu* fileMenu = menus->addMenu(QStringLiteral("&File"));
  fileMenu->addAction(ActionFile);
  fileMenu->addAction(ActionOpenArchive);
  fileMenu->addAction(ActionRefresh);
  fileMenu->addAction(ActionExport);
  fileMenu->addSeparator();
  fileMenu->addAction(ActionSaveChart);
  fileMenu->addAction(ActionCopyChart);
  fileMenu->addSeparator();
  fileMenu->addAction(ActionHealth);
  fileMenu->addSeparator();
  fileMenu->addAction(ActionQuit);
  menus->addMenu(QStringLiteral("&Toolbar"))->addAction(ActionToolbar);
  QMenu* downloadMenu = menus->addMenu(QStringLiteral("&Download"));
  downloadMenu->addAction(ActionDownload);
  downloadMenu->addAction(ActionDownloadNewRecords);
  // Whether the archive holds the inverter is asked afresh each time the menu opens (another
  // program may have imported its first download meanwhile), in the background: the menu opens
  // at once even when the archive's server does not answer, and the item follows the answer.
  inverterCheck_ = std::make_unique<ArchiveInverterCheck>([this](bool holds) {
    // A download holds the item disabled until it has ended.
    if (!downloadWindow_->Running()) ActionDownloadNewRecords->setEnabled(holds);
  });
  // The findings a download adds, in the status bar after what it brought.
  healthAfterDownload_ =
      std::make_unique<HealthAfterDownload>([this](const std::vector<HealthFinding>& added) {
        if (added.empty()) return;
        const QString brought = statusBar()->currentMessage();
        const QString findings = QString::fromStdString(FindingsSummary(added));
        statusBar()->showMessage(brought.isEmpty() ? findings : brought + "; " + findings);
      });
  connect(downloadMenu, &QMenu::aboutToShow, this,
          [this] { inverterCheck_->Ask(FileActions::ArchiveUrl(), settings_->Inverter()); });
  ActionDownloadNewRecords->setEnabled(false);
  QMenu* helpMenu = menus->addMenu(QStringLiteral("&Help"));
  helpMenu->addAction(ActionShortcuts);
  helpMenu->addAction(ActionAbout);

  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName(QStringLiteral("ToolBar1"));
  toolBar_->setFixedHeight(kToolBarHeight);
  toolBar_->setMovable(false);
  toolBar_->setFloatable(false);
  toolBar_->setIconSize(QSize(16, 16));
  toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  toolBar_->addAction(ActionFile);
  toolBar_->addAction(ActionRefresh);
  toolBar_->addAction(ActionExport);
  toolBar_->addSeparator();
  toolBar_->addAction(ActionDownload);
  addToolBar(Qt::TopToolBarArea, toolBar_);
}

void MainWindow::CreateLayout() {
  // Where even the smallest layout does not fit the screen, the content scrolls.
  auto* scroller = Named(new QScrollArea(this), "ContentScroller");
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  scroller->setFocusPolicy(Qt::NoFocus);
  setCentralWidget(scroller);
  auto* content = Named(new QWidget(scroller), "Content");
  scroller->setWidget(content);

  QFrame* chooser = CreateFileChooser(content);
  // The chart joins the content once the panels are made, so that the Tab key goes down the
  // panels before it reaches the chart.
  chart_ = Named(new ChartLayer(nullptr), "Chart1");
  chart_->setGeometry(180, 6, 632, 411);
  chart_->setMinimumSize(kChartMinimumWidth, kChartMinimumHeight);
  chart_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  emptyChartHint_ = Named(new QLabel(QString::fromUtf8(kEmptyChartHint), chart_), "EmptyChartHint");
  emptyChartHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette hintPalette = emptyChartHint_->palette();
  hintPalette.setColor(QPalette::WindowText, Qt::darkGray);
  emptyChartHint_->setPalette(hintPalette);
  auto* hintPlace = new QVBoxLayout(chart_);
  hintPlace->addWidget(emptyChartHint_, 0, Qt::AlignCenter);
  // The read-out joins the content after the chart too: Tab reaches its fields after the chart.
  readout_ = new ReadoutPanel(nullptr);
  sampleChart_ = std::make_unique<SampleChartController>(content, *chart_, *readout_, view_,
                                                         history_, tables_, *settings_);
  energyChart_ = std::make_unique<EnergyChartController>(content, *chart_, view_, tables_);
  chart_->setParent(content);
  readout_->setParent(content);
  HistoryDisplay& display = *this;
  fileActions_ = std::make_unique<FileActions>(this, display, *chart_, history_, tables_,
                                               *settings_, noSample_);
  downloadWindow_ =
      std::make_unique<DownloadWindow>(this, history_, tables_, display, *fileActions_);

  // The designed layout at its preferred size; the chart takes any room beyond it, and the gaps
  // and rows give way where there is less.
  auto* rows = new QVBoxLayout(content);
  // Below its least size the content scrolls rather than squeezing its panels.
  rows->setSizeConstraint(QLayout::SetMinimumSize);
  rows->setContentsMargins(8, 0, 6, 0);
  rows->setSpacing(0);
  AddGap(rows, 6);
  auto* top = new QHBoxLayout;
  top->setSpacing(0);
  auto* left = new QVBoxLayout;
  left->setSpacing(0);
  left->addWidget(chooser);
  AddGap(left, 6);
  // The two panels take turns in one place.
  left->addWidget(sampleChart_->Panel());
  left->addWidget(energyChart_->Panel());
  left->addStretch(1);
  top->addLayout(left);
  AddGap(top, 6);
  top->addWidget(chart_, 1);
  rows->addLayout(top, 1);
  AddGap(rows, 7);
  rows->addWidget(readout_);
  AddGap(rows, 11);
}

QFrame* MainWindow::CreateFileChooser(QWidget* content) {
  QFrame* chooser = RaisedPanel(content, "PanelFile");
  chooser->setFixedWidth(166);
  auto* lines = new QVBoxLayout(chooser);
  lines->setContentsMargins(7, 0, 7, 0);
  lines->setSpacing(0);
  AddGap(lines, 5);
  lines->addWidget(Caption(chooser, "File to show"));
  AddGap(lines, 5);
  ComboBoxFile = DropDownList(chooser, "ComboBoxFile", 150);
  lines->addWidget(ComboBoxFile);
  AddGap(lines, 7);
  ComboBoxFile->addItems({QStringLiteral("Data"), QStringLiteral("Energy data")});
  ComboBoxFile->setCurrentIndex(-1);
  connect(ComboBoxFile, &QComboBox::activated, this, &MainWindow::ComboBoxFileChange);
  return chooser;
}

void MainWindow::ShowStretchState() {
  sampleChart_->EnableStretchSteps(fileActions_->CanStepArchiveStretch(-1),
                                   fileActions_->CanStepArchiveStretch(+1));
  // The hint over the chart: how to fill it before anything is loaded, and for a stretch of the
  // archive without samples, which days those are.
  const QString noSamples = ShowsEnergy() ? QString() : fileActions_->NoSamplesHint();
  emptyChartHint_->setText(noSamples.isEmpty() ? QString::fromUtf8(kEmptyChartHint) : noSamples);
  emptyChartHint_->setVisible(!noSamples.isEmpty() || history_.Empty());
}

void MainWindow::DisplayUpdateAfterLoad() {
  if (history_.FilesLoaded() == LoadedKinds::kBoth) {
    ComboBoxFile->setEnabled(true);
    ComboBoxFile->setCurrentIndex(0);
  } else {
    ComboBoxFile->setEnabled(false);
    ComboBoxFile->setCurrentIndex(history_.FilesLoaded() == LoadedKinds::kEnergyOnly ? 1 : 0);
  }
  const bool archive = fileActions_->ShowsArchive();
  energyChart_->SetWholeArchive(archive);
  if (archive) {
    sampleChart_->SetStretchSteps([this](int step) { fileActions_->StepArchiveStretch(step); });
    ClockDay first, last;
    StretchDays(*fileActions_->ShownStretch(), &first, &last);
    sampleChart_->SetStretchDays(DateTimeOfDay(first), DateTimeOfDay(last + 1));
  } else {
    sampleChart_->SetStretchSteps(nullptr);
  }
  readout_->ShowLoadedName(fileActions_->LoadedName());
  ShowStretchState();
  // The day view marks the days the health checks flag.
  const DateTime now = DateTimeOfClock(LocalClockNow());
  if (const ArchiveStretch* stretch = fileActions_->ShownStretch()) {
    energyChart_->Markers().ReadArchive(FileActions::ArchiveUrl(), stretch->inverter, now);
  } else {
    energyChart_->Markers().CheckPair(history_, now);
  }
}

void MainWindow::ComboBoxFileChange() {
  if (ComboBoxFile->currentIndex() == 0) {
    energyChart_->HideDisplay();
    sampleChart_->ShowDisplay();
  } else {
    sampleChart_->HideDisplay();
    energyChart_->ShowDisplay();
  }
  // A stretch of the archive is named after what the display shows of it.
  if (fileActions_->ShowsArchive()) readout_->ShowLoadedName(fileActions_->LoadedName());
  ShowStretchState();
}

void MainWindow::RedrawKeepingView() {
  if (ShowsEnergy()) {
    energyChart_->DrawEnergyChart();
  } else {
    sampleChart_->RedrawKeepingView();
  }
  ShowStretchState();
}

bool MainWindow::ShowsEnergy() const { return ComboBoxFile->currentIndex() == 1; }

void MainWindow::EnableHistoryActions() {
  for (QAction* needsHistory :
       {ActionRefresh, ActionExport, ActionSaveChart, ActionCopyChart, ActionHealth})
    needsHistory->setEnabled(true);
}

void MainWindow::FocusChart() { chart_->setFocus(); }

ShownOnChart MainWindow::WhatTheChartShows() {
  return ComboBoxFile->currentIndex() == 0 ? sampleChart_->WhatTheChartShows()
                                           : energyChart_->WhatTheChartShows();
}

bool MainWindow::FormKeyDown(int key) { return sampleChart_->KeyDown(key); }

bool MainWindow::ArchiveQuestionUnderWay() const { return inverterCheck_->UnderWay(); }

void MainWindow::ActionToolbarExecute() {
  const bool show = !view_.toolbarShown;
  toolBar_->setVisible(show);
  view_.toolbarShown = show;
  ActionToolbar->setChecked(show);
  // The content keeps its size, unless the window fills the screen.
  if (!isMaximized() && !isFullScreen())
    resize(width(), height() + (show ? kToolBarHeight : -kToolBarHeight));
}

void MainWindow::ActionAboutExecute() {
  platform::ShowMessageBox(AboutText(ORVANE_VERSION, FileActions::KnownDataFolder(),
                                     fileActions_->ArchiveDescription(), ORVANE_LICENCE),
                           "About orvane", platform::MessageButtons::Ok,
                           platform::MessageIcon::Information);
}

void MainWindow::ActionShortcutsExecute() {
  platform::ShowMessageBox(ShortcutsText(), "Keyboard shortcuts", platform::MessageButtons::Ok,
                           platform::MessageIcon::Information);
}

void MainWindow::ActionHealthExecute() {
  auto* dialog = new THealthDialog(fileActions_->LoadedName(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  const DateTime now = DateTimeOfClock(LocalClockNow());
  if (const ArchiveStretch* stretch = fileActions_->ShownStretch()) {
    dialog->ReadArchive(FileActions::ArchiveUrl(), stretch->inverter, now);
  } else {
    dialog->CheckPair(history_, now);
  }
  dialog->show();
}

void MainWindow::StartDownload(bool newRecords) {
  // The actions that open a file dialog, load a history or start another download wait for the
  // download's end: a load would replace the history the download's pair is loaded into.
  auto held = std::make_shared<ActionsHeld>(
      std::initializer_list<QAction*>{ActionFile, ActionOpenArchive, ActionRefresh, ActionExport,
                                      ActionSaveChart, ActionDownload, ActionDownloadNewRecords});
  statusBar()->clearMessage();
  healthAfterDownload_->Before(FileActions::ArchiveUrl(), settings_->Inverter());
  downloadWindow_->Start(
      newRecords ? DownloadWindow::Read::kNewRecords : DownloadWindow::Read::kEverything,
      settings_->Inverter(),
      [this, held, newRecords](const DownloadResult& result, bool stored) mutable {
        held.reset();
        if (stored) PublishImportedDownload();
        if (downloadWindow_->CloseRequested()) {
          close();
          return;
        }
        ShowDownloadEnd(result, stored, newRecords);
        healthAfterDownload_->After();
      },
      [this] { healthAfterDownload_->ImportStarts(); });
}

void MainWindow::ShowDownloadEnd(const DownloadResult& result, bool stored, bool newRecords) {
  if (result.end != DownloadEnd::kComplete) return;
  if (newRecords) {
    if (!stored) return;
    // The new records alone are a day or so: the window shows them with the archive's before
    // them.
    fileActions_->ShowNewestStretch();
    // A download that fell back to everything keeps its notice in the status bar.
    if (result.read != DownloadRead::kNewRecords) return;
  }
  statusBar()->showMessage(
      QString::fromStdString(DownloadedText(result.samples, result.energyRecords)));
}

void MainWindow::PublishImportedDownload() {
  if (!publisher_) {
    publisher_ = std::make_unique<BackgroundPublisher>(
        FileActions::ArchiveUrl(), [this](const std::string& line) {
          statusBar()->showMessage(QString::fromStdString(line));
        });
  }
  publisher_->Publish(settings_->Inverter());
}

void MainWindow::ActionDownloadExecute() { StartDownload(false); }

void MainWindow::ActionDownloadNewRecordsExecute() { StartDownload(true); }

bool MainWindow::DownloadRunning() const { return downloadWindow_->Running(); }

DownloadSession& MainWindow::Downloads() { return downloadWindow_->Session(); }

ProgressDialog* MainWindow::DownloadProgress() const { return downloadWindow_->Progress(); }

void MainWindow::FormShow() {
  if (!startFilePending_) return;
  startFilePending_ = false;
  if (startFile_.empty() || !fileActions_->LoadFile(startFile_)) return;
  DisplayUpdateAfterLoad();
  EnableHistoryActions();
  ComboBoxFileChange();
  FocusChart();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  frameEstimated_ = frameGeometry() == geometry();
  FitOnScreen();
  startFilePending_ = true;
  // Ahead of what is queued already, such as the empty chart's first drawing.
  QCoreApplication::postEvent(this, new QEvent(ReadStartFileEvent()), Qt::HighEventPriority);
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  PlaceInFrameTold();
}

QSize MainWindow::DesignSize() const {
  return {kClientWidth, kClientHeight - kToolBarHeight + statusBar()->sizeHint().height()};
}

QMargins MainWindow::FrameMargins() const {
  const QRect frame = frameGeometry();
  const QRect inner = geometry();
  const QMargins told(inner.left() - frame.left(), inner.top() - frame.top(),
                      frame.right() - inner.right(), frame.bottom() - inner.bottom());
  // A frame that does not surround the window is none the window manager has told yet.
  if (frame != inner && frame.contains(inner) && told.top() >= 0) return told;
  // Not framed yet: room for a generous title bar and border, in device pixels.
  const double ratio = devicePixelRatioF();
  const int border = static_cast<int>(std::ceil(kEstimatedBorder / ratio));
  return {border, static_cast<int>(std::ceil(kEstimatedTitleBar / ratio)), border, border};
}

void MainWindow::FitOnScreen() {
  const QScreen* shownOn = screen();
  if (shownOn == nullptr) return;
  const QRect area = shownOn->availableGeometry();
  const QSize room = area.size().shrunkBy(FrameMargins());
  const QSize kept = settings_->WindowSize();
  const bool keptFits =
      kept.isValid() && kept.width() <= room.width() && kept.height() <= room.height();
  resize((keptFits ? kept : DesignSize()).boundedTo(room));
  CentreOnScreen();
}

void MainWindow::CentreOnScreen() {
  const QScreen* shownOn = screen();
  if (shownOn == nullptr) return;
  const QRect area = shownOn->availableGeometry();
  // Centred, but never starting before the area: the title and menu bar stay in view. A frame
  // not known yet counts as none, so that a window without one is centred exactly.
  const QSize frame = frameGeometry().size();
  auto start = [](int areaStart, int areaLength, int length) {
    return areaStart + std::max(0, (areaLength - length) / 2);
  };
  move(start(area.x(), area.width(), frame.width()),
       start(area.y(), area.height(), frame.height()));
}

void MainWindow::PlaceInFrameTold() {
  // The window manager framed the window after it was placed with an estimated frame: centred
  // again with the frame it has, at the size it has by now (a first maximise or a size the
  // window manager asked for is kept).
  if (!frameEstimated_ || frameGeometry() == geometry() || !frameGeometry().contains(geometry()))
    return;
  frameEstimated_ = false;
  if (!isMaximized() && !isFullScreen()) CentreOnScreen();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A download under way ends at once, its whole records kept and imported, and the window closes
  // after it; the tables stay until then.
  if (downloadWindow_->Running()) {
    downloadWindow_->RequestClose();
    event->ignore();
    return;
  }
  settings_->SetWindowSize(normalGeometry().size());
  ReleaseTables(tables_);
  QMainWindow::closeEvent(event);
}

bool MainWindow::KeysReachReadoutFirst() const {
  return QApplication::activePopupWidget() == nullptr &&
         QApplication::activeModalWidget() == nullptr && menuBar()->activeAction() == nullptr;
}

bool MainWindow::event(QEvent* event) {
  if (event->type() != ReadStartFileEvent()) return QMainWindow::event(event);
  FormShow();
  return true;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // A frame put around the window where it stands moves nothing: it is known by the first
  // exposure.
  if (event->type() == QEvent::Expose && watched == windowHandle()) PlaceInFrameTold();
  if (startFilePending_ && event->type() == QEvent::Expose && watched == windowHandle()) {
    FormShow();
    // Laid out as loaded before the paint that the exposure brings.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this && KeysReachReadoutFirst() &&
      FormKeyDown(static_cast<QKeyEvent*>(event)->key()))
    return true;
  return QMainWindow::eventFilter(watched, event);
}
