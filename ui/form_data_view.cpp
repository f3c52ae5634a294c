/*
 * Builds the data window from widgets at fixed pixel positions and runs its file, archive, export
 * and download actions. To show something new, a loader fills state_ and tables_, archiveStretch_
 * is set or cleared, DisplayUpdateAfterLoad names the source, and ComboBoxFileChange brings up the
 * chosen view. DownloadWindow lends the same members to a download, which runs inside the action's
 * handler and lets the window handle events as it waits. The file actions are therefore disabled
 * meanwhile, and a close asked for then is put off through closeRequested_. Finished downloads are
 * stored in the archive under the inverter of the settings.
 */
#include "ui/form_data_view.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QSvgRenderer>
#include <QToolBar>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <utility>
#include <vector>

#include "archive/archive_location.h"
#include "archive/clock_time.h"
#include "archive/history_archive.h"
#include "archive/pair_import.h"
#include "download/download_host.h"
#include "download/history_download.h"
#include "history/history_messages.h"
#include "history/text_export.h"
#include "platform/message_box.h"
#include "shell/debug_log.h"
#include "shell/process_settings.h"
#include "ui/chart_layer.h"
#include "ui/form_open_archive.h"
#include "ui/form_progress.h"
#include "ui/grad_shape.h"
#include "ui/window_settings.h"

// Resources of a static library must be registered by name, outside any namespace.
static void RegisterIcons() { Q_INIT_RESOURCE(ui_icons); }

namespace {

// The size inside the frame with the toolbar shown. The window starts without it, at 606 - 26 =
// 580 pixels high, and ActionToolbarExecute adds or takes away kToolBarHeight, so the content
// keeps its height.
constexpr int kClientWidth = 818;
constexpr int kClientHeight = 606;
constexpr int kMenuBarHeight = 24;
constexpr int kToolBarHeight = 26;
// The texts are laid out for a font 11 pixels high (8 points at 96 dots per inch).
constexpr int kFontPixels = 11;
constexpr int kEditHeight = 21;
constexpr int kComboHeight = 21;

// A channel has one colour behind its controls and one for its chart line. They differ for channel
// 3, (0, 255, 0) against (0, 255, 64), and for channel 4, (0, 128, 128) against (64, 128, 128).
struct ChannelColours {
  QColor swatch;
  QColor line;
};
// Indexed by channel. CreatePanelData takes the swatches from here and CreateChart the lines, so a
// new order must suit both.
const std::array<ChannelColours, kChannels> kChannelColours = {{
    {QColor(255, 0, 0), QColor(255, 0, 0)},
    {QColor(255, 128, 0), QColor(255, 128, 0)},
    {QColor(255, 255, 0), QColor(255, 255, 0)},
    {QColor(0, 255, 0), QColor(0, 255, 64)},
    {QColor(0, 128, 128), QColor(64, 128, 128)},
    {QColor(0, 255, 255), QColor(0, 255, 255)},
    {QColor(0, 0, 255), QColor(0, 0, 255)},
    {QColor(0, 0, 0), QColor(0, 0, 0)},
}};

// Gives channel 0 for -1 as well as for kChannels, so the result can index an array of kChannels
// entries without a further check.
int ValidChannel(int channel) { return channel >= 0 && channel < kChannels ? channel : 0; }

// Where a channel's controls and colours lie in their arrays; those of channel 0 for any index
// that is no channel.
size_t ChannelSlot(int channel) { return static_cast<size_t>(ValidChannel(channel)); }

// Draws the resource at 16 and at 32 pixels, so that Qt has a sharp picture for the toolbar's 16
// pixel icons and for larger or high-density uses. RegisterIcons must have run before, or the
// resource path is not found.
QIcon SvgIcon(const QString& resource) {
  QSvgRenderer renderer(resource);
  QIcon icon;
  for (int size : {16, 32}) {
    QPixmap pixmap(size, size);
    // A new pixmap holds undefined pixels; without the fill they would show wherever the drawing
    // leaves the background free.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    // Painting has to end before the pixmap is handed to the icon, which shares its data.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// Gives a new widget its object name and its place in its parent, and returns it with its own type
// so that creation, naming and storing fit in one expression. The parent passed to the widget's
// constructor owns it.
template <typename Widget>
Widget* Place(Widget* widget, const char* name, int x, int y, int width, int height) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, width, height);
  return widget;
}

QFrame* Panel(QWidget* parent, const char* name, int x, int y, int width, int height) {
  auto* panel = Place(new QFrame(parent), name, x, y, width, height);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  return panel;
}

// Leaves 6 pixels free at each side, so a panel 166 wide gets a line of 154. The parent needs its
// final width before the call; Panel has set it by then.
void Separator(QWidget* parent, int y) {
  auto* line = new QFrame(parent);
  line->setFrameStyle(QFrame::HLine | QFrame::Raised);
  line->setGeometry(6, y, parent->width() - 12, 2);
}

// The label takes the size of its text in the font it inherits. One made with an empty text has to
// be widened by the caller, as is done for Label8.
QLabel* Caption(QWidget* parent, const char* text, int x, int y) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

// A read-only field: the mouse may select its text, the Tab key passes it by.
QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name, int x, int y, int width) {
  auto* edit = Place(new QLineEdit(parent), name, x, y, width, kEditHeight);
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::ClickFocus);
  return edit;
}

QComboBox* DropDownList(QWidget* parent, const char* name, int x, int y, int width) {
  return Place(new QComboBox(parent), name, x, y, width, kComboHeight);
}

// The width depends on the style and the font, so the button is made with width 0 and then given
// the width it asks for; only the height of 17 is fixed.
QRadioButton* Radio(QWidget* parent, const char* name, const char* text, int x, int y) {
  auto* button = Place(new QRadioButton(QString::fromLatin1(text), parent), name, x, y, 0, 17);
  button->resize(button->sizeHint().width(), 17);
  return button;
}

// Narrows the font of a drop-down list just enough for its longest item to fit the list's designed
// width in the style in use.
void CondenseToFit(QComboBox* combo) {
  QStyleOptionComboBox option;
  option.initFrom(combo);
  // The style knows how much of the list its arrow and frame take up. What is left for the text is
  // measured, less 2 pixels.
  const int room =
      combo->style()
          ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
          .width() -
      2;
  QFont font = combo->font();
  // Measures with font as it is at the moment of the call, since it is captured by reference; the
  // loop below relies on this to see the effect of each new stretch.
  auto widest = [&] {
    const QFontMetrics metrics(font);
    int width = 0;
    for (int i = 0; i < combo->count(); ++i)
      width = std::max(width, metrics.horizontalAdvance(combo->itemText(i)));
    return width;
  };
  if (widest() <= room) return;
  // Starts at the proportion needed: with room for 90 pixels and an item of 120, at 100 * 90 / 120
  // = 75 percent. Text widths do not follow the stretch exactly, so it goes down one percent at a
  // time until the item fits, with 70 as the floor.
  for (int stretch = 100 * room / widest(); stretch >= 70 && widest() > room; --stretch)
    font.setStretch(stretch);
  combo->setFont(font);
}

