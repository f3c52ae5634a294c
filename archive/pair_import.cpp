/*
 * Imports history files into the archive for one inverter, or takes them back, and gathers a
 * report for each file handled. An import expands the named paths with their partner files, then
 * reads and stores the files one after another. A file that cannot be read or is refused affects
 * only its own report, while a database failure ends the run. The archive commits file by file, so
 * what was stored or taken back before a failure stays so.
 */
#include "archive/pair_import.h"

#include <filesystem>
#include <set>

#include "platform/program_paths.h"

std::vector<FileToImport> FilesToImport(const std::vector<std::string>& named) {
  std::vector<FileToImport> files;
  std::set<std::filesystem::path> seen;
  auto add = [&](const std::string& path) {
    std::error_code error;
    // Keyed by the resolved path, so an existing file named as a.phd and again as ./a.phd is
    // imported once, under the spelling that came first.
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
    if (seen.insert(real).second) files.push_back({path, KindOfHistoryFile(path)});
  };
  for (const std::string& path : named) {
    const std::string partner = PartnerOfHistoryFile(path);
    const bool withPartner = !partner.empty() && platform::FileExists(partner);
    // Data samples go before energy whichever of the two is named: with both on disk, a.ped alone
    // gives a.phd, a.ped, and so does a.phd. Only the partner is checked for existence; a named
    // file that is missing stays in the list, so its read error is reported.
    if (withPartner && KindOfHistoryFile(partner) == HistoryFileKind::DataSamples) add(partner);
    add(path);
    if (withPartner && KindOfHistoryFile(partner) == HistoryFileKind::Energy) add(partner);
  }
  return files;
}

// False means only that the database failed. An unreadable or refused file returns true with read
// left unset and the reason in error, so callers must check read before using counts.
bool ImportHistoryFile(HistoryArchive& archive, const FileToImport& file,
                       const std::string& inverter, FileImport* result) {
  *result = FileImport{};
  HistoryFileRecords records;
  if (!ReadHistoryRecords(file.path, file.kind, &records, &result->error)) return true;
  // Must come before Import: a refused file carries a name and digest but no records, and must not
  // be listed as imported.
  if (!records.refusal.empty()) {
    result->refused = true;
    result->error = records.refusal;
    return true;
  }
  result->read = true;
  return archive.Import(records, inverter, &result->counts);
}

std::vector<FileImportReport> ImportHistoryFiles(HistoryArchive& archive,
                                                 const std::vector<std::string>& named,
                                                 const std::string& inverter) {
  std::vector<FileImportReport> reports;
  const std::vector<FileToImport> files = FilesToImport(named);
  for (size_t k = 0; k < files.size(); ++k) {
    FileImportReport& report = reports.emplace_back();
    report.path = files[k].path;
    FileImport result;
    if (!ImportHistoryFile(archive, files[k], inverter, &result)) {
      // A full disk or a lost server fails every file after it too: one message is enough.
      report.outcome = FileImportReport::Outcome::DatabaseFailed;
      report.error = archive.LastError();
      // With 5 files and a failure at k = 1, 3 files were not tried.
      report.filesLeft = static_cast<int>(files.size() - k - 1);
      break;
    } else if (!result.read) {
      report.outcome = result.refused ? FileImportReport::Outcome::Refused
                                      : FileImportReport::Outcome::Unreadable;
      report.error = result.error;
    } else {
      report.counts = result.counts;
    }
  }
  return reports;
}

std::string ImportFailureText(const FileImportReport& report) {
  switch (report.outcome) {
    case FileImportReport::Outcome::Stored: break;
    case FileImportReport::Outcome::Unreadable:
      return "cannot read " + report.path + ": " + report.error;
    case FileImportReport::Outcome::Refused:
      return report.path + ": refused, " + report.error + "; nothing of it is stored";
    case FileImportReport::Outcome::DatabaseFailed:
      return report.path + ": cannot store its records: " + report.error +
             (report.filesLeft == 0
                  ? ""
                  : "; the import ends here, " + std::to_string(report.filesLeft) +
                        (report.filesLeft == 1 ? " more file" : " more files") + " not imported");
  }
  return "";
}

std::vector<FileForgetReport> ForgetHistoryFiles(HistoryArchive& archive,
                                                 const std::vector<std::string>& named,
                                                 const std::string& inverter) {
  std::vector<FileForgetReport> reports;
  std::set<std::filesystem::path> seen;
  // The report of one file, none for a file taken back already.
  auto forget = [&](const std::string& path) -> const FileForgetReport* {
    std::error_code error;
    if (!seen.insert(std::filesystem::weakly_canonical(path, error)).second) return nullptr;
    std::string digest;
    // Without a digest Forget matches by name alone, so the imports of a file since deleted can
    // still be taken back.
    if (!ReadFileSha256(path, &digest)) digest.clear();
    FileForgetReport& report = reports.emplace_back();
    report.path = path;
    if (!archive.Forget(inverter, BaseNameOf(path), digest, &report.counts)) {
      report.outcome = FileForgetReport::Outcome::DatabaseFailed;
      report.error = archive.LastError();
    } else if (report.counts.imports == 0) {
      report.outcome = FileForgetReport::Outcome::NeverImported;
    }
    return &report;
  };
  using Outcome = FileForgetReport::Outcome;
  for (const std::string& path : named) {
    const FileForgetReport* report = forget(path);
    // A named file that was never imported keeps its report, and its partner is not tried.
    if (report == nullptr || report->outcome == Outcome::NeverImported) continue;
    if (report->outcome == Outcome::DatabaseFailed) break;
    // Unlike for an import, the partner need not exist on disk: its imports are looked up by name.
    const std::string partner = PartnerOfHistoryFile(path);
    if (partner.empty() || (report = forget(partner)) == nullptr) continue;
    if (report->outcome == Outcome::NeverImported) reports.pop_back();
    if (report->outcome == Outcome::DatabaseFailed) break;
  }
  return reports;
}
