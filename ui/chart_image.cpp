// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart_image.h"

#include <qcustomplot.h>

#include <QFontMetrics>
#include <QImageWriter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <algorithm>

#include "ui/chart_layer.h"

namespace {

// Pixels around the caption's texts and between the legend's entries.
constexpr int kCaptionPadding = 4;
constexpr int kLegendEntryGap = 14;
// A legend entry's sample of its line, in pixels, and the gap to its text.
constexpr int kLegendLineLength = 16;
constexpr int kLegendLineWidth = 2;
constexpr int kLegendTextGap = 4;
// The drawings are of the picture's size at 96 dots per inch, so that a chart pixel is a pixel of
// the drawing; a PDF page's size is given in points, 72 to the inch.
constexpr int kDotsPerInch = 96;
constexpr double kPointsPerInch = 72.0;

QFont TitleFont(const QFont& chartFont) {
  QFont font = chartFont;
  font.setBold(true);
  return font;
}

// The legend's entries in rows that fit the width: the indexes of the first entry of each row.
std::vector<size_t> LegendRowStarts(const ChartCaption& caption, const QFontMetrics& metrics,
                                    int width) {
  std::vector<size_t> starts;
  int x = width;  // the first entry starts a row
  for (size_t i = 0; i < caption.legend.size(); ++i) {
    const int entry = kLegendLineLength + kLegendTextGap +
                      metrics.horizontalAdvance(caption.legend[i].text) + kLegendEntryGap;
    if (x + entry - kLegendEntryGap > width - kCaptionPadding) {
      starts.push_back(i);
      x = kCaptionPadding;
    }
    x += entry;
  }
  return starts;
}

// The caption's height above the chart, 0 when it says nothing.
int CaptionHeight(const ChartLayer& chart, const ChartCaption& caption) {
  const int titleHeight =
      caption.title.isEmpty() ? 0 : QFontMetrics(TitleFont(chart.font())).height();
  const QFontMetrics metrics(chart.font());
  const auto rows = static_cast<int>(LegendRowStarts(caption, metrics, chart.width()).size());
  if (titleHeight == 0 && rows == 0) return 0;
  return 2 * kCaptionPadding + titleHeight + rows * metrics.height();
}

void PaintCaption(QPainter& painter, const ChartLayer& chart, const ChartCaption& caption) {
  const int width = chart.width();
  int y = kCaptionPadding;
  painter.setPen(Qt::black);
  if (!caption.title.isEmpty()) {
    const QFont font = TitleFont(chart.font());
    const QFontMetrics metrics(font);
    painter.setFont(font);
    const QString line =
        metrics.elidedText(caption.title, Qt::ElideMiddle, width - 2 * kCaptionPadding);
    painter.drawText(QRect(kCaptionPadding, y, width - 2 * kCaptionPadding, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, line);
    y += metrics.height();
  }
  const QFontMetrics metrics(chart.font());
  painter.setFont(chart.font());
  const std::vector<size_t> starts = LegendRowStarts(caption, metrics, width);
  for (size_t row = 0; row < starts.size(); ++row) {
    const size_t end = row + 1 < starts.size() ? starts[row + 1] : caption.legend.size();
    int x = kCaptionPadding;
    const int middle = y + metrics.height() / 2;
    for (size_t i = starts[row]; i < end; ++i) {
      const ChartLegendEntry& entry = caption.legend[i];
      painter.setPen(QPen(entry.colour, kLegendLineWidth));
      painter.drawLine(x, middle, x + kLegendLineLength, middle);
      x += kLegendLineLength + kLegendTextGap;
      painter.setPen(Qt::black);
      const int textWidth = metrics.horizontalAdvance(entry.text);
      painter.drawText(QRect(x, y, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       entry.text);
      x += textWidth + kLegendEntryGap;
    }
    y += metrics.height();
  }
}

// Draws the caption and, below it, the chart, at the picture's logical size.
void PaintPicture(QCPPainter& painter, ChartLayer& chart, const ChartCaption& caption) {
  PaintCaption(painter, chart, caption);
  painter.save();
  painter.translate(0, CaptionHeight(chart, caption));
  chart.Render(&painter);
  painter.restore();
}

QSize PictureSize(const ChartLayer& chart, const ChartCaption& caption) {
  return {chart.width(), chart.height() + CaptionHeight(chart, caption)};
}

// Draws the picture as a drawing (SVG, PDF) onto the device; false when that failed.
bool Draw(QPaintDevice* drawing, ChartLayer& chart, const ChartCaption& caption) {
  QCPPainter painter;
  if (!painter.begin(drawing)) return false;
  painter.setMode(QCPPainter::pmVectorized);
  painter.setMode(QCPPainter::pmNoCaching);
  PaintPicture(painter, chart, caption);
  return painter.end();
}

// The reason a file was not written: the file's own, else the writer's, else a plain one.
QString Reason(const QSaveFile& file, const QString& writerError) {
  if (file.error() != QFileDevice::NoError && !file.errorString().isEmpty())
    return file.errorString();
  return writerError.isEmpty() ? QStringLiteral("the picture could not be drawn") : writerError;
}

}  // namespace

QImage ChartPicture(ChartLayer& chart, const ChartCaption& caption, double scale) {
  const QSize size = PictureSize(chart, caption);
  QImage image(QSize(qRound(size.width() * scale), qRound(size.height() * scale)),
               QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QCPPainter painter(&image);
    painter.setMode(QCPPainter::pmNoCaching);
    if (scale != 1) {
      // Pens of width 0 grow with the picture, as the rest does.
      painter.setMode(QCPPainter::pmNonCosmetic);
      painter.scale(scale, scale);
    }
    PaintPicture(painter, chart, caption);
  }
  image.setDevicePixelRatio(scale);
  return image;
}

bool SaveChartPicture(ChartLayer& chart, const ChartCaption& caption, const QString& path,
                      ChartImageType type, double scale, QString* reason) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    *reason = Reason(file, {});
    return false;
  }
  const QSize size = PictureSize(chart, caption);
  bool drawn = false;
  QString writerError;
  if (type == ChartImageType::Png) {
    QImageWriter writer(&file, "PNG");
    drawn = writer.write(ChartPicture(chart, caption, scale));
    if (!drawn) writerError = writer.errorString();
  } else if (type == ChartImageType::Svg) {
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setResolution(kDotsPerInch);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(caption.title.isEmpty() ? QStringLiteral("Chart") : caption.title);
    drawn = Draw(&svg, chart, caption);
  } else {
    QPdfWriter pdf(&file);
    pdf.setResolution(kDotsPerInch);
    pdf.setPageSize(QPageSize(QSizeF(size) * kPointsPerInch / kDotsPerInch, QPageSize::Point,
                              QString(), QPageSize::ExactMatch));
    pdf.setPageMargins(QMarginsF());
    pdf.setTitle(caption.title.isEmpty() ? QStringLiteral("Chart") : caption.title);
    drawn = Draw(&pdf, chart, caption);
  }
  if (!drawn) {
    *reason = Reason(file, writerError);
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    *reason = Reason(file, {});
    return false;
  }
  return true;
}