// True when a name's bytes survive Qt's file names, which are UTF-8.
bool SurvivesQString(const std::string& bytes) {
  // A byte that is no valid UTF-8 turns into a replacement character on the way to QString and
  // comes back as other bytes, which the comparison detects.
  return QString::fromLocal8Bit(bytes).toLocal8Bit().toStdString() == bytes;
}

// Proposes a name in a save dialog. A folder whose name is no UTF-8 cannot be the dialog's
// folder: the dialog starts in its nearest folder that can, with the rest of the name to accept.
void ProposeName(QFileDialog& dialog, const std::string& proposedName) {
  std::filesystem::path folder = std::filesystem::path(proposedName).parent_path();
  std::filesystem::path rest = std::filesystem::path(proposedName).filename();
  // Moves folder names from the end of folder to the front of rest. For /data/X/sub/a.txt where X
  // is no UTF-8, folder ends as /data and rest as X/sub/a.txt. The root is its own parent, so
  // without the check for it the loop could run on for ever; a relative path ends with an empty
  // folder.
  while (!folder.empty() && folder != folder.root_path() && !SurvivesQString(folder.string())) {
    rest = folder.filename() / rest;
    folder = folder.parent_path();
  }
  // A bare file name has no folder, and the dialog then keeps the folder it would start in anyway.
  if (!folder.empty()) dialog.setDirectory(QString::fromLocal8Bit(folder.string()));
  dialog.selectFile(QString::fromLocal8Bit(rest.string()));
}

// The chosen name as bytes, with the proposed folder's own bytes when the user kept that folder.
std::string ChosenName(const std::string& proposedName, const QString& chosen) {
  const std::filesystem::path folder = std::filesystem::path(proposedName).parent_path();
  const QFileInfo info(chosen);
  // Both sides of the comparison have gone through QString, so they match even where the
  // conversion changed bytes. The result is then joined from the folder's original bytes and the
  // chosen file name. An empty proposal has no folder and takes the plain conversion below.
  if (!folder.empty() && info.path() == QString::fromLocal8Bit(folder.string()))
    return (folder / info.fileName().toLocal8Bit().toStdString()).string();
  return chosen.toLocal8Bit().toStdString();
}

// The default save dialog of the export. On cancel it returns false and leaves *path as it was.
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
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  *path = ChosenName(proposedName, dialog.selectedFiles().first());
  return true;
}

// The default dialog for saving the chart. *filter becomes an index into ChartImageFilters(),
// because filters is filled in the same order; both outputs are written only when the user
// accepts.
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
  // The default suffix set above belongs to filter 0, which is selected at first; later choices
  // replace it here. Capturing dialog and filters by reference works because exec() returns before
  // either goes out of scope.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
    const int chosenFilter = static_cast<int>(filters.indexOf(chosen));
    dialog.setDefaultSuffix(QString::fromLatin1(ChartImageExtension(chosenFilter)));
  });
  if (!proposedName.empty()) ProposeName(dialog, proposedName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  *path = ChosenName(proposedName, dialog.selectedFiles().first());
  *filter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
  return true;
}

// Handles what is pending for the window, with a short time cap, so that it stays alive.
void ProcessPendingEvent() {
  constexpr int kEventTimeCapMs = 5;
  QCoreApplication::processEvents(QEventLoop::AllEvents, kEventTimeCapMs);
}

// The default open dialog. The path is returned in the local 8-bit encoding, the form in which the
// loader takes it, and is left alone on cancel.
bool ChooseFileWithDialog(QWidget* parent, const std::string& startFolder, std::string* path) {
  QFileDialog dialog(parent, QStringLiteral("Open Kelsa Data"),
                     QString::fromLocal8Bit(startFolder));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QStringLiteral("Kelsa Data (*.phd *.ped)"));
  dialog.setDefaultSuffix(QStringLiteral("phd"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  *path = dialog.selectedFiles().first().toLocal8Bit().toStdString();
  return true;
}

// The default choice of an archive stretch. *inverter goes in as the one to propose and comes out
// as the one chosen, while *day is only an output. The archive must be open already, and neither
// value changes on cancel.
bool ChooseStretchWithDialog(QWidget* parent, HistoryArchive& archive, std::string* inverter,
                             ClockDay* day) {
  TFormOpenArchive dialog(parent, archive, *inverter);
  if (dialog.exec() != QDialog::Accepted) return false;
  *inverter = dialog.Inverter();
  *day = dialog.Day();
  return true;
}

// The data folder, or "" when none is known.
std::string KnownDataFolder() { return Settings().CommonDataFolder.empty() ? "" : DataFolder(); }

void ShowArchiveError(const std::string& text) {
  platform::ShowMessageBox(text, kHistoryMessageCaption, platform::MessageButtons::Ok,
                           platform::MessageIcon::Error);
}

// The folder of a file's path ("" for a bare name).
std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

// Disables the enabled ones of some actions for its lifetime and enables them again after.
class ActionsHeld {
 public:
  explicit ActionsHeld(std::initializer_list<QAction*> actions) {
    for (QAction* action : actions) {
      // An action that is already disabled is not recorded, so the destructor does not touch it.
      // If Export was disabled at the start, whatever EnableExport does to it during the download
      // therefore stands.
      if (!action->isEnabled()) continue;
      action->setEnabled(false);
      held_.push_back(action);
    }
  }
  // A copy would enable the same actions a second time, perhaps while the first holder still wants
  // them disabled.
  ActionsHeld(const ActionsHeld&) = delete;
  ActionsHeld& operator=(const ActionsHeld&) = delete;
  ~ActionsHeld() {
    for (QAction* action : held_) action->setEnabled(true);
  }

 private:
  // Not owned: the actions are children of the window and must outlive this object, which lives
  // only for a block inside one of the window's handlers.
  std::vector<QAction*> held_;
};

}  // namespace

// The window as a download sees it: a progress dialog per phase, the window's events handled
// between blocks and while a reply is awaited, message boxes.
class TFormDataView::DownloadWindow : public DownloadHost {
 public:
  // Only keeps the reference, as the window is still being constructed at this point. The window
  // owns this object through downloadWindow_, so the reference stays valid for as long as the
  // object is used.
  explicit DownloadWindow(TFormDataView& window) : window_(window) {}

  MainWindowState& State() override { return *window_.state_; }
  HistoryTables& Tables() override { return window_.tables_; }
  void UpdateDisplayAfterLoad() override {
    // Has to come first: with a stretch still set, DisplayUpdateAfterLoad would name that stretch
    // instead of the downloaded pair.
    window_.archiveStretch_.reset();
    window_.DisplayUpdateAfterLoad();
  }
  void EnableExport() override { window_.ActionExport->setEnabled(true); }
  void ComboBoxFileChange() override { window_.ComboBoxFileChange(); }
  void FocusChart() override { window_.Chart1->setFocus(); }

