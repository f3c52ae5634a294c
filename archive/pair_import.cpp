// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/pair_import.h"

#include <filesystem>
#include <set>

#include "platform/program_paths.h"

// Turns named paths into a list without duplicates, reads each file and hands its records to the
// archive, or takes earlier imports back by content and name. Importing settles one file after
// another, while forgetting works on a pair at a time. An unreadable or refused file concerns
// itself alone, whereas a database failure ends either loop with its report as the last one.
std::vector<FileToImport> FilesToImport(const std::vector<std::string>& named) {
  std::vector<FileToImport> files;
  std::set<std::filesystem::path> seen;
  auto add = [&](const std::string& path) {
    std::error_code error;
    // The resolved path serves only for comparison; the list keeps the path as it was named. A
    // file that does not exist still resolves, so it stays in the list and is later reported as
    // unreadable.
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
    if (seen.insert(real).second) files.push_back({path, KindOfHistoryFile(path)});
  };
  for (const std::string& path : named) {
    const std::string partner = PartnerOfHistoryFile(path);
    const bool withPartner = !partner.empty() && platform::FileExists(partner);
    // With both files present, naming a.ped adds a.phd here and then a.ped, while naming a.phd
    // skips this line and adds a.ped last. Naming both gives the same two entries, since add drops
    // what it has seen.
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
  // refused stays false here, which is how callers tell an unreadable file from one whose content
  // was turned down.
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
  // An unread or refused file returns true without reaching Import, so a caller must look at
  // result->read before taking the file as stored.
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
  // Without an opener this starts true, so the opener is never called.
  bool opened = !open;
  for (size_t k = 0; k < files.size(); ++k) {
    HistoryFileRecords records;
    FileImport result;
    const bool read = ReadFileToImport(files[k], &records, &result);
    // The file is read before the archive is opened, and a successful opening is not repeated.
    // When the opener fails, the loop ends before a report is made for this file.
    if (read && !opened && !(opened = open())) break;
    FileImportReport& report = reports.emplace_back();
    report.path = files[k].path;
    bool own = false;
    // A refused file may still be one the archive wrote itself, which only its digest can tell. A
    // file that is too large has no digest and stays refused, as does one met before the archive
    // is open.
    if (!read && result.refused && opened && !records.contentSha256.empty() &&
        !archive.WrittenByPair(records.contentSha256, &own)) {
      report.outcome = FileImportReport::Outcome::DatabaseFailed;
      report.error = archive.LastError();
    } else if (own) {
      // A pair written from an archive without energy days holds an empty energy file.
      report.counts.notCounted = ImportCounts::NotCounted::WrittenByPair;
    } else if (!read) {
      report.outcome = result.refused ? FileImportReport::Outcome::Refused
                                      : FileImportReport::Outcome::Unreadable;
      report.error = result.error;
    } else if (!archive.Import(records, inverter, &report.counts)) {
      // A full disk or a lost server fails every file after it too: one message is enough.
      report.outcome = FileImportReport::Outcome::DatabaseFailed;
      report.error = archive.LastError();
    }
    if (report.outcome == FileImportReport::Outcome::DatabaseFailed) {
      // Filled before the listener is told, so it sees the full list: a failure at index 1 of 4
      // files names those at 2 and 3.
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
      // Two untried files a and b append "; the import ends here, not imported: a, b"; with none
      // left the text ends at the driver's message.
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
  // Each file once, however often it is named, itself or as a partner.
  auto firstTime = [&](const std::string& path) {
    std::error_code error;
    return seen.insert(std::filesystem::weakly_canonical(path, error)).second;
  };
  for (const std::string& path : named) {
    std::vector<std::string> pair;
    // A path met before leaves the pair empty and is passed over, since its partner was considered
    // when it was first met.
    if (firstTime(path)) pair.push_back(path);
    const std::string partner = PartnerOfHistoryFile(path);
    if (!pair.empty() && !partner.empty() && firstTime(partner)) pair.push_back(partner);
    if (pair.empty()) continue;
    std::vector<FileIdentity> files;
    for (const std::string& file : pair) {
      FileIdentity& identity = files.emplace_back();
      identity.fileName = BaseNameOf(file);
      // A file that is gone or unreadable keeps an empty digest, which leaves its name to find it
      // by.
      if (!ReadFileSha256(file, &identity.contentSha256)) identity.contentSha256.clear();
    }
    std::vector<ForgetCounts> counts;
    // Both files go in one call, and counts is read below by the same index as pair and files.
    if (!archive.Forget(inverter, files, &counts)) {
      reports.push_back(
          {path, FileForgetReport::Outcome::DatabaseFailed, archive.LastError(), {}, false});
      break;
    }
    const size_t before = reports.size();
    for (size_t k = 0; k < pair.size(); ++k) {
      if (counts[k].match == ForgetCounts::Match::NeverImported) continue;
      // A match by name means other content only if there was content to hash; for a deleted file
      // nothing can be compared, so changed stays false.
      const bool changed =
          counts[k].match == ForgetCounts::Match::ByName && !files[k].contentSha256.empty();
      reports.push_back({pair[k], FileForgetReport::Outcome::Forgotten, "", counts[k], changed});
    }
    // No report was added for this pair, so neither file was ever imported, and one entry under
    // the given name stands for both.
    if (reports.size() == before) {
      reports.push_back({path, FileForgetReport::Outcome::NeverImported, "", {}, false});
    }
  }
  return reports;
}
