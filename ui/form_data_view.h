#pragma once

#include <QMainWindow>
#include <string>

// The main window of orvane.
class TFormDataView : public QMainWindow {
  Q_OBJECT

 public:
  // startFile is loaded when the window is first shown (empty: nothing); noSample leaves out
  // the filler records between days.
  explicit TFormDataView(std::string startFile = {}, bool noSample = false,
                         QWidget* parent = nullptr);
  ~TFormDataView() override;

 private:
  std::string startFile_;
  bool noSample_;
};