  // Replaces the dialog of an earlier phase with a new one. An exception here is reported and goes
  // no further, so the download can continue without a progress dialog; BlockRead and
  // CancelRequested both accept a null FormProgress.
  void PhaseBegun(const PhaseProgress& progress) override {
    try {
      ReleaseFormProgress();
      FormProgress = new TFormProgress(nullptr, QString::fromUtf8(progress.title), true);
      FormProgress->ProgressBar1->setMinimum(0);
      // One step of the bar stands for one block. With 0 blocks minimum and maximum are equal,
      // which Qt shows as a busy indicator.
      FormProgress->ProgressBar1->setMaximum(progress.blocks);
      FormProgress->ProgressBar1->setValue(0);
      FormProgress->show();
    } catch (const std::exception& error) {
      platform::ShowMessageBox(error.what(), QCoreApplication::applicationName().toStdString(),
                               platform::MessageButtons::Ok, platform::MessageIcon::Error);
    }
  }
  // The bar redraws itself at once whenever a step changes its look; the label is redrawn when
  // its text changes. Redrawing unchanged pixels after every block would only slow the download.
  void BlockRead(const PhaseProgress& progress) override {
    if (FormProgress == nullptr) return;
    // Counts the calls instead of taking a position from progress, so it has to be called once per
    // block: 40 blocks need 40 calls to fill the bar.
    FormProgress->ProgressBar1->setValue(FormProgress->ProgressBar1->value() + 1);
    const QString waitText = QString::fromUtf8(progress.waitText);
    if (FormProgress->Label1->text() != waitText) {
      FormProgress->Label1->setText(waitText);
      FormProgress->Label1->repaint();
    }
  }
  void PhaseEnded() override { ReleaseFormProgress(); }

  void HandlePendingEvents() override { ProcessPendingEvent(); }
  // Set by closeEvent when the user closes the window during a download. The download reads it
  // here to learn that it should stop.
  bool CloseRequested() const override { return window_.closeRequested_; }
  bool CancelRequested() const override {
    // The wish to cancel is kept in the progress dialog, so without a dialog the answer is false.
    return FormProgress != nullptr && FormProgress->CancelRequested;
  }
  void ShowMessage(const std::string& text, const std::string& caption,
                   platform::MessageIcon icon) override {
    platform::ShowMessageBox(text, caption, platform::MessageButtons::Ok, icon);
  }
  void ShowNotice(const std::string& text) override {
    // Given no timeout, the notice stays in the status bar until another message replaces it or it
    // is cleared.
    window_.statusBar()->showMessage(QString::fromStdString(text));
  }

 private:
  TFormDataView& window_;
};

// The order of the steps matters: icons are registered before the actions load them, the font is
// set before the layout measures texts, and the chart is created before its axes are set up. No
// file is loaded here; that waits for the first showEvent.
TFormDataView::TFormDataView(std::string startFile, bool noSample, QWidget* parent)
    : QMainWindow(parent),
      startFile_(std::move(startFile)),
      noSample_(noSample),
      state_(std::make_unique<MainWindowState>()),
      settings_(std::make_unique<WindowSettings>()),
      openDialog_(ChooseFileWithDialog),
      saveDialog_(ChooseSaveFileWithDialog),
      chartImageDialog_(ChooseChartImageWithDialog),
      archiveDialog_(ChooseStretchWithDialog),
      downloadWindow_(std::make_unique<DownloadWindow>(*this)) {
  RegisterIcons();
  // Empty paths and buffers, all samples, the day view, no quantities chosen, counters at 0.
  ResetWindowState(*state_);
  // Set before any child exists. Caption, Radio and CondenseToFit size widgets by the font they
  // inherit, and the fixed positions leave room for text of this size only.
  QFont windowFont(QStringLiteral("DejaVu Sans"));
  windowFont.setPixelSize(kFontPixels);
  setFont(windowFont);
  setWindowTitle(QStringLiteral("%1 - %2").arg("Data Analyzer", "Version 1.3.2"));
  // Keeps Qt's own context menu of a main window away. It could hide the toolbar without
  // state_->toolbarShown, the menu's tick and the window's height following.
  setContextMenuPolicy(Qt::PreventContextMenu);

  CreateActions();
  CreateLayout();
  SetUpChartDesign();

  for (int channel = 0; channel < kChannels; ++channel) {
    QComboBox* combo = ChannelCombo(channel);
    for (const Quantity& quantity : Quantities())
      combo->addItem(QString::fromLatin1(quantity.text));
    // Needs the items in place, because it measures the longest of them.
    CondenseToFit(combo);
    // No quantity is selected and the list is disabled until there is data to choose from. Setting
    // the index in code does not emit activated, so nothing is drawn or remembered here.
    combo->setCurrentIndex(-1);
    combo->setEnabled(false);
    ChannelSwatch(channel)->SetVisible(true);
  }
  // Must follow ResetWindowState, which clears the chosen quantities, and CreateLayout, which
  // makes the check boxes.
  RestoreChannels();

  // The two panels lie at the same place, so at most one of them is to be visible; before anything
  // is loaded neither is.
  PanelData->hide();
  PanelEnergyData->hide();
  ComboBoxFile->setEnabled(false);
  ActionExport->setEnabled(false);
  ToolBar1->hide();
  setFixedSize(kClientWidth, kClientHeight - kToolBarHeight);

  // Has to be done before the window is shown, since the first showEvent may load a file into
  // these tables.
  DefineTables(tables_);

  // The window sees every key before the focused control does (while no menu, popup or dialog
  // is active).
  qApp->installEventFilter(this);
}

// Taken out before the members are destroyed, so that events sent while the window is torn down no
// longer reach eventFilter.
TFormDataView::~TFormDataView() { qApp->removeEventFilter(this); }

void TFormDataView::SetOpenDialog(OpenDialogFunction dialog) { openDialog_ = std::move(dialog); }

void TFormDataView::SetSaveDialog(SaveDialogFunction dialog) { saveDialog_ = std::move(dialog); }

void TFormDataView::SetChartImageDialog(ChartImageDialogFunction dialog) {
  chartImageDialog_ = std::move(dialog);
}

void TFormDataView::SetArchiveDialog(ArchiveDialogFunction dialog) {
  archiveDialog_ = std::move(dialog);
}

TGradShape* TFormDataView::ChannelSwatch(int channel) const {
  return GradShapes[ChannelSlot(channel)];
}

QCheckBox* TFormDataView::ChannelCheck(int channel) const {
  return CheckBoxes[ChannelSlot(channel)];
}

QComboBox* TFormDataView::ChannelCombo(int channel) const {
  return ComboBoxes[ChannelSlot(channel)];
}

