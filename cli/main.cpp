/*
 * Hands the command line to RunArchiveProgram with a line-wise standard output and returns its
 * exit code.
 */
#include <unistd.h>
#include <QCoreApplication>

#include <iostream>
#include <string>
#include <vector>

#include "cli/archive_program.h"
#include "cli/line_output.h"

int main(int argc, char** argv) {
  // Copied before QCoreApplication is made, as that may remove arguments it recognises from argv.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // Qt SQL loads its database drivers through the application object.
  QCoreApplication application(argc, argv);
  std::ios::sync_with_stdio(false);
  LineOutputBuffer standardOutput(STDOUT_FILENO);
  std::ostream out(&standardOutput);
  return RunArchiveProgram(arguments, out, std::cerr, isatty(STDERR_FILENO) == 1);
}
