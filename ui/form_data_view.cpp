#include "ui/form_data_view.h"

#include <utility>

TFormDataView::TFormDataView(std::string startFile, bool noSample, QWidget* parent)
    : QMainWindow(parent), startFile_(std::move(startFile)), noSample_(noSample) {
  setWindowTitle(QStringLiteral("%1 - %2").arg("Data Analyzer", "Version 1.3.2"));
}

TFormDataView::~TFormDataView() = default;