// A channel and its chart line have the same number. Callers go through this method, so an index
// that is no channel ends at series 0 here too.
int TFormDataView::ChannelSeries(int channel) const { return ValidChannel(channel); }

void TFormDataView::CreateActions() {
  // The window owns each action. The object name is the member's name, and a null icon makes an
  // action without a picture, as for those that appear only in the menus.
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
  // Ctrl+C stays with the read-out's fields, which copy their text.
  ActionCopyChart->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  ActionToolbar = action("ActionToolbar", "&Show Toolbar", nullptr);
  // A click toggles the tick before the handler runs; ActionToolbarExecute then sets it again from
  // state_->toolbarShown, which decides.
  ActionToolbar->setCheckable(true);
  ActionDownload = action("ActionDownload", "&Download", "download");
  ActionDownloadNewRecords = action("ActionDownloadNewRecords", "Download &New Records", nullptr);

  connect(ActionFile, &QAction::triggered, this, &TFormDataView::ActionFileExecute);
  connect(ActionOpenArchive, &QAction::triggered, this, &TFormDataView::ActionOpenArchiveExecute);
  connect(ActionRefresh, &QAction::triggered, this, &TFormDataView::ActionRefreshExecute);
  connect(ActionToolbar, &QAction::triggered, this, &TFormDataView::ActionToolbarExecute);
  connect(ActionExport, &QAction::triggered, this, &TFormDataView::ActionExportExecute);
  connect(ActionSaveChart, &QAction::triggered, this, &TFormDataView::ActionSaveChartExecute);
  connect(ActionCopyChart, &QAction::triggered, this, &TFormDataView::ActionCopyChartExecute);
  connect(ActionDownload, &QAction::triggered, this, &TFormDataView::ActionDownloadExecute);
  connect(ActionDownloadNewRecords, &QAction::triggered, this,
          &TFormDataView::ActionDownloadNewRecordsExecute);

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
  menus->addMenu(QStringLiteral("&Toolbar"))->addAction(ActionToolbar);
  QMenu* downloadMenu = menus->addMenu(QStringLiteral("&Download"));
  downloadMenu->addAction(ActionDownload);
  downloadMenu->addAction(ActionDownloadNewRecords);
  // Whether the archive holds the inverter is asked afresh each time the menu opens: another
  // program may have imported its first download meanwhile.
  connect(downloadMenu, &QMenu::aboutToShow, this, &TFormDataView::EnableDownloadNewRecords);
  ActionDownloadNewRecords->setEnabled(false);

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setFixedHeight(kToolBarHeight);
  // The toolbar has to stay on top with its fixed height, because the window's height is
  // calculated with exactly kToolBarHeight for it.
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setIconSize(QSize(16, 16));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // The toolbar shows icons only, so it gets just the actions that have one.
  ToolBar1->addAction(ActionFile);
  ToolBar1->addAction(ActionRefresh);
  ToolBar1->addAction(ActionExport);
  ToolBar1->addSeparator();
  ToolBar1->addAction(ActionDownload);
  addToolBar(Qt::TopToolBarArea, ToolBar1);
}

// All positions are relative to the content widget, which lies below the menu bar and the toolbar,
// so showing the toolbar moves everything together. Qt's default Tab order follows the order of
// creation, and with it the order of these calls.
void TFormDataView::CreateLayout() {
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("Content"));
  setCentralWidget(content);
  CreateFileChooser(content);
  CreatePanelData(content);
  CreatePanelEnergyData(content);
  CreateChart(content);
  CreateReadout(content);
}

void TFormDataView::CreateFileChooser(QWidget* content) {
  QFrame* chooser = Panel(content, "PanelFile", 8, 6, 166, 53);
  Caption(chooser, "File to show", 8, 6);
  ComboBoxFile = DropDownList(chooser, "ComboBoxFile", 8, 24, 150);
  // The order is relied on elsewhere: DisplayUpdateAfterLoad selects index 0 for data and index 1
  // for energy data.
  ComboBoxFile->addItems({QStringLiteral("Data"), QStringLiteral("Energy data")});
  ComboBoxFile->setCurrentIndex(-1);
  // The signal activated comes only from the user. Code that sets the index, such as
  // DisplayUpdateAfterLoad, has to be followed by a call of ComboBoxFileChange for the view to
  // change.
  connect(ComboBoxFile, &QComboBox::activated, this, &TFormDataView::ComboBoxFileChange);
}

void TFormDataView::CreatePanelData(QWidget* content) {
  PanelData = Panel(content, "PanelData", 8, 65, 166, 352);
  for (int channel = 0; channel < kChannels; ++channel) {
    // Rows are 35 pixels apart: channel 0 starts at 10 and channel 7 at 255, which ends at 287,
    // above the separator at 298.
    const int y = 10 + 35 * channel;
    // Object names count from 1 while channels count from 0, so channel 0 has GradShape1,
    // CheckBox1 and ComboBox1.
    const QByteArray number = QByteArray::number(channel + 1);
    const QColor colour = kChannelColours[ChannelSlot(channel)].swatch;

    // The joined name is a temporary that lives until the end of the statement. That is long
    // enough, because Place copies it into a QString.
    auto* swatch = Place(new TGradShape(PanelData), ("GradShape" + number).constData(), 8, y, 152,
                         channel == 3 ? 31 : 32);
    swatch->SetShape(GradShapeType::RoundRect);
    swatch->SetRoundFactor(10);
    swatch->SetFaceColor(colour);
    swatch->SetGradColor(colour);
    GradShapes[ChannelSlot(channel)] = swatch;

    // Created after the swatch so that it lies on top of it; of two siblings Qt stacks the later
    // one above.
    auto* check =
        Place(new QCheckBox(PanelData), ("CheckBox" + number).constData(), 14, y + 7, 17, 17);
    QPalette checkPalette = check->palette();
    checkPalette.setColor(QPalette::Window, colour);
    check->setPalette(checkPalette);
    // The box paints its own background in the swatch's colour, so no rectangle in the panel's
    // colour shows around it.
    check->setAutoFillBackground(true);
    CheckBoxes[ChannelSlot(channel)] = check;
    // Connected to clicked and not to toggled, so that RestoreChannels can set the tick without
    // drawing the channel or writing the settings again.
    connect(check, &QCheckBox::clicked, this, [this, channel] {
      DrawChannel(channel);
      RememberChannel(channel);
    });

    QComboBox* combo = DropDownList(PanelData, ("ComboBox" + number).constData(), 34, y + 5, 120);
    ComboBoxes[ChannelSlot(channel)] = combo;
    // RememberChannel saves the quantity held in state_, not the index of this list, so it is
    // called after DrawChannel and not before.
    connect(combo, &QComboBox::activated, this, [this, channel] {
      DrawChannel(channel);
      RememberChannel(channel);
    });
  }
  Separator(PanelData, 298);
  RadioButtonAllSamples = Radio(PanelData, "RadioButtonAllSamples", "All samples", 13, 305);
  // Ticked before the signal is connected, so the handler does not run while the window is still
  // being built.
  RadioButtonAllSamples->setChecked(true);
  RadioButtonSingleDay = Radio(PanelData, "RadioButtonSingleDay", "Single day", 14, 327);
  ComboBoxSingleDay = DropDownList(PanelData, "ComboBoxSingleDay", 100, 325, 54);
  ComboBoxSingleDay->setEnabled(false);
  // The two buttons share a parent and exclude each other, so one click toggles both. The test
  // lets only the button that was switched on act.
  connect(RadioButtonAllSamples, &QRadioButton::toggled, this, [this](bool selected) {
    if (selected) RadioButtonAllSamplesClick();
  });
  connect(RadioButtonSingleDay, &QRadioButton::toggled, this, [this](bool selected) {
    if (selected) RadioButtonSingleDayClick();
  });
  connect(ComboBoxSingleDay, &QComboBox::activated, this, &TFormDataView::ComboBoxSingleDayChange);
}

