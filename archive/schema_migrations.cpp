// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/schema_migrations.h"

namespace {

// The statements of version 2 that both dialects share.
constexpr char kImportsByFile[] = "CREATE INDEX imports_by_file ON imports (inverter, file_name)";
// Of version 4.
constexpr char kImportsByContent[] =
    "CREATE INDEX imports_by_content ON imports (inverter, content_sha256)";
// When the inverter's latest download that did not end early was imported.
constexpr char kLastCompleteDownload[] =
    "ALTER TABLE inverters ADD COLUMN last_complete_download BIGINT";
// Of version 5.
constexpr char kFirstChange[] = "INSERT INTO archive_changes (id, latest) VALUES (1, 0)";
constexpr char kChangedSamplesByChange[] =
    "CREATE INDEX changed_samples_by_change ON changed_samples (inverter, changed_in)";
constexpr char kChangedEnergyDaysByChange[] =
    "CREATE INDEX changed_energy_days_by_change ON changed_energy_days (inverter, changed_in)";
// The records of a version-1 archive, per inverter, as one import that cannot be taken back.
constexpr char kEarlierImports[] =
    "INSERT INTO imports (inverter, file_name, content_sha256, imported_at, downloaded,"
    " samples, energy_days)"
    " SELECT id, '(earlier imports)', NULL,"
    " COALESCE((SELECT MAX(downloaded) FROM energy WHERE inverter = inverters.id),"
    " (SELECT MAX(local_time) FROM samples WHERE inverter = inverters.id)), 0,"
    " (SELECT COUNT(*) FROM samples WHERE inverter = inverters.id),"
    " (SELECT COUNT(*) FROM energy WHERE inverter = inverters.id)"
    " FROM inverters"
    " WHERE EXISTS (SELECT 1 FROM samples WHERE inverter = inverters.id)"
    " OR EXISTS (SELECT 1 FROM energy WHERE inverter = inverters.id)";
// Each of its samples with that one vote.
constexpr char kVersionsOfEarlierImports[] =
    "INSERT INTO sample_versions"
    " SELECT samples.inverter, local_time, record, 1, imports.id, 0"
    " FROM samples JOIN imports ON imports.inverter = samples.inverter";
constexpr char kSampleDaysOfEarlierImports[] =
    "INSERT INTO sample_days SELECT inverter, day, COUNT(*) FROM samples GROUP BY inverter, day";
// Its energy records, to fall back to when a later download is taken back.
constexpr char kEnergyOfEarlierImports[] =
    "INSERT INTO energy_before_imports SELECT inverter, day, record, downloaded FROM energy";

// The values of a sample's record as the export writes them: its time, then each word at its
// offset, above 32767 counting as word - 65535, divided by its scale.
struct ViewColumn {
  const char* name;
  int offset;
  int divisor;  // 1, 10 or 100
};
constexpr ViewColumn kSampleValueColumns[] = {
    {"temperature_C", 6, 10}, {"string1_V", 8, 10},  {"string1_A", 10, 100}, {"string2_V", 12, 10},
    {"string2_A", 14, 100},   {"grid_L1_V", 16, 10}, {"grid_L1_A", 18, 100}, {"grid_L2_V", 20, 10},
    {"grid_L2_A", 22, 100},   {"grid_L3_V", 24, 10}, {"grid_L3_A", 26, 100}, {"power_W", 28, 1},
};

// The word at a record's offset. SQLite reads no byte of a blob, so its word comes from the
// four digits of the record's hexadecimal text h.
std::string Word(bool postgresql, int offset) {
  const std::string at = std::to_string(offset);
  if (postgresql) {
    return "(get_byte(record, " + at + ") * 256 + get_byte(record, " + std::to_string(offset + 1) +
           "))";
  }
  std::string word = "(";
  for (int digit = 0; digit < 4; ++digit) {
    word += std::string(digit == 0 ? "" : " + ") + "(instr('0123456789ABCDEF', substr(h, " +
            std::to_string(2 * offset + 1 + digit) + ", 1)) - 1) * " +
            std::to_string(1 << (4 * (3 - digit)));
  }
  return word + ")";
}

// A number of the view: the value divided by its scale, with the export's count of decimals on
// PostgreSQL (a numeric) and as a real on SQLite.
std::string Scaled(bool postgresql, const std::string& value, int divisor) {
  if (divisor == 1) return value;
  const std::string divided = value + " / " + std::to_string(divisor) + ".0";
  if (!postgresql) return divided;
  return "round(" + divided + ", " + (divisor == 10 ? "1" : "2") + ")";
}

std::string SampleValuesView(bool postgresql) {
  std::string columns, words;
  for (const ViewColumn& column : kSampleValueColumns) {
    const std::string word = "w" + std::to_string(column.offset);
    words += ", " + Word(postgresql, column.offset) + " AS " + word;
    columns +=
        ", " +
        Scaled(postgresql,
               "(CASE WHEN " + word + " > 32767 THEN " + word + " - 65535 ELSE " + word + " END)",
               column.divisor) +
        " AS \"" + column.name + "\"";
  }
  const std::string time = postgresql ? "TIMESTAMP '1970-01-01' + local_time * INTERVAL '1 second'"
                                      : "strftime('%Y-%m-%dT%H:%M:%S', local_time, 'unixepoch')";
  const std::string records =
      postgresql ? "samples" : "(SELECT inverter, local_time, hex(record) AS h FROM samples)";
  return "CREATE VIEW sample_values AS SELECT inverter, \"time\"" + columns +
         " FROM (SELECT inverters.name AS inverter, " + time + " AS \"time\"" + words + " FROM " +
         records + " AS records JOIN inverters ON inverters.id = records.inverter) AS words";
}

std::string EnergyDaysView(bool postgresql) {
  const std::string date =
      postgresql ? "DATE '1970-01-01' + day" : "date(day * 86400, 'unixepoch')";
  const std::string records =
      postgresql ? "energy" : "(SELECT inverter, day, hex(record) AS h FROM energy)";
  return "CREATE VIEW energy_days AS SELECT inverters.name AS inverter, " + date +
         " AS \"date\", " + Scaled(postgresql, Word(postgresql, 4), 100) +
         " AS \"energy_kWh\" FROM " + records +
         " AS records JOIN inverters ON inverters.id = records.inverter";
}

}  // namespace

