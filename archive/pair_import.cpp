#include "archive/pair_import.h"

#include <filesystem>
#include <set>

#include "platform/program_paths.h"

std::vector<FileToImport> FilesToImport(const std::vector<std::string>& named) {
  std::vector<FileToImport> files;
  std::set<std::filesystem::path> seen;
  auto add = [&](const std::string& path) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
    if (seen.insert(real).second) files.push_back({path, KindOfHistoryFile(path)});
  };
  for (const std::string& path : named) {
    const std::string partner = PartnerOfHistoryFile(path);
    const bool withPartner = !partner.empty() && platform::FileExists(partner);
    if (withPartner && KindOfHistoryFile(partner) == HistoryFileKind::DataSamples) add(partner);
    add(path);
    if (withPartner && KindOfHistoryFile(partner) == HistoryFileKind::Energy) add(partner);
  }
  return files;
}

namespace {

// Reads one file; false when it cannot be read or is refused, for the reason in result.
bool ReadFileToImport(const FileToImport& file, HistoryFileRecords* records, FileImport* result) {
  *result = FileImport{};
  if (!ReadHistoryRecords(file.path, file.kind, records, &result->error)) return false;
  if (!records->refusal.empty()) {
    result->refused = true;
    result->error = records->refusal;
    return false;
  }
  result->read = true;
  return true;
}

}  // namespace

bool ImportHistoryFile(HistoryArchive& archive, const FileToImport& file,
                       const std::string& inverter, FileImport* result) {
  HistoryFileRecords records;
  return !ReadFileToImport(file, &records, result) ||
         archive.Import(records, inverter, &result->counts);
}

std::vector<FileImportReport> ImportHistoryFiles(HistoryArchive& archive,
                                                 const std::vector<std::string>& named,
                                                 const std::string& inverter,
                                                 const FileImportListener& settled,
                                                 const ArchiveOpener& open) {
  std::vector<FileImportReport> reports;
  const std::vector<FileToImport> files = FilesToImport(named);
  bool opened = !open;
  for (size_t k = 0; k < files.size(); ++k) {
    HistoryFileRecords records;
    FileImport result;
    const bool read = ReadFileToImport(files[k], &records, &result);
    if (read && !opened && !(opened = open())) break;
    FileImportReport& report = reports.emplace_back();
    report.path = files[k].path;
    if (!read) {
      report.outcome = result.refused ? FileImportReport::Outcome::Refused
                                      : FileImportReport::Outcome::Unreadable;
      report.error = result.error;
    } else if (!archive.Import(records, inverter, &report.counts)) {
      // A full disk or a lost server fails every file after it too: one message is enough.
      report.outcome = FileImportReport::Outcome::DatabaseFailed;
      report.error = archive.LastError();
      for (size_t left = k + 1; left < files.size(); ++left) {
        report.notTried.push_back(files[left].path);
      }
    }
    if (settled) settled(report);
    if (report.outcome == FileImportReport::Outcome::DatabaseFailed) break;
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
    case FileImportReport::Outcome::DatabaseFailed: {
      std::string text = report.path + ": cannot store its records: " + report.error;
      for (size_t k = 0; k < report.notTried.size(); ++k) {
        text += (k == 0 ? "; the import ends here, not imported: " : ", ") + report.notTried[k];
      }
      return text;
    }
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
    if (report == nullptr || report->outcome == Outcome::NeverImported) continue;
    if (report->outcome == Outcome::DatabaseFailed) break;
    const std::string partner = PartnerOfHistoryFile(path);
    if (partner.empty() || (report = forget(partner)) == nullptr) continue;
    if (report->outcome == Outcome::NeverImported) reports.pop_back();
    if (report->outcome == Outcome::DatabaseFailed) break;
  }
  return reports;
}
