// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>
#include <QCoreApplication>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/archive_program.h"
#include "cli/line_output.h"

namespace {

// Every failure reaches the user as one sentence of the program's own; what Qt's database
// drivers say on the side ("Unable to free statement" on a lost connection) is left out.
void LeaveOutQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) return;
  std::cerr << message.toStdString() << "\n";
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  qInstallMessageHandler(LeaveOutQtMessages);
  // Qt SQL loads its database drivers through the application object.
  QCoreApplication application(argc, argv);
  std::ios::sync_with_stdio(false);
  LineOutputBuffer standardOutput(STDOUT_FILENO);
  std::ostream out(&standardOutput);
  return RunArchiveProgram(arguments, out, std::cerr, isatty(STDERR_FILENO) == 1);
}
