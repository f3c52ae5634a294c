#pragma once

#include <string>

#include "cli/archive_commands.h"

struct DownloadResult;

// "download: 1022 data samples, 730 energy records; retries 3, time-outs 1, bytes received
// 104212, seconds 108.4"
std::string DownloadSummary(const DownloadResult& result);

// The download command: the window's download through libtolvex.so in the program folder into a
// new pair in the data folder, with its progress on err, its summary on out, SIGINT and SIGTERM
// as Cancel; then the import of whatever it wrote as the inverter's. The exit code of the worst
// of both: kExitDownload when the inverter could not be reached or the download ended early. A
// download that finds the adapter in use prints its message only, no summary, and exits with
// kExitDownload.
int DownloadIntoArchive(CommandContext& context, const std::string& inverter);