// Has the same place and size as PanelData, as the two are alternatives: this one goes with the
// energy data.
void TFormDataView::CreatePanelEnergyData(QWidget* content) {
  PanelEnergyData = Panel(content, "PanelEnergyData", 8, 65, 166, 352);
  RadioButtonDay = Radio(PanelEnergyData, "RadioButtonDay", "Day", 14, 18);
  RadioButtonDay->setChecked(true);
  RadioButtonMonth = Radio(PanelEnergyData, "RadioButtonMonth", "Month", 14, 48);
  RadioButtonYear = Radio(PanelEnergyData, "RadioButtonYear", "Year", 14, 78);
  RadioButtonTotal = Radio(PanelEnergyData, "RadioButtonTotal", "Total", 14, 108);
  const std::pair<QRadioButton*, void (TFormDataView::*)()> views[] = {
      {RadioButtonDay, &TFormDataView::RadioButtonDayClick},
      {RadioButtonMonth, &TFormDataView::RadioButtonMonthClick},
      {RadioButtonYear, &TFormDataView::RadioButtonYearClick},
      {RadioButtonTotal, &TFormDataView::RadioButtonTotalClick}};
  // The handler is captured by value because views is gone by the time a button is used. As in the
  // other panel, only the button switched on calls its handler, and the initial tick set above
  // comes too early to trigger one.
  for (const auto& [button, handler] : views)
    connect(button, &QRadioButton::toggled, this, [this, handler](bool selected) {
      if (selected) (this->*handler)();
    });
  Separator(PanelEnergyData, 139);
  PngBitBtnPrev = Place(new QPushButton(PanelEnergyData), "PngBitBtnPrev", 14, 151, 66, 25);
  PngBitBtnPrev->setIcon(SvgIcon(QStringLiteral(":/ui/icons/previous.svg")));
  PngBitBtnNext = Place(new QPushButton(PanelEnergyData), "PngBitBtnNext", 88, 151, 66, 25);
  PngBitBtnNext->setIcon(SvgIcon(QStringLiteral(":/ui/icons/next.svg")));
  PngBitBtnPrev->setToolTip(QStringLiteral("Previous period"));
  PngBitBtnNext->setToolTip(QStringLiteral("Next period"));
  connect(PngBitBtnPrev, &QPushButton::clicked, this, &TFormDataView::PngBitBtnPrevClick);
  connect(PngBitBtnNext, &QPushButton::clicked, this, &TFormDataView::PngBitBtnNextClick);
  Label8 = Caption(PanelEnergyData, "", 18, 223);
  Label8->setObjectName(QStringLiteral("Label8"));
  // The empty caption has hardly any width of its own, so it gets 140 pixels for the texts set
  // later.
  Label8->resize(140, Label8->sizeHint().height());
}

// Gives each line series the line colour of the channel with its number; the bars are a series of
// their own, in red. Both click signals and the moves of the time axis are connected here.
void TFormDataView::CreateChart(QWidget* content) {
  Chart1 = Place(new ChartLayer(content), "Chart1", 180, 6, 632, 411);
  for (int series = 0; series < ChartLayer::kLineSeriesCount; ++series)
    Chart1->SetSeriesColor(series, kChannelColours[ChannelSlot(series)].line);
  Chart1->SetSeriesColor(ChartLayer::kBarSeries, Qt::red);
  connect(Chart1, &ChartLayer::ClickSeries, this, &TFormDataView::OnClickSeries);
  connect(Chart1, &ChartLayer::ClickBackground, this, &TFormDataView::Chart1ClickBackground);

  // The cursor line is a child of the chart, 1 pixel wide and 387 high, so its x position counts
  // from the chart's left edge.
  Bevel1 = Place(new TGradShape(Chart1), "Bevel1", 0, 4, 1, 387);
  Bevel1->SetShape(GradShapeType::Rectangle);
  Bevel1->SetFaceColor(Qt::black);
  Bevel1->SetGradColor(Qt::black);
  // Without a pen only the fill is drawn, which keeps the line one pixel wide.
  Bevel1->SetPen(QPen(Qt::NoPen));
  Bevel1->raise();
  // The line stands at a pixel and not at a time, so it has to be placed anew whenever the time
  // axis moves beneath it.
  connect(Chart1, &ChartLayer::TimeAxisMoved, this, &TFormDataView::KeepCursorLineOnItsTime);
}

void TFormDataView::CreateReadout(QWidget* content) {
  QFrame* time = Panel(content, "PanelTime", 8, 424, 384, 34);
  Caption(time, "Data date:", 20, 11);
  EditEventDate = ReadOnlyEdit(time, "EditEventDate", 93, 8, 92);
  Caption(time, "Data Hour:", 212, 10);
  EditEventHour = ReadOnlyEdit(time, "EditEventHour", 284, 7, 92);

  QFrame* file = Panel(content, "PanelFileLoaded", 398, 424, 414, 34);
  Caption(file, "File loaded", 4, 10);
  EditFile = ReadOnlyEdit(file, "EditFile", 65, 7, 343);

  QFrame* values = Panel(content, "PanelValues", 8, 463, 804, 82);
  // Describes one box of the read-out. first and second point to the window's members that receive
  // the created fields; second and secondName are either both set or both null, and null makes a
  // lower box with a single field.
  struct Group {
    const char* title;
    const char* firstName;
    const char* firstUnit;
    const char* secondName;
    QLineEdit** first;
    QLineEdit** second;
  };
  const Group groups[] = {
      {" String1 ", "EditString1Volt", "V", "EditString1Curr", &EditString1Volt, &EditString1Curr},
      {" String2 ", "EditString2Volt", "V", "EditString2Curr", &EditString2Volt, &EditString2Curr},
      {" Inverter L1 ", "EditVolt1Out", "V", "EditCurr1Out", &EditVolt1Out, &EditCurr1Out},
      {" Inverter L2 ", "EditVolt2Out", "V", "EditCurr2Out", &EditVolt2Out, &EditCurr2Out},
      {" Inverter L3 ", "EditVolt3Out", "V", "EditCurr3Out", &EditVolt3Out, &EditCurr3Out},
      {" Power  ", "EditPower", "W", nullptr, &EditPower, nullptr},
      {" Temperature ", "EditTempSys", "\u00B0C", nullptr, &EditTempSys, nullptr},
  };
  // Boxes are 108 wide and 114 apart: the seventh starts at 6 + 6 * 114 = 690 and ends at 798,
  // just inside the panel of 804. An eighth would need a wider panel.
  int x = 6;
  for (const Group& group : groups) {
    auto* box = new QGroupBox(QString::fromUtf8(group.title), values);
    box->setGeometry(x, 2, 108, group.second ? 77 : 49);
    *group.first = ReadOnlyEdit(box, group.firstName, 8, 20, 72);
    Caption(box, group.firstUnit, 84, 23);
    if (group.second) {
      *group.second = ReadOnlyEdit(box, group.secondName, 8, 48, 72);
      Caption(box, "A", 84, 51);
    }
    x += 114;
  }
}