// Times are seconds and days since 1970-01-01 of the controller's clock (no time zone); record
// holds the raw record bytes, downloaded the stamp of the download an energy record came from.
// A sample's day is kept beside its time, so the days that hold samples are read from an index.
const std::vector<SchemaMigration>& SchemaMigrations() {
  static const std::vector<SchemaMigration> migrations = {
      {1,
       {
           "CREATE TABLE inverters ("
           " id INTEGER PRIMARY KEY,"
           " name TEXT NOT NULL UNIQUE)",
           "CREATE TABLE samples ("
           " inverter INTEGER NOT NULL REFERENCES inverters (id),"
           " local_time BIGINT NOT NULL,"
           " day INTEGER NOT NULL CHECK (day = local_time / 86400),"
           " record BLOB NOT NULL CHECK (length(record) = 32),"
           " PRIMARY KEY (inverter, local_time)) WITHOUT ROWID",
           "CREATE INDEX samples_by_day ON samples (inverter, day)",
           "CREATE TABLE energy ("
           " inverter INTEGER NOT NULL REFERENCES inverters (id),"
           " day INTEGER NOT NULL,"
           " record BLOB NOT NULL CHECK (length(record) = 8),"
           " downloaded BIGINT NOT NULL,"
           " PRIMARY KEY (inverter, day)) WITHOUT ROWID",
       },
       {
           "CREATE TABLE inverters ("
           " id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
           " name TEXT NOT NULL UNIQUE)",
           "CREATE TABLE samples ("
           " inverter BIGINT NOT NULL REFERENCES inverters (id),"
           " local_time BIGINT NOT NULL,"
           " day INTEGER NOT NULL CHECK (day = local_time / 86400),"
           " record BYTEA NOT NULL CHECK (length(record) = 32),"
           " PRIMARY KEY (inverter, local_time))",
           "CREATE INDEX samples_by_day ON samples (inverter, day)",
           "CREATE TABLE energy ("
           " inverter BIGINT NOT NULL REFERENCES inverters (id),"
           " day INTEGER NOT NULL,"
           " record BYTEA NOT NULL CHECK (length(record) = 8),"
           " downloaded BIGINT NOT NULL,"
           " PRIMARY KEY (inverter, day))",
       }},
      // Every import is recorded with its file's identity and records, so that it can be listed
      // and taken back. A sample's versions carry their votes, the number of imported files that
      // held them; the shown one (in samples) is the one with the most, the earliest stored on a
      // tie. The records of a version-1 archive count as one import that cannot be taken back;
      // its energy records are kept so that a day can fall back to them. The days that hold
      // samples are counted per day as they are stored.
      {2,
       {
           "CREATE TABLE imports ("
           " id INTEGER PRIMARY KEY,"
           " inverter INTEGER NOT NULL REFERENCES inverters (id),"
           " file_name TEXT NOT NULL,"
           " content_sha256 BLOB,"
           " imported_at BIGINT NOT NULL,"
           " downloaded BIGINT NOT NULL,"
           " samples INTEGER NOT NULL,"
           " energy_days INTEGER NOT NULL,"
           " first_day INTEGER,"
           " last_day INTEGER,"
           " records BLOB)",
           kImportsByFile,
           "CREATE TABLE sample_versions ("
           " inverter INTEGER NOT NULL REFERENCES inverters (id),"
           " local_time BIGINT NOT NULL,"
           " record BLOB NOT NULL CHECK (length(record) = 32),"
           " votes INTEGER NOT NULL CHECK (votes > 0),"
           " first_import BIGINT NOT NULL,"
           " first_line INTEGER NOT NULL,"
           " PRIMARY KEY (inverter, local_time, record)) WITHOUT ROWID",
           "CREATE TABLE sample_days ("
           " inverter INTEGER NOT NULL REFERENCES inverters (id),"
           " day INTEGER NOT NULL,"
           " samples INTEGER NOT NULL CHECK (samples > 0),"
           " PRIMARY KEY (inverter, day)) WITHOUT ROWID",
           "CREATE TABLE energy_before_imports ("
           " inverter INTEGER NOT NULL REFERENCES inverters (id),"
           " day INTEGER NOT NULL,"
           " record BLOB NOT NULL CHECK (length(record) = 8),"
           " downloaded BIGINT NOT NULL,"
           " PRIMARY KEY (inverter, day)) WITHOUT ROWID",
           kEarlierImports,
           kVersionsOfEarlierImports,
           kSampleDaysOfEarlierImports,
           kEnergyOfEarlierImports,
           SampleValuesView(false),
           EnergyDaysView(false),
       },
       {
           "CREATE TABLE imports ("
           " id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
           " inverter BIGINT NOT NULL REFERENCES inverters (id),"
           " file_name TEXT NOT NULL,"
           " content_sha256 BYTEA,"
           " imported_at BIGINT NOT NULL,"
           " downloaded BIGINT NOT NULL,"
           " samples INTEGER NOT NULL,"
           " energy_days INTEGER NOT NULL,"
           " first_day INTEGER,"
           " last_day INTEGER,"
           " records BYTEA)",
           kImportsByFile,
           "CREATE TABLE sample_versions ("
           " inverter BIGINT NOT NULL REFERENCES inverters (id),"
           " local_time BIGINT NOT NULL,"
           " record BYTEA NOT NULL CHECK (length(record) = 32),"
           " votes INTEGER NOT NULL CHECK (votes > 0),"
           " first_import BIGINT NOT NULL,"
           " first_line INTEGER NOT NULL,"
           " PRIMARY KEY (inverter, local_time, record))",
           "CREATE TABLE sample_days ("
           " inverter BIGINT NOT NULL REFERENCES inverters (id),"
           " day INTEGER NOT NULL,"
           " samples INTEGER NOT NULL CHECK (samples > 0),"
           " PRIMARY KEY (inverter, day))",
           "CREATE TABLE energy_before_imports ("
           " inverter BIGINT NOT NULL REFERENCES inverters (id),"
           " day INTEGER NOT NULL,"
           " record BYTEA NOT NULL CHECK (length(record) = 8),"
           " downloaded BIGINT NOT NULL,"
           " PRIMARY KEY (inverter, day))",
           kEarlierImports,
           kVersionsOfEarlierImports,
           kSampleDaysOfEarlierImports,
           kEnergyOfEarlierImports,
           SampleValuesView(true),
           EnergyDaysView(true),
       }},
      // What the latest download imported found of each history area of the controller (area 0
      // the data samples, 1 the energy records): its start and stop entries and its check
      // record, none when the stretch held too few records; and when the inverter last had a
      // complete download of its whole memory, so that a download of only the new records
      // knows where to start and when to read everything again.
      {3,
       {
           "CREATE TABLE download_areas ("
           " inverter INTEGER NOT NULL REFERENCES inverters (id),"
           " area INTEGER NOT NULL CHECK (area IN (0, 1)),"
           " start_entry INTEGER NOT NULL,"
           " stop_entry INTEGER NOT NULL,"
           " check_address INTEGER NOT NULL,"
           " check_record BLOB,"
           " PRIMARY KEY (inverter, area)) WITHOUT ROWID",
           "ALTER TABLE inverters ADD COLUMN last_full_download BIGINT",
       },
       {
           "CREATE TABLE download_areas ("
           " inverter BIGINT NOT NULL REFERENCES inverters (id),"
           " area INTEGER NOT NULL CHECK (area IN (0, 1)),"
           " start_entry INTEGER NOT NULL,"
           " stop_entry INTEGER NOT NULL,"
           " check_address INTEGER NOT NULL,"
           " check_record BYTEA,"
           " PRIMARY KEY (inverter, area))",
           "ALTER TABLE inverters ADD COLUMN last_full_download BIGINT",
       }},
      // An energy day's record is the one most downloads made after the day's end agree on, so
      // each import's energy records are kept as its votes, with the download's stamp (no later
      // than the import). The pairs the archive writes are known by their content, and so is
      // an import of the same content under another name. A timer's download is due unless one
      // that did not end early was imported that day.
      {4,
       {
           "CREATE TABLE energy_votes ("
           " inverter INTEGER NOT NULL REFERENCES inverters (id),"
           " day INTEGER NOT NULL,"
           " from_import BIGINT NOT NULL,"
           " record BLOB NOT NULL CHECK (length(record) = 8),"
           " downloaded BIGINT NOT NULL,"
           " PRIMARY KEY (inverter, day, from_import)) WITHOUT ROWID",
           kImportsByContent,
           "CREATE TABLE written_pairs ("
           " content_sha256 BLOB PRIMARY KEY,"
           " inverter INTEGER NOT NULL REFERENCES inverters (id),"
           " file_name TEXT NOT NULL,"
           " written_at BIGINT NOT NULL) WITHOUT ROWID",
           kLastCompleteDownload,
       },
       {
           "CREATE TABLE energy_votes ("
           " inverter BIGINT NOT NULL REFERENCES inverters (id),"
           " day INTEGER NOT NULL,"
           " from_import BIGINT NOT NULL,"
           " record BYTEA NOT NULL CHECK (length(record) = 8),"
           " downloaded BIGINT NOT NULL,"
           " PRIMARY KEY (inverter, day, from_import))",
           kImportsByContent,
           "CREATE TABLE written_pairs ("
           " content_sha256 BYTEA PRIMARY KEY,"
           " inverter BIGINT NOT NULL REFERENCES inverters (id),"
           " file_name TEXT NOT NULL,"
           " written_at BIGINT NOT NULL)",
           kLastCompleteDownload,
       },
       MigrationWork::EnergyVotesOfImports},
      // The outbox: every import and forget that changes what the archive shows advances one
      // change counter and marks each sample and energy day it changed (added, shown in another
      // version, removed) with the counter's value; per sink (its URL without credentials) and
      // inverter, the value the sink last acknowledged, when, and for MQTT the lifetime energy
      // it was last sent. A sink without a mark has been sent nothing.
      {5,
       {
           "CREATE TABLE archive_changes ("
           " id INTEGER PRIMARY KEY CHECK (id = 1),"
           " latest BIGINT NOT NULL)",
           kFirstChange,
           "CREATE TABLE changed_samples ("
           " inverter INTEGER NOT NULL REFERENCES inverters (id),"
           " local_time BIGINT NOT NULL,"
           " changed_in BIGINT NOT NULL,"
           " PRIMARY KEY (inverter, local_time)) WITHOUT ROWID",
           kChangedSamplesByChange,
           "CREATE TABLE changed_energy_days ("
           " inverter INTEGER NOT NULL REFERENCES inverters (id),"
           " day INTEGER NOT NULL,"
           " changed_in BIGINT NOT NULL,"
           " PRIMARY KEY (inverter, day)) WITHOUT ROWID",
           kChangedEnergyDaysByChange,
           "CREATE TABLE sink_marks ("
           " sink TEXT NOT NULL,"
           " inverter INTEGER NOT NULL REFERENCES inverters (id),"
           " acknowledged BIGINT NOT NULL,"
           " acknowledged_at BIGINT NOT NULL,"
           " published_lifetime BIGINT,"
           " PRIMARY KEY (sink, inverter)) WITHOUT ROWID",
       },
       {
           "CREATE TABLE archive_changes ("
           " id INTEGER PRIMARY KEY CHECK (id = 1),"
           " latest BIGINT NOT NULL)",
           kFirstChange,
           "CREATE TABLE changed_samples ("
           " inverter BIGINT NOT NULL REFERENCES inverters (id),"
           " local_time BIGINT NOT NULL,"
           " changed_in BIGINT NOT NULL,"
           " PRIMARY KEY (inverter, local_time))",
           kChangedSamplesByChange,
           "CREATE TABLE changed_energy_days ("
           " inverter BIGINT NOT NULL REFERENCES inverters (id),"
           " day INTEGER NOT NULL,"
           " changed_in BIGINT NOT NULL,"
           " PRIMARY KEY (inverter, day))",
           kChangedEnergyDaysByChange,
           "CREATE TABLE sink_marks ("
           " sink TEXT NOT NULL,"
           " inverter BIGINT NOT NULL REFERENCES inverters (id),"
           " acknowledged BIGINT NOT NULL,"
           " acknowledged_at BIGINT NOT NULL,"
           " published_lifetime BIGINT,"
           " PRIMARY KEY (sink, inverter))",
       }},
      // What the health checks after unattended downloads told the owner: every day of each
      // finding, per inverter and kind ("string", "grid", ...) and the string or grid phase it
      // names (0 for none), with when it was first told (the computer's local time).
      {6,
       {
           "CREATE TABLE reported_findings ("
           " inverter INTEGER NOT NULL REFERENCES inverters (id),"
           " kind TEXT NOT NULL,"
           " string_number INTEGER NOT NULL,"
           " phase_number INTEGER NOT NULL,"
           " day INTEGER NOT NULL,"
           " reported_at BIGINT NOT NULL,"
           " PRIMARY KEY (inverter, kind, string_number, phase_number, day)) WITHOUT ROWID",
       },
       {
           "CREATE TABLE reported_findings ("
           " inverter BIGINT NOT NULL REFERENCES inverters (id),"
           " kind TEXT NOT NULL,"
           " string_number INTEGER NOT NULL,"
           " phase_number INTEGER NOT NULL,"
           " day INTEGER NOT NULL,"
           " reported_at BIGINT NOT NULL,"
           " PRIMARY KEY (inverter, kind, string_number, phase_number, day))",
       }},
  };
  return migrations;
}
