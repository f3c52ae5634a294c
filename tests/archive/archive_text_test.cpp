// SPDX-License-Identifier: GPL-3.0-or-later
// The archive's pure parts: URLs, dates, export rows, file names and the files of an import.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "archive/archive_location.h"
#include "archive/clock_time.h"
#include "archive/history_archive.h"
#include "archive/pair_import.h"
#include "archive/pair_writer.h"
#include "archive/record_export.h"
#include "tests/history/test_support.h"

namespace {

using testing_support::TempFolder;

// Checks the archive code that needs no open database, mostly as tables of inputs and expected
// results. ExampleSample supplies one known record, which the export and record tests copy and
// then change byte by byte before turning it into a row or a time. The file tests create real
// files, pipes and folders below a TempFolder and pass their paths to the import's listing,
// reading and hashing functions. Two pieces of state belong to the whole process: the
// PGCONNECT_TIMEOUT variable, which its test sets and clears, and the peak memory, which can only
// grow.
DataSampleRecord ExampleSample() {
  // 17 May 2013 10:20:30 with the values of the file format's example.
  const uint8_t bytes[32] = {19, 5,   23, 16,  32, 48,  1, 96,  13, 172, 2, 0,   13, 152, 1, 242,
                             8,  253, 4,  180, 8,  251, 4, 174, 9,  6,   4, 186, 32, 58,  0, 0};
  // The date bytes are BCD: 19 is 0x13 for 2013, 23 is 0x17 for day 17, 48 is 0x30 for second 30.
  // From offset 6 on, each value is a word with its high byte first: 1, 96 is 352, shown as 35.2
  // degrees, and 32, 58 is 8250 W.
  DataSampleRecord record;
  std::memcpy(record.bytes, bytes, sizeof bytes);
  return record;
}

TEST(ArchiveUrl, ReadsEachFormAndRefusesPasswords) {
  using Kind = ArchiveLocation::Kind;
  struct Case {
    std::string url;
    Kind kind;
    std::string path, host;
    int port;
    std::string user, database;
  };
  // A port of -1 stands for a URL that names none. Percent escapes are decoded in the database
  // name and in the host parameter alike, an IPv6 host loses its brackets, and a host that is a
  // path is a socket folder.
  const Case cases[] = {
      {"sqlite:/home/u/archive.sqlite", Kind::SQLite, "/home/u/archive.sqlite", "", -1, "", ""},
      {"sqlite:relative.db", Kind::SQLite, "relative.db", "", -1, "", ""},
      {"postgresql://db.example.org/solar", Kind::PostgreSQL, "", "db.example.org", -1, "",
       "solar"},
      {"postgresql://anna@db:5433/solar", Kind::PostgreSQL, "", "db", 5433, "anna", "solar"},
      {"postgresql://[::1]:6000/solar", Kind::PostgreSQL, "", "::1", 6000, "", "solar"},
      {"postgresql:///solar?host=/run/postgresql", Kind::PostgreSQL, "", "/run/postgresql", -1, "",
       "solar"},
      {"postgresql:///my%20db?host=/tmp/s%20x", Kind::PostgreSQL, "", "/tmp/s x", -1, "", "my db"},
      {"postgres://anna@db:5433/solar", Kind::PostgreSQL, "", "db", 5433, "anna", "solar"},
  };
  for (const Case& c : cases) {
    ArchiveLocation location;
    std::string error;
    ASSERT_TRUE(ParseArchiveUrl(c.url, &location, &error)) << c.url << ": " << error;
    EXPECT_EQ(location.kind, c.kind) << c.url;
    EXPECT_EQ(location.path, c.path) << c.url;
    EXPECT_EQ(location.host, c.host) << c.url;
    EXPECT_EQ(location.port, c.port) << c.url;
    EXPECT_EQ(location.user, c.user) << c.url;
    EXPECT_EQ(location.database, c.database) << c.url;
  }
  // Ports must lie within 1 to 65535 and be digits to the end, so 0, 99999 and 5x fail. A host may
  // stand in the authority or in the query but not in both, and an @ needs a user before it.
  for (const char* wrong :
       {"sqlite:", "mysql://host/db", "postgresql://host", "postgresql://host/",
        "postgresql://host:0/db", "postgresql://host:99999/db", "postgresql://host:5x/db",
        "postgresql://host/db?sslmode=require", "postgresql://host/db?host=/x",
        "postgresql://@host/db", "postgres:/host/db", "postgre://host/db"}) {
    ArchiveLocation location;
    std::string error;
    EXPECT_FALSE(ParseArchiveUrl(wrong, &location, &error)) << wrong;
    EXPECT_FALSE(error.empty()) << wrong;
  }
  // A password is refused both behind the user and as a query parameter. The message must say so
  // without repeating the URL, since it may end up on a screen or in a log.
  for (const std::string url :
       {"postgresql://anna:s3cret@db/solar", "postgresql:///solar?host=/x&password=s3cret"}) {
    ArchiveLocation location;
    std::string error;
    EXPECT_FALSE(ParseArchiveUrl(url, &location, &error));
    EXPECT_NE(error.find("no password"), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
  }
  EXPECT_EQ(DefaultArchiveUrl("/home/u/.local/share/Brinol/"),
            "sqlite:/home/u/.local/share/Brinol/archive.sqlite");
}

TEST(ArchiveUrl, AConnectionWaitsTheUrlsTimeOutElsePgconnectTimeoutElseTenSeconds) {
  struct Case {
    std::string url;
    const char* variable;  // PGCONNECT_TIMEOUT, nullptr when unset
    std::string options, described;
  };
  const std::string tcp =
      "keepalives=1 keepalives_idle=30 keepalives_interval=10 keepalives_count=3 "
      "tcp_user_timeout=30000";
  // An empty variable counts as unset. With a value in it, connect_timeout is left out of the
  // options, because libpq reads PGCONNECT_TIMEOUT itself and an explicit option would override
  // it; a timeout in the URL still goes first.
  const Case cases[] = {
      {"postgresql://db/solar", nullptr, "connect_timeout=10 " + tcp, "postgresql://db/solar"},
      {"postgresql://db/solar", "", "connect_timeout=10 " + tcp, "postgresql://db/solar"},
      {"postgresql://db/solar", "3", tcp, "postgresql://db/solar"},
      {"postgresql://db/solar?connect_timeout=25", "3", "connect_timeout=25 " + tcp,
       "postgresql://db/solar?connect_timeout=25"},
      {"postgresql:///solar?connect_timeout=0&host=/run/pg", nullptr, "connect_timeout=0 " + tcp,
       "postgresql:///solar?host=/run/pg&connect_timeout=0"},
      // The URL's TCP settings replace ours, one by one.
      {"postgresql://db/solar?tcp_user_timeout=5000&keepalives_idle=7", nullptr,
       "connect_timeout=10 keepalives=1 keepalives_idle=7 keepalives_interval=10 "
       "keepalives_count=3 tcp_user_timeout=5000",
       "postgresql://db/solar?keepalives_idle=7&tcp_user_timeout=5000"},
      {"postgresql://db/solar?keepalives=0&keepalives_count=9&keepalives_interval=2", "4",
       "keepalives=0 keepalives_idle=30 keepalives_interval=2 keepalives_count=9 "
       "tcp_user_timeout=30000",
       "postgresql://db/solar?keepalives=0&keepalives_interval=2&keepalives_count=9"},
  };
  for (const Case& c : cases) {
    if (c.variable == nullptr) {
      unsetenv("PGCONNECT_TIMEOUT");
    } else {
      // The last argument replaces a value left by the case before. The variable is settled before
      // both the parse and the building of the options.
      setenv("PGCONNECT_TIMEOUT", c.variable, 1);
    }
    ArchiveLocation location;
    std::string error;
    ASSERT_TRUE(ParseArchiveUrl(c.url, &location, &error)) << c.url << ": " << error;
    EXPECT_EQ(PostgresqlConnectOptions(location), c.options) << c.url;
    // The description lists the parameters in a fixed order, host first and then the time-outs,
    // whatever order the URL had. Defaults that the URL did not name are left out.
    EXPECT_EQ(DescribeLocation(location), c.described);
  }
  // The environment is shared by the whole process, so a value left here would reach later tests
  // that connect.
  unsetenv("PGCONNECT_TIMEOUT");
  for (const char* wrong :
       {"postgresql://db/solar?connect_timeout=", "postgresql://db/solar?connect_timeout=ten",
        "postgresql://db/solar?connect_timeout=-1",
        "postgresql://db/solar?connect_timeout=99999999999",
        "postgresql://db/solar?connect_timeout=5&connect_timeout=6"}) {
    ArchiveLocation location;
    std::string error;
    EXPECT_FALSE(ParseArchiveUrl(wrong, &location, &error)) << wrong;
    EXPECT_NE(error.find("connect_timeout"), std::string::npos) << error;
  }
  for (const char* wrong :
       {"postgresql://db/solar?keepalives=2", "postgresql://db/solar?keepalives_idle=x",
        "postgresql://db/solar?tcp_user_timeout=", "postgresql://db/solar?keepalives_count",
        "postgresql://db/solar?tcp_user_timeout=1&tcp_user_timeout=2"}) {
    ArchiveLocation location;
    std::string error;
    EXPECT_FALSE(ParseArchiveUrl(wrong, &location, &error)) << wrong;
    // The message must name the setting at fault. Finding keepalives also covers keepalives_idle
    // and keepalives_count, which begin with it; failing that, tcp_user_timeout must be there.
    EXPECT_NE(error.find("keepalives") == std::string::npos ? error.find("tcp_user_timeout")
                                                            : error.find("keepalives"),
              std::string::npos)
        << error;
  }
}

TEST(ArchiveDates, OnlyCalendarDatesInTheirOneForm) {
  ClockDay day;
  EXPECT_TRUE(ParseDate("2013-05-17", &day));
  EXPECT_EQ(FormatDay(day), "2013-05-17");
  EXPECT_EQ(day, DayOfDate(2013, 5, 17));
  EXPECT_TRUE(ParseDate("2012-02-29", &day));
  // 2013 is no leap year, unlike 2012 above, and April has 30 days. The rest have a date that
  // could be guessed but not the exact form: one-digit month, two-digit year, slashes, a trailing
  // space or a letter.
  for (const char* wrong : {"2013-02-29", "2013-04-31", "2013-13-01", "2013-00-10", "2013-5-17",
                            "13-05-17", "2013/05/17", "2013-05-17 ", "", "2013-05-1x"}) {
    EXPECT_FALSE(ParseDate(wrong, &day)) << wrong;
  }
  EXPECT_EQ(FormatTime(SecondsOf(2013, 5, 17, 10, 20, 30)), "2013-05-17T10:20:30");
  EXPECT_EQ(DayOfTime(SecondsOf(2013, 5, 17, 23, 59, 59)), DayOfDate(2013, 5, 17));
}

TEST(ArchiveExport, RowsFollowTheWindowsSignRuleAndScales) {
  std::string row;
  AppendSampleRow(ExampleSample(), ',', row);
  EXPECT_EQ(row,
            "2013-05-17T10:20:30,35.2,350.0,5.12,348.0,4.98,230.1,12.04,229.9,11.98,231.0,12.10,"
            "8250\r\n");
  EXPECT_EQ(SampleExportHeader(','),
            "time,temperature_C,string1_V,string1_A,string2_V,string2_A,grid_L1_V,grid_L1_A,"
            "grid_L2_V,grid_L2_A,grid_L3_V,grid_L3_A,power_W\r\n");
  EXPECT_EQ(SampleExportHeader('\t').substr(0, 19), "time\ttemperature_C\t");

  // Words above 32767 count as word - 65535: -9.9 degrees, -0.05 A, 0xFFFF power reads 0.
  DataSampleRecord negative = ExampleSample();
  // Offset 6 holds the temperature: 0xFF9C is 65436, less 65535 is -99, shown as -9.9. Offset 10
  // holds the first string's current: 0xFFFA is 65530, giving -5 and so -0.05.
  negative.bytes[6] = 0xFF, negative.bytes[7] = 0x9C;
  negative.bytes[10] = 0xFF, negative.bytes[11] = 0xFA;
  negative.bytes[28] = 0xFF, negative.bytes[29] = 0xFF;
  // AppendSampleRow adds to what the string holds, so it is emptied between rows.
  row.clear();
  AppendSampleRow(negative, '\t', row);
  EXPECT_EQ(row,
            "2013-05-17T10:20:30\t-9.9\t350.0\t-0.05\t348.0\t4.98\t230.1\t12.04\t229.9\t11.98\t"
            "231.0\t12.10\t0\r\n");

  // The energy word lies at offset 4 in hundredths of a kWh: 4, 210 is 4 * 256 + 210 = 1234, shown
  // as 12.34.
  EnergyRecord energy = {{19, 5, 23, 0, 4, 210, 0, 0}};
  row.clear();
  AppendEnergyRow(energy, ',', row);
  EXPECT_EQ(row, "2013-05-17,12.34\r\n");
  energy.bytes[4] = 0xFF, energy.bytes[5] = 0xFF;  // no sign rule for energy
  row.clear();
  AppendEnergyRow(energy, '\t', row);
  EXPECT_EQ(row, "2013-05-17\t655.35\r\n");
  EXPECT_EQ(EnergyExportHeader('\t'), "date\tenergy_kWh\r\n");
}

TEST(ArchiveExport, ValuesKeepTheirDigitsWhateverTheirSign) {
  // Scaled in binary floating point, 0.29, 0.58 and 1.16 lie just below their decimals.
  struct Case {
    int offset;
    int word;
    std::string field;
  };
  // 0x8000 is 32768, the first word of the negative half, and gives 32768 - 65535 = -32767. 0xFFFF
  // gives zero and must show no minus sign. 32767 is the largest positive value.
  const Case cases[] = {
      {kOffsetString1Current, 29, "0.29"},
      {kOffsetString1Current, 58, "0.58"},
      {kOffsetGrid3Current, 116, "1.16"},
      {kOffsetString1Current, 65535 - 29, "-0.29"},
      {kOffsetString2Current, 65535 - 58, "-0.58"},
      {kOffsetGrid1Current, 65535 - 116, "-1.16"},
      {kOffsetGrid2Current, 0x8000, "-327.67"},
      {kOffsetGrid2Current, 0xFFFF, "0.00"},
      {kOffsetTemperature, 65534, "-0.1"},
      {kOffsetTemperature, 0x8000, "-3276.7"},
      {kOffsetGrid2Voltage, 65535 - 29, "-2.9"},
      {kOffsetPower, 65534, "-1"},
      {kOffsetPower, 0x8000, "-32767"},
      {kOffsetPower, 32767, "32767"},
  };
  for (const Case& c : cases) {
    DataSampleRecord record = ExampleSample();
    record.bytes[c.offset] = static_cast<uint8_t>(c.word >> 8);
    record.bytes[c.offset + 1] = static_cast<uint8_t>(c.word & 0xFF);
    std::string row;
    AppendSampleRow(record, ',', row);
    // The field of the word: the time, then one field per word from offset 6.
    size_t at = 0;
    // Each round moves past one comma. Offset 6 takes one round, past the time; offset 10 takes
    // (10 - 6) / 2 + 1 = 3 rounds and lands on the fourth field.
    for (int field = 0; field < (c.offset - 6) / 2 + 1; ++field) at = row.find(',', at) + 1;
    // The power is the last field and ends at the carriage return instead of a separator, so the
    // search stops at either.
    EXPECT_EQ(row.substr(at, row.find_first_of(",\r", at) - at), c.field)
        << "word " << c.word << " at " << c.offset;
  }
}

TEST(ArchiveRecords, TheWindowsRulesDecideWhatCounts) {
  ClockSeconds time;
  EXPECT_TRUE(SampleTime(ExampleSample(), &time));
  EXPECT_EQ(time, SecondsOf(2013, 5, 17, 10, 20, 30));
  DataSampleRecord april = ExampleSample();
  // 0x04 and 0x31 are valid BCD and spell 31 April, so the calendar has to refuse it and not the
  // digit check.
  april.bytes[1] = 0x04, april.bytes[2] = 0x31;
  EXPECT_FALSE(SampleTime(april, &time));
  DataSampleRecord empty{};
  EXPECT_FALSE(SampleTime(empty, &time));
  ClockDay day;
  EXPECT_TRUE(EnergyDay(EnergyRecord{{0x13, 0x05, 0x17, 0, 0, 0, 0, 0}}, &day));
  // 0xFF is no BCD number, while the next record has proper digits for a day that does not exist,
  // 30 February.
  EXPECT_FALSE(EnergyDay(EnergyRecord{{0x13, 0xFF, 0x17, 0, 0, 0, 0, 0}}, &day));
  EXPECT_FALSE(EnergyDay(EnergyRecord{{0x13, 0x02, 0x30, 0, 0, 0, 0, 0}}, &day));
}

TEST(ArchiveNames, PairNamesKeepOnlyLettersDigitsDashAndUnderscore) {
  const ClockDay day = DayOfDate(2013, 5, 17);
  EXPECT_EQ(ArchivePairBaseName("inverter", day), "Archive_inverter_130517");
  // Each refused character becomes one underscore, so a name cannot lead out of the folder or gain
  // an extension: ../x turns into three underscores and an x. The ü stays although it takes two
  // bytes in UTF-8.
  EXPECT_EQ(ArchivePairBaseName("Dach Süd/West-2_a.b", day), "Archive_Dach_Süd_West-2_a_b_130517");
  EXPECT_EQ(ArchivePairBaseName("../x", day), "Archive____x_130517");
}

TEST(ArchiveNames, ADownloadsStampComesFromItsName) {
  ClockSeconds stamp;
  EXPECT_TRUE(DownloadStampOfName("/data/Quarex_130517_18h05m09.ped", &stamp));
  EXPECT_EQ(stamp, SecondsOf(2013, 5, 17, 18, 5, 9));
  EXPECT_TRUE(DownloadStampOfName("Quarex_140401_00h00m00.phd", &stamp));
  // The whole name must match: a valid date and hour, nothing between the seconds and the
  // extension, the prefix in its own case and the h and m separators.
  for (const char* other : {"Quarex_130230_18h05m09.ped", "Quarex_130517_25h05m09.ped",
                            "Quarex_130517_18h05m09 (1).ped", "Archive_roof_130517.ped",
                            "quarex_130517_18h05m09.ped", "Quarex_130517_18-05-09.ped"}) {
    EXPECT_FALSE(DownloadStampOfName(other, &stamp)) << other;
  }
}

TEST(ArchiveFiles, EachFileOnceWithItsPartnerDataFirst) {
  TempFolder folder;
  const std::string phd = folder.Write("a.phd", ""), ped = folder.Write("a.ped", "");
  const std::string lonely = folder.Write("b.ped", "");
  const std::string other = folder.Write("c.txt", "");
  auto paths = [](const std::vector<FileToImport>& files) {
    std::vector<std::string> result;
    for (const FileToImport& file : files) {
      result.push_back(file.path + (file.kind == HistoryFileKind::Energy ? " energy" : " data"));
    }
    return result;
  };
  // Naming one half of a pair brings in the other if it exists, and the data file comes first even
  // though the energy file was named.
  EXPECT_EQ(paths(FilesToImport({ped})),
            (std::vector<std::string>{phd + " data", ped + " energy"}));
  // ./a.phd is another spelling of a file already listed, so paths are compared as files and not
  // as text.
  EXPECT_EQ(paths(FilesToImport({phd, ped, folder.File("./a.phd")})),
            (std::vector<std::string>{phd + " data", ped + " energy"}));
  // A missing partner is not invented. A path that does not exist stays in the list, so that
  // reading it can report the reason, and any extension but .ped counts as data.
  EXPECT_EQ(paths(FilesToImport({lonely, other, folder.File("gone.phd")})),
            (std::vector<std::string>{lonely + " energy", other + " data",
                                      folder.File("gone.phd") + " data"}));
}

TEST(ArchiveFiles, TheKindAndThePartnerComeFromTheExtensionInAnyCase) {
  struct Case {
    std::string path;
    HistoryFileKind kind;
    std::string partner;
  };
  // The partner's extension takes over the case letter by letter, so .Ped leads to .Phd. A dot in
  // a folder's name is no extension, nor is a name that consists of ped alone.
  const Case cases[] = {
      {"/d/x.phd", HistoryFileKind::DataSamples, "/d/x.ped"},
      {"/d/x.PED", HistoryFileKind::Energy, "/d/x.PHD"},
      {"/d/x.Ped", HistoryFileKind::Energy, "/d/x.Phd"},
      {"/d.ped/x.txt", HistoryFileKind::DataSamples, ""},
      {"/d/ped", HistoryFileKind::DataSamples, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KindOfHistoryFile(c.path), c.kind) << c.path;
    EXPECT_EQ(PartnerOfHistoryFile(c.path), c.partner) << c.path;
  }
}

TEST(ArchiveFiles, AFileThatCannotBeReadIsNamedWithItsReason) {
  TempFolder folder;
  HistoryFileRecords records;
  std::string error;
  EXPECT_FALSE(
      ReadHistoryRecords(folder.File("gone.phd"), HistoryFileKind::DataSamples, &records, &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(ReadHistoryRecords(folder.File(""), HistoryFileKind::Energy, &records, &error));
  EXPECT_EQ(error, "it is a folder");
  // Neither a FIFO without a writer nor a pipe nor a device is waited for or read.
  const std::string fifo = folder.File("fifo.phd");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ReadHistoryRecords(fifo, HistoryFileKind::DataSamples, &records, &error));
  EXPECT_EQ(error, "it is a pipe, not a file");
  int ends[2];
  // This pipe has bytes waiting, so reading it would not block; it is refused for what it is and
  // not for being empty.
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "19 5", 4), 4);
  EXPECT_FALSE(ReadHistoryRecords("/dev/fd/" + std::to_string(ends[0]),
                                  HistoryFileKind::DataSamples, &records, &error));
  EXPECT_EQ(error, "it is a pipe, not a file");
  close(ends[0]);
  close(ends[1]);
  EXPECT_FALSE(ReadHistoryRecords("/dev/zero", HistoryFileKind::Energy, &records, &error));
  EXPECT_EQ(error, "it is a device, not a file");
  // A path longer than the window's 250 characters is read whole.
  const std::string longName = std::string(200, 'n') + ".phd";
  std::filesystem::create_directories(folder.File(std::string(100, 'f')));
  const std::string longPath = folder.File(std::string(100, 'f') + "/" + longName);
  // The temporary stream is closed at the end of the statement, so the line is on disk before the
  // file is read.
  std::ofstream(longPath) << testing_support::SampleLine(5, 17, 10, 20);
  ASSERT_TRUE(ReadHistoryRecords(longPath, HistoryFileKind::DataSamples, &records, &error));
  EXPECT_EQ(records.samples.size(), 1u);
}

// Peak memory of the process so far, in KiB.
long PeakMemoryKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives this in KiB. It is a high-water mark that does not fall when memory is freed, so
  // the difference of two readings shows how much the peak rose between them.
  return usage.ru_maxrss;
}