// Sets the axes that do not depend on the loaded data, and needs Chart1 to exist. The left axis
// ends at 1027 with steps of 100 and the right one at 20 with steps of 1, while PowerScale and
// TemperatureScale use the coarser steps of 500 and 10.
void TFormDataView::SetUpChartDesign() {
  Chart1->SetAxisDateTimeFormat(ChartAxis::Bottom, QStringLiteral("dd/MM"));
  Chart1->SetAxisIncrement(ChartAxis::Bottom, 30);
  Chart1->SetAxisTitle(ChartAxis::Left, QStringLiteral("Voltage (V) - Power (W)"));
  Chart1->SetAxisMaximum(ChartAxis::Left, 1027);
  Chart1->SetAxisIncrement(ChartAxis::Left, 100);
  Chart1->SetAxisStartMargin(ChartAxis::Left, 2);
  Chart1->SetAxisTitle(ChartAxis::Right, QStringLiteral("Current (A) - Temperature (\u00B0C)"));
  Chart1->SetAxisMaximum(ChartAxis::Right, 20);
  Chart1->SetAxisIncrement(ChartAxis::Right, 1);
  Chart1->SetAxisStartMargin(ChartAxis::Right, 2);
  for (ChartAxis scale : {ChartAxis::PowerScale, ChartAxis::TemperatureScale}) {
    Chart1->SetAxisAutomatic(scale, false, true);
    Chart1->SetAxisStartMargin(scale, 2);
  }
  Chart1->SetAxisIncrement(ChartAxis::PowerScale, 500);
  Chart1->SetAxisIncrement(ChartAxis::TemperatureScale, 10);
}

// Only fills state_ and tables_. The caller clears archiveStretch_ where a stretch was shown, and
// updates the name and the view.
bool TFormDataView::LoadFile(const std::string& path) {
  // The loader starts both counters at 0 itself, and leaves them alone when it refuses the path.
  return LoadHistoryFile(*state_, tables_, path.c_str(), noSample_);
}

// Opens the archive of the data folder, without the ExistingOnly that EnableDownloadNewRecords
// uses. A failure has been told to the user when this returns false, so callers simply stop.
bool TFormDataView::OpenArchive(HistoryArchive& archive) {
  std::string error;
  if (OpenArchiveAt(archive, ArchiveUrlWithoutOption(KnownDataFolder()), &error)) return true;
  ShowArchiveError("The archive cannot be shown: " + error + ".");
  return false;
}

// Only a successful load records the stretch. After any other result archiveStretch_ still
// describes what was shown before, and the caller must leave the display alone.
bool TFormDataView::LoadStretch(HistoryArchive& archive, const ArchiveStretch& stretch) {
  std::string error;
  switch (LoadArchiveStretch(archive, stretch, noSample_, *state_, tables_, &error)) {
    case StretchResult::Loaded: archiveStretch_ = stretch; return true;
    case StretchResult::Refused: return false;
    case StretchResult::Empty:
      platform::ShowMessageBox("The archive holds no records of the inverter \"" +
                                   stretch.inverter + "\" up to " + FormatDay(stretch.day) + ".",
                               kHistoryMessageCaption, platform::MessageButtons::Ok,
                               platform::MessageIcon::Information);
      return false;
    case StretchResult::DatabaseFailed:
      // A failure of the database is described by the archive itself, one of the files by the
      // error text the loader filled in.
      ShowArchiveError("Cannot read the archive: " + archive.LastError() + ".");
      return false;
    case StretchResult::FileFailed:
      ShowArchiveError("Cannot show the archive: " + error + ".");
      return false;
  }
  return false;
}

// Selects the entry of ComboBoxFile and the name to show, but does not switch the view: callers go
// on to ComboBoxFileChange. archiveStretch_ must already fit what was loaded, since it decides the
// name.
void TFormDataView::DisplayUpdateAfterLoad() {
  QString text;
  // A count of 2 is a whole pair, the one case in which the user may switch between the files. A
  // count of 1 means that only the energy file is there, and other counts are treated as the data
  // file alone.
  if (state_->filesLoaded == 2) {
    ComboBoxFile->setEnabled(true);
    ComboBoxFile->setCurrentIndex(0);
    text = QString::fromLocal8Bit(state_->dataFilePath) + QStringLiteral(" (.ped)");
  } else {
    ComboBoxFile->setEnabled(false);
    ComboBoxFile->setCurrentIndex(state_->filesLoaded == 1 ? 1 : 0);
    text = QString::fromLocal8Bit(state_->filesLoaded == 1 ? state_->energyFilePath
                                                           : state_->dataFilePath);
  }
  // Replaces the path, because for a stretch the paths in state_ lead to a temporary folder that
  // means nothing to the user.
  if (archiveStretch_) text = QString::fromStdString(ArchiveStretchName(*archiveStretch_));
  EditFile->setText(text);
  EditFile->setToolTip(text);
}

void TFormDataView::ActionFileExecute() {
  std::string path;
  if (openDialog_(this, settings_->OpenFolder(), &path)) {
    // A refused path leaves the window as it was.
    if (!LoadFile(path)) return;
    archiveStretch_.reset();
    // Remembered only after the load succeeded, so a refused path does not change where the next
    // dialog starts.
    settings_->SetOpenFolder(FolderOf(path));
    DisplayUpdateAfterLoad();
    ComboBoxFileChange();
  }
  ActionExport->setEnabled(true);
}

// The archive is opened before the dialog, which reads from it, and the same connection then loads
// the stretch. The day of 0 is only a start value that the dialog replaces.
void TFormDataView::ActionOpenArchiveExecute() {
  HistoryArchive archive;
  if (!OpenArchive(archive)) return;
  ArchiveStretch stretch{settings_->Inverter(), 0};
  if (!archiveDialog_(this, archive, &stretch.inverter, &stretch.day)) return;
  // Kept even when the load below fails. The setting also decides the inverter under which later
  // downloads are stored, and for which new records are offered.
  settings_->SetInverter(stretch.inverter);
  if (!LoadStretch(archive, stretch)) return;
  DisplayUpdateAfterLoad();
  ComboBoxFileChange();
  ActionExport->setEnabled(true);
}

