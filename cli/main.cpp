#include <unistd.h>
#include <QCoreApplication>

#include <iostream>
#include <string>
#include <vector>

#include "cli/archive_program.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // Qt SQL loads its database drivers through the application object.
  QCoreApplication application(argc, argv);
  std::ios::sync_with_stdio(false);
  return RunArchiveProgram(arguments, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
