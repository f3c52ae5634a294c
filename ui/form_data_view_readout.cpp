// The read-out of one sample and the cursor line on the chart.
#include <QComboBox>
#include <QLineEdit>

#include "ui/chart_layer.h"
#include "ui/form_data_view.h"
#include "ui/grad_shape.h"

namespace {

// The chart is probed this many rows down from its top for the line under a click.
constexpr int kProbeRows = 450;

bool ShowsEnergy(const QComboBox* chooser) { return chooser->currentIndex() == 1; }

}  // namespace

// Moves the line and records its time before looking up the sample, so an index without a valid
// slot still moves the line while the fields keep their former texts. Clicks and arrow keys all
// end here.
void TFormDataView::ShowReadout(int index, int x) {
  Bevel1->move(x, Bevel1->y());
  Bevel1->SetVisible(true);
  // The time is kept, not the pixel, because a pixel stands for another time once the axis
  // changes; KeepCursorLineOnItsTime turns it back into a position.
  cursorTime_ = Chart1->TimeAtPixelX(x);
  const int slot = SampleSlotOfRow(tables_, index);
  // Guards the access to sampleRecords below, whose index must lie from 0 to kSampleSlots - 1.
  if (slot < 0 || slot >= kSampleSlots) return;
  const ReadoutTexts texts = FormatReadout(state_->sampleRecords[slot]);
  const std::pair<QLineEdit*, const std::string*> fields[] = {
      {EditEventDate, &texts.date},
      {EditEventHour, &texts.hour},
      {EditString1Volt, &texts.string1Volt},
      {EditString1Curr, &texts.string1Curr},
      {EditString2Volt, &texts.string2Volt},
      {EditString2Curr, &texts.string2Curr},
      {EditVolt1Out, &texts.volt1Out},
      {EditCurr1Out, &texts.curr1Out},
      {EditVolt2Out, &texts.volt2Out},
      {EditCurr2Out, &texts.curr2Out},
      {EditVolt3Out, &texts.volt3Out},
      {EditCurr3Out, &texts.curr3Out},
      {EditPower, &texts.power},
      {EditTempSys, &texts.tempSys},
  };
  for (const auto& [edit, text] : fields) edit->setText(QString::fromStdString(*text));
}

void TFormDataView::KeepCursorLineOnItsTime() {
  if (Bevel1->Visible()) Bevel1->move(Chart1->PixelXOfTime(cursorTime_), Bevel1->y());
}

void TFormDataView::ClearReadout() {
  Bevel1->SetVisible(false);
  for (QLineEdit* edit :
       {EditEventDate, EditEventHour, EditString1Volt, EditString1Curr, EditString2Volt,
        EditString2Curr, EditVolt1Out, EditCurr1Out, EditVolt2Out, EditCurr2Out, EditVolt3Out,
        EditCurr3Out, EditPower, EditTempSys})
    edit->clear();
}

void TFormDataView::OnClickSeries(int, int pointIndex, Qt::MouseButton button, QPoint pixel) {
  if (ShowsEnergy(ComboBoxFile) || button != Qt::LeftButton || FirstActiveLineSeries() < 0) return;
  // The chart counts its points from the first row shown: with firstShownIndex 200, point 5 is row
  // 205.
  const int index = state_->firstShownIndex + pointIndex;
  ShowReadout(index, pixel.x());
  state_->cursorIndex = index;
  Chart1->setFocus();
}

void TFormDataView::Chart1ClickBackground(Qt::MouseButton button, QPoint pixel) {
  // An empty path means no data file is loaded, so there is no row to read out.
  if (state_->dataFilePath[0] == 0 || ShowsEnergy(ComboBoxFile)) return;
  const ChartPart part = Chart1->PartAt(pixel);
  if (part != ChartPart::Axis && part != ChartPart::PlotRect && part != ChartPart::AxisTitle)
    return;
  if (button != Qt::LeftButton) return;
  const int series = FirstActiveLineSeries();
  if (series < 0 || Chart1->PointCount(series) == 0) return;
  int pointIndex = -1;
  // Tries the click's column row by row from the top and stops at the first hit; without one,
  // pointIndex stays -1.
  for (int y = 0; y < kProbeRows && pointIndex < 0; ++y)
    pointIndex = Chart1->HitTest(series, QPoint(pixel.x(), y));
  // With rows 100 to 149 shown, lastPoint is 49: point 12 gives row 112, while a miss or point 50
  // falls back to row 149.
  const int lastPoint = state_->lastShownIndex - state_->firstShownIndex;
  state_->cursorIndex = pointIndex < 0 || pointIndex > lastPoint
                            ? state_->lastShownIndex
                            : state_->firstShownIndex + pointIndex;
  ShowReadout(state_->cursorIndex, pixel.x());
  Chart1->setFocus();
}

// Returns true when the key was used. An arrow at either end of the shown rows still counts as
// used, though the cursor stays where it is.
bool TFormDataView::FormKeyDown(int key) {
  if (ShowsEnergy(ComboBoxFile)) return false;
  if (key == Qt::Key_Left) {
    if (state_->cursorIndex > state_->firstShownIndex) --state_->cursorIndex;
  } else if (key == Qt::Key_Right) {
    if (state_->cursorIndex < state_->lastShownIndex) ++state_->cursorIndex;
  } else {
    return false;
  }
  const int series = FirstActiveLineSeries();
  if (series >= 0) {
    const int x = Chart1->PointPixelX(series, state_->cursorIndex - state_->firstShownIndex);
    // A negative x gives no place for the line, so the read-out stays as it was although
    // cursorIndex may have moved.
    if (x >= 0) ShowReadout(state_->cursorIndex, x);
  }
  return true;
}