void TFormDataView::ActionRefreshExecute() {
  if (archiveStretch_) {
    // The archive is read again: downloads imported since then show.
    HistoryArchive archive;
    // A copy, because LoadStretch assigns to archiveStretch_ while it still uses the stretch it
    // was given.
    const ArchiveStretch stretch = *archiveStretch_;
    if (!OpenArchive(archive) || !LoadStretch(archive, stretch)) return;
  } else if (state_->dataFilePath[0] == 0 && state_->energyFilePath[0] == 0) {
    // Nothing has been loaded yet, so there is nothing to read again.
    return;
  } else {
    // LoadFile takes a copy: the load rewrites both paths.
    LoadFile(state_->dataFilePath[0] != 0 ? state_->dataFilePath : state_->energyFilePath);
  }
  // The margins of the time axis are cleared before the view is drawn again below.
  Chart1->SetAxisStartMargin(ChartAxis::Bottom, 0);
  Chart1->SetAxisEndMargin(ChartAxis::Bottom, 0);
  ComboBoxFileChange();
  Chart1->setFocus();
}

// state_->toolbarShown is what counts; the toolbar, the menu's tick and the window's height all
// follow it.
void TFormDataView::ActionToolbarExecute() {
  const bool show = !state_->toolbarShown;
  ToolBar1->setVisible(show);
  state_->toolbarShown = show;
  ActionToolbar->setChecked(show);
  // The window has a fixed size, so it grows or shrinks by the toolbar's 26 pixels, between 580
  // and 606 high, and the content is not squeezed.
  setFixedSize(width(), height() + (show ? kToolBarHeight : -kToolBarHeight));
}

void TFormDataView::ActionExportExecute() {
  ExportHooks hooks;
  // Stands between the export and the dialog: the proposed name is moved to the folder last used,
  // and the folder the user accepts is remembered for the next time. A cancel is passed on as
  // false and changes no setting.
  hooks.chooseSaveFile = [this](const std::string& proposedName, std::string* chosenName) {
    if (!saveDialog_(this, InExportFolder(proposedName), chosenName)) return false;
    settings_->SetExportFolder(FolderOf(*chosenName));
    return true;
  };
  // Lets the window handle events during the export, which runs on the window's own thread.
  hooks.processPendingEvent = ProcessPendingEvent;
  ExportText(*state_, hooks);
}

void TFormDataView::ActionSaveChartExecute() {
  const std::string proposed = InExportFolder(ProposedChartImageName(
      state_->dataFilePath[0] != 0 ? state_->dataFilePath : state_->energyFilePath));
  std::string chosen;
  int filter = 0;
  if (!chartImageDialog_(this, proposed, &chosen, &filter)) return;
  // Remembered as soon as the user has chosen, whether or not the image can then be written. The
  // export's dialog starts in the same folder.
  settings_->SetExportFolder(FolderOf(chosen));
  // The typed name and the filter together give the path, the image type and the scale. The
  // message below names image.path, since that is the file written to.
  const ChartImageChoice image = ChooseChartImage(chosen, filter);
  if (!Chart1->SaveImage(QString::fromLocal8Bit(image.path), image.type, image.scale))
    platform::ShowMessageBox("Cannot save the chart image " + image.path + ".",
                             kHistoryMessageCaption, platform::MessageButtons::Ok,
                             platform::MessageIcon::Error);
}

// Keeps the file name and changes only the folder: /data/a.txt becomes /out/a.txt when /out was
// the last export folder and still exists. Otherwise a stretch of the archive gets the data
// folder, and a file keeps its own. An empty proposal stays empty.
std::string TFormDataView::InExportFolder(const std::string& proposedName) const {
  if (proposedName.empty()) return proposedName;
  const std::filesystem::path name = std::filesystem::path(proposedName).filename();
  const std::string folder = settings_->ExportFolder();
  // With an error code is_directory answers false for a folder it cannot examine; without one it
  // could throw.
  std::error_code error;
  if (!folder.empty() && std::filesystem::is_directory(folder, error))
    return (std::filesystem::path(folder) / name).string();
  // A stretch of the archive was loaded from a temporary folder, gone by now: the data folder
  // stands in for the folder of its file.
  if (archiveStretch_) return KnownDataFolder() + name.string();
  return proposedName;
}

void TFormDataView::RestoreChannels() {
  for (int channel = 0; channel < kChannels; ++channel) {
    const WindowSettings::Channel kept = settings_->ChannelAt(channel);
    // The quantity goes into state_ only; the lists stay without a selection here. Ticking a box
    // in code does not emit clicked, so this neither draws the channel nor writes the settings
    // back.
    state_->channelQuantity[channel] = kept.quantity;
    ChannelCheck(channel)->setChecked(kept.ticked);
  }
}

// Saves the tick and the quantity together, so either of a channel's two controls can call it
// after a change.
void TFormDataView::RememberChannel(int channel) {
  settings_->SetChannel(channel, {ChannelCheck(channel)->isChecked(),
                                  state_->channelQuantity[ValidChannel(channel)]});
}

void TFormDataView::ActionCopyChartExecute() {
  QGuiApplication::clipboard()->setImage(Chart1->Image());
}

void TFormDataView::ActionDownloadExecute() {
  // Lives outside the block so that it survives it. The block ends the hold, and the actions are
  // usable again before the import starts.
  DownloadResult result;
  {
    // The download handles window events while it waits for replies; a file dialog opened then
    // would hold it up until its exchanges time out, and a load would fill the state it uses.
    const ActionsHeld held{ActionFile, ActionOpenArchive, ActionRefresh, ActionExport,
                           ActionSaveChart};
    // The leading :: selects the free function; without it the name would mean this method.
    result = ::ActionDownloadExecute(*downloadWindow_);
  }
  ImportIntoArchive(result);
  // closeEvent ignored a close asked for during the download, so it is repeated now. The download
  // actions are not held and this handler can be entered again from events handled during a
  // download; while one is still running, closeEvent would only refuse again.
  if (closeRequested_ && !DownloadInProgress()) close();
}