TEST(ArchiveFiles, AFileOverSixteenMebibytesIsRefusedUnreadAndHashedInBlocks) {
  TempFolder folder;
  const std::string limit = folder.Write("limit.phd", "");
  const std::string over = folder.Write("over.phd", "");
  const std::string sparse = folder.Write("sparse.phd", "");
  // Files of zero bytes: one of the largest size is read and refused for its text, one a byte
  // larger for its size at once; 2 GiB of nothing cost no memory to refuse.
  ASSERT_EQ(truncate(limit.c_str(), 16 << 20), 0);
  // truncate lengthens a file with zero bytes without writing them. The limit is 16 << 20 =
  // 16777216 bytes, and this file has one more.
  ASSERT_EQ(truncate(over.c_str(), (16 << 20) + 1), 0);
  // The shift is done in off_t because 2 << 30 does not fit a 32-bit int.
  ASSERT_EQ(truncate(sparse.c_str(), off_t{2} << 30), 0);
  const long peakBefore = PeakMemoryKib();
  struct Case {
    std::string path, refusal;
  };
  for (const Case& c :
       {Case{limit,
             "line 1 holds other text than the 32 numbers of a data-sample "
             "file"},
        Case{over, "too large for a history file"}, Case{sparse, "too large for a history file"}}) {
    HistoryFileRecords records;
    std::string error;
    // A file that was reached but has unsuitable content still returns true; the reason is in
    // refusal. False is kept for files that could not be read at all.
    ASSERT_TRUE(ReadHistoryRecords(c.path, HistoryFileKind::DataSamples, &records, &error))
        << error;
    EXPECT_EQ(records.refusal, c.refusal) << c.path;
    EXPECT_TRUE(records.samples.empty());
  }
  std::string digest;
  // Hashing has no size limit, unlike reading: the file just refused still yields the 32 bytes of
  // a SHA-256.
  ASSERT_TRUE(ReadFileSha256(over, &digest));
  EXPECT_EQ(digest.size(), 32u);
  // The allowance of 64 MiB covers reading the 16 MiB file, but is far below the 2 GiB that
  // loading the sparse file would take.
  EXPECT_LT(PeakMemoryKib() - peakBefore, 64 * 1024);
}

TEST(ArchiveDays, MissingDaysAreTheGapsBetweenFirstAndLast) {
  EXPECT_TRUE(MissingDays({}).empty());
  EXPECT_TRUE(MissingDays({5}).empty());
  EXPECT_TRUE(MissingDays({5, 6, 7}).empty());
  // The days come in ascending order. From 4 to 8 the gap is 5 to 7, while 3 to 4 and 8 to 9 leave
  // none.
  const std::vector<DayRange> gaps = MissingDays({1, 3, 4, 8, 9, 11});
  ASSERT_EQ(gaps.size(), 3u);
  EXPECT_EQ(gaps[0].first, 2);
  EXPECT_EQ(gaps[0].last, 2);
  EXPECT_EQ(gaps[1].first, 5);
  EXPECT_EQ(gaps[1].last, 7);
  EXPECT_EQ(gaps[2].first, 10);
  EXPECT_EQ(gaps[2].last, 10);
}

}  // namespace