void TFormDataView::ActionDownloadNewRecordsExecute() {
  // Still the inverter of the settings when ImportIntoArchive reads it: Open Archive, the action
  // that changes it, is held during the download.
  const std::string inverter = settings_->Inverter();
  RememberedDownloads remembered;
  {
    // This connection ends with the block, so it is not kept open for the length of a download.
    // ImportIntoArchive opens one of its own.
    HistoryArchive archive;
    if (!OpenArchive(archive)) return;
    if (!archive.Remembered(inverter, &remembered)) {
      ShowArchiveError("The archive cannot be shown: " + archive.LastError() + ".");
      return;
    }
  }
  DownloadResult result;
  {
    const ActionsHeld held{ActionFile, ActionOpenArchive, ActionRefresh, ActionExport,
                           ActionSaveChart};
    result = DownloadNewRecords(*downloadWindow_, remembered.memory);
  }
  const bool stored = ImportIntoArchive(result);
  if (closeRequested_ && !DownloadInProgress()) {
    close();
    // Closing has released the tables, so no stretch may be loaded into them after this point.
    return;
  }
  // A download that brought no files counts as stored, so if it completed the newest stretch is
  // shown all the same.
  if (!stored || result.end != DownloadEnd::kComplete) return;
  // The new records alone are a day or so: the window shows them with the archive's before them.
  HistoryArchive archive;
  InverterStatus status;
  // Status gives the last sample and the last energy day; if it cannot be read, the window goes on
  // showing the download itself.
  if (!OpenArchive(archive) || !archive.Status(inverter, &status)) return;
  // The later of the two days ends the stretch: with the last sample on the 14th and the last
  // energy day on the 13th it is the 14th.
  const ArchiveStretch newest{inverter,
                              std::max(DayOfTime(status.lastSample), status.lastEnergyDay)};
  if (!LoadStretch(archive, newest)) return;
  DisplayUpdateAfterLoad();
  ComboBoxFileChange();
  ActionExport->setEnabled(true);
}

// Enables the action only if the archive opens, its inverters can be read and the one of the
// settings is among them, in that order, as each step needs the one before. Failures are not
// shown: the entry just stays disabled.
void TFormDataView::EnableDownloadNewRecords() {
  HistoryArchive archive;
  std::string error;
  std::vector<std::string> inverters;
  ActionDownloadNewRecords->setEnabled(
      OpenArchiveAt(archive,
                    ArchiveUrlWithoutOption(KnownDataFolder(), ArchiveOpening::ExistingOnly),
                    &error, ArchiveOpening::ExistingOnly) &&
      archive.Inverters(&inverters) &&
      std::find(inverters.begin(), inverters.end(), settings_->Inverter()) != inverters.end());
}

// True when there was nothing to store or all of it was stored. On failure the user has been told
// where the files are, and the caller must not go on as if the archive held them.
bool TFormDataView::ImportIntoArchive(const DownloadResult& result) {
  const std::vector<std::string>& files = result.files;
  if (files.empty()) return true;
  HistoryArchive archive;
  // Also serves as the sign of success: each step runs only while it is empty, and whatever text
  // it holds at the end goes into the message.
  std::string error;
  if (OpenArchiveAt(archive, ArchiveUrlWithoutOption(KnownDataFolder()), &error)) {
    // All files are handed over in one call; the loop just looks through the reports and keeps the
    // text of the first failure.
    for (const FileImportReport& report :
         ImportHistoryFiles(archive, files, settings_->Inverter())) {
      error = ImportFailureText(report);
      if (!error.empty()) break;
    }
    // Only a download whose records the archive now holds may be continued by the next one.
    const bool wholeMemory =
        result.read == DownloadRead::kFull && result.end == DownloadEnd::kComplete;
    // What was read is remembered only after each file went in without an error. The time is
    // passed on only for a full reading that completed; after a partial or interrupted one nullopt
    // is given instead.
    if (error.empty() &&
        !archive.RememberDownload(
            settings_->Inverter(), result.dataSamplesRead, result.energyRead,
            wholeMemory ? std::optional<ClockSeconds>(LocalClockNow()) : std::nullopt)) {
      error = archive.LastError();
    }
  }
  if (error.empty()) return true;
  std::string text = "The downloaded history could not be stored in the archive: " + error +
                     ".\nThe download is kept in";
  for (const std::string& file : files) text += "\n" + file;
  platform::ShowMessageBox(text, kHistoryMessageCaption, platform::MessageButtons::Ok,
                           platform::MessageIcon::Warning);
  return false;
}

// Runs once, from the first showEvent. With no start file, or one the loader refuses, the window
// stays empty and Export disabled.
void TFormDataView::FormShow() {
  state_->samplesRead = 0;
  state_->energyRecordsRead = 0;
  if (startFile_.empty() || !LoadFile(startFile_)) return;
  DisplayUpdateAfterLoad();
  ActionExport->setEnabled(true);
  ComboBoxFileChange();
  Chart1->setFocus();
}

void TFormDataView::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Qt sends a show event each time the window appears again, for example after it was hidden, but
  // placing it and loading the start file belong to the first time alone.
  if (shown_) return;
  // Set before the work below, so that another show event arriving meanwhile does not start it
  // again.
  shown_ = true;
  PlaceOnScreen();
  FormShow();
}

void TFormDataView::PlaceOnScreen() {
  const QScreen* shownOn = screen();
  if (shownOn == nullptr) return;
  // Centred, but never starting before the area: a window larger than the screen keeps its
  // title and menu bar in view.
  auto start = [](int areaStart, int areaLength, int length) {
    // With 1920 pixels available and a window of 820 the start is (1920 - 820) / 2 = 550 past the
    // area's edge. With 600 available and 640 needed, half the difference is -20 and becomes 0.
    return areaStart + std::max(0, (areaLength - length) / 2);
  };
  // Leaves out panels and task bars. Its origin need not be 0, as on a second screen, which is why
  // start adds it.
  const QRect area = shownOn->availableGeometry();
  const QSize frame = frameGeometry().size();
  move(start(area.x(), area.width(), frame.width()),
       start(area.y(), area.height(), frame.height()));
}

void TFormDataView::closeEvent(QCloseEvent* event) {
  // The download asks before each block whether to go on; it must end before the tables go.
  if (DownloadInProgress()) {
    // The window stays open for now. The download sees the flag through CloseRequested, and the
    // handler that started it calls close() once it has ended.
    closeRequested_ = true;
    event->ignore();
    return;
  }
  closeRequested_ = false;
  ReleaseTables(tables_);
  QMainWindow::closeEvent(event);
}

// Popups, modal dialogs and a menu bar in use need the arrow and other keys for themselves, so the
// window must not take them first.
bool TFormDataView::KeysReachReadoutFirst() const {
  return QApplication::activePopupWidget() == nullptr &&
         QApplication::activeModalWidget() == nullptr && menuBar()->activeAction() == nullptr;
}

bool TFormDataView::eventFilter(QObject* watched, QEvent* event) {
  // The filter is installed on the application and sees events for objects of all kinds, so the
  // type is tested before the cast. Comparing window() leaves out other top-level windows such as
  // the progress dialog. A key that FormKeyDown uses ends here and does not reach the focused
  // control.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this && KeysReachReadoutFirst() &&
      FormKeyDown(static_cast<QKeyEvent*>(event)->key()))
    return true;
  return QMainWindow::eventFilter(watched, event);
}
