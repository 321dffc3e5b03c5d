/*
 * Tests the football-data CSV reader, folder expansion and import into local graph storage.
 * Fixture files cover both date forms and the price fallbacks. Literal texts check quoting, fault
 * messages with file and line, streamed reading against in-memory parsing, and refusal of
 * oversized or non-regular files. The last test imports the same matches twice to show that the
 * import does not duplicate them.
 */
#include "graph/football_data_csv.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "graph/csv_import.h"
#include "graph/local_graph_storage.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
// Fixture folder set by the build through CORVANE_FIXTURES_DIR.
const fs::path DIR = fs::path(CORVANE_FIXTURES_DIR) / "football_data";

TEST(FootballDataCsv, ReadsBothDateFormsAndEveryOddsFallback) {
  // Two-digit years and opening Bet365 prices only.
  auto old_season = read_football_data_csv(DIR / "X1_2122.csv");
  ASSERT_EQ(old_season.size(), 12u);
  EXPECT_EQ(old_season[0].div, "X1");
  EXPECT_EQ(old_season[0].date, "2021-08-14");
  EXPECT_EQ(old_season[0].home, "Easton");
  EXPECT_EQ(old_season[0].away, "Southam");
  EXPECT_EQ(old_season[0].home_goals, 2);
  EXPECT_EQ(old_season[0].away_goals, 0);
  ASSERT_TRUE(old_season[0].odds);
  EXPECT_EQ(*old_season[0].odds, (std::array<double, 3>{1.66, 3.35, 6.71}));
  EXPECT_EQ(old_season[0].line, 2);

  // Four-digit years, a byte-order mark, closing prices first, opening where
  // the closing cells are empty, and a trailing line of empty cells.
  auto season = read_football_data_csv(DIR / "X1_2223.csv");
  ASSERT_EQ(season.size(), 12u);
  EXPECT_EQ(season[0].div, "X1");
  EXPECT_EQ(season[0].date, "2022-08-14");
  EXPECT_EQ(*season[0].odds, (std::array<double, 3>{1.63, 3.53, 6.15}));
  // Row 3 takes its prices from the opening columns because its closing cells are empty.
  EXPECT_EQ(*season[3].odds, (std::array<double, 3>{2.94, 3.76, 2.25}));
}

TEST(FootballDataCsv, OddsAreOptionalAndQuotedFieldsRead) {
  auto m = parse_football_data_csv(
      "Div,Date,HomeTeam,AwayTeam,FTHG,FTAG,AvgCH,AvgCD,AvgCA\r\n"
      "E0,01/02/2024,\"Brighton, Hove\",Spurs,1,1,,,\r\n"
      "E0,1/2/24,Spurs,\"The \"\"Gulls\"\"\",0,3,2.1,3.4,1.0\r\n",
      "t.csv");
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].home, "Brighton, Hove");
  EXPECT_FALSE(m[0].odds);
  // Day comes first and a two-digit year is read in the 2000s: 1/2/24 gives 2024-02-01.
  EXPECT_EQ(m[1].date, "2024-02-01");
  EXPECT_EQ(m[1].away, "The \"Gulls\"");
  // A single unusable price drops the whole triple rather than one entry.
  EXPECT_FALSE(m[1].odds);  // a price of 1.0 is no price
}

TEST(FootballDataCsv, FaultsNameTheFileAndLine) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The messages show that blank lines still count toward line numbers, a missing column is
  // reported on the header line, and scores are echoed as home-away even when one side is empty.
  // ISO dates, impossible days and year 0001 are refused. Club names are compared
  // case-insensitively after trimming, and huge goal counts are reported without overflow.
  const std::vector<Case> cases = {
      {"Div,Date,HomeTeam,AwayTeam,FTHG\nX1,06/08/2022,A,B,2\n", "t.csv 第 1 行：缺少列 FTAG"},
      {"Div,Date,HomeTeam,AwayTeam,FTHG,FTAG\nX1,06/08/2022,A,B,2,1\n\nX1,13/08/2022,B,C,x,1\n",
       "t.csv 第 4 行：比分无法读取：x-1"},
      {"Div,Date,HomeTeam,AwayTeam,FTHG,FTAG\nX1,31/02/2022,A,B,2,1\n", "t.csv 第 2 行：日期无法读取：31/02/2022"},
      {"Div,Date,HomeTeam,AwayTeam,FTHG,FTAG\nX1,2022-08-06,A,B,2,1\n", "t.csv 第 2 行：日期无法读取：2022-08-06"},
      {"Div,Date,HomeTeam,AwayTeam,FTHG,FTAG\nX1,06/08/2022,,B,2,1\n", "t.csv 第 2 行：缺少联赛或球队名"},
      {"Div,Date,HomeTeam,AwayTeam,FTHG,FTAG\nX1,06/08/2022,A,B,2\n", "t.csv 第 2 行：比分无法读取：2-"},
      {"", "t.csv 第 1 行：没有表头"},
      // Two GBK clubs of the same length, and a Latin-1 name: named, never stored as U+FFFD.
      {"Div,Date,HomeTeam,AwayTeam,FTHG,FTAG\nX1,06/08/2022,\xB1\xB1\xBE\xA9,\xC9\xCF\xBA\xA3,2,1\n",
       "t.csv 第 2 行：不是 UTF-8 文本（可能是 GBK 或 Latin-1 编码），请先把文件转成 UTF-8"},
      {"Div,Date,HomeTeam,AwayTeam,FTHG,FTAG\nX1,06/08/2022,A,B,2,1\nX1,07/08/2022,Malm\xF6,B,2,1\n",
       "t.csv 第 3 行：不是 UTF-8 文本（可能是 GBK 或 Latin-1 编码），请先把文件转成 UTF-8"},
      {"Div,Date,HomeTeam,AwayTeam,FTHG,FTAG\nX1,06/08/2022,Arsenal,arsenal ,2,1\n",
       "t.csv 第 2 行：主队与客队相同：Arsenal"},
      {"Div,Date,HomeTeam,AwayTeam,FTHG,FTAG\nX1,06/08/2022,A,B,100,1\n", "t.csv 第 2 行：比分超出 0–99：100-1"},
      {"Div,Date,HomeTeam,AwayTeam,FTHG,FTAG\nX1,06/08/2022,A,B,2147483647,2147483647\n",
       "t.csv 第 2 行：比分超出 0–99：2147483647-2147483647"},
      {"Div,Date,HomeTeam,AwayTeam,FTHG,FTAG\nX1,06/08/0001,A,B,2,1\n", "t.csv 第 2 行：日期无法读取：06/08/0001"},
  };
  // Each case must throw runtime_error with exactly this message; returning normally is a failure.
  for (const auto& c : cases) {
    try {
      parse_football_data_csv(c.text, "t.csv");
      ADD_FAILURE() << "no fault for: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(FootballDataCsv, AFileIsReadAsAStreamLikeTheSameText) {
  // Lines of every length, so that some cross the 64 KiB blocks the file is read in.
  std::string text = "Div,Date,HomeTeam,AwayTeam,FTHG,FTAG,Note\r\n";
  // Padding lengths of i*7 % 1000 give roughly 200 KB in all, spread over several 64 KiB blocks.
  for (int i = 0; i < 400; ++i)
    text += "X1,06/08/2022,H" + std::to_string(i) + ",A" + std::to_string(i) + ",1,2," +
            std::string(i * 7 % 1000, 'n') + "\r\n";
  text += "X1,07/08/2022,Last,Other,0,0,no newline at the end";
  TempDir dir;
  const fs::path file = dir.path() / "long.csv";
  { std::ofstream(file, std::ios::binary) << text; }
  auto streamed = read_football_data_csv(file);
  auto whole = parse_football_data_csv(text, "long.csv");
  // 400 generated rows plus the final line without a newline.
  ASSERT_EQ(streamed.size(), 401u);
  ASSERT_EQ(streamed.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(streamed[i].home, whole[i].home);
    EXPECT_EQ(streamed[i].line, whole[i].line);
  }
  EXPECT_EQ(streamed.back().home, "Last");

  // The match bound counts across the files of one command.
  try {
    read_football_data_csv(file, 400);
    ADD_FAILURE() << "no bound";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "long.csv 第 402 行：场次超过上限 400，不予导入");
  }
}

TEST(FootballDataCsv, OnlyBoundedRegularFilesAreRead) {
  TempDir dir;
  const fs::path big = dir.path() / "big.csv";
  const fs::path fifo = dir.path() / "fifo.csv";
  const fs::path folder = dir.path() / "folder.csv";
  { std::ofstream(big, std::ios::binary) << "Div,Date,HomeTeam,AwayTeam,FTHG,FTAG\n"; }
  // One byte over the limit; the message shows the limit is 67108864 bytes.
  fs::resize_file(big, CSV_MAX_FILE_BYTES + 1);  // sparse: refused before a byte is read
  // Nothing ever opens the FIFO for writing, so the reader must refuse it from its type instead of
  // opening it and blocking.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder);
  const std::pair<fs::path, std::string> cases[] = {
      {big, "大小 67108865 字节，超过上限 64 MiB，不予读取"},
      {fifo, "是管道（FIFO），不是普通文件"},  // nobody writes it: must not wait
      {folder, "是文件夹"},
      {dir.path() / "missing.csv", "不存在"},
  };
  for (const auto& [path, message] : cases) {
    try {
      read_football_data_csv(path);
      ADD_FAILURE() << "read " << path;
    } catch (const std::runtime_error& e) {
      // Each message must name the path and its reason.
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

TEST(FootballDataCsv, AFolderStandsForItsCsvFilesByName) {
  TempDir dir;
  fs::create_directories(dir.path() / "sub");
  for (const char* name : {"b.csv", "a.csv", "notes.txt", "sub/c.csv"}) std::ofstream(dir.path() / name) << "x";
  auto files = csv_input_files({dir.path().string(), "plain.csv"});
  // A folder becomes its own .csv files in name order. Files in subfolders and other extensions
  // are left out, and a plain path is passed on unchecked.
  EXPECT_EQ(files, (std::vector<fs::path>{dir.path() / "a.csv", dir.path() / "b.csv", "plain.csv"}));
  fs::create_directory(dir.path() / "empty");
  try {
    // A folder without any .csv file is refused, not silently treated as no input.
    csv_input_files({(dir.path() / "empty").string()});
    ADD_FAILURE() << "an empty folder was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("中没有 .csv 文件"), std::string::npos) << e.what();
  }
}

TEST(CsvImport, SecondImportAddsNothingAndTheGraphReadsBack) {
  TempDir dir;
  const fs::path file = dir.path() / "graph_db_data.json";
  auto matches = read_football_data_csv(DIR / "X1_2122.csv");
  {
    LocalGraphStorage store(ojson::object(), file);
    store.connect();
    CsvImportStats first = import_csv_matches(store, matches);
    EXPECT_EQ(first.added, 12);
    EXPECT_EQ(first.teams, 4);
    EXPECT_EQ(first.leagues, 1);
    // Closing before the second store opens the file makes sure the first import reaches disk.
    store.close();
  }
  LocalGraphStorage store(ojson::object(), file);
  store.connect();
  CsvImportStats second = import_csv_matches(store, matches);
  EXPECT_EQ(second.added, 0);
  // The second import finds all 12 matches already stored and adds none.
  EXPECT_EQ(second.already, 12);
  ojson stored = *store.find_match(csv_match_id(matches[0]));
  EXPECT_EQ(stored["date"], "2021-08-14");
  EXPECT_EQ(stored["home_score"], 2);
  EXPECT_EQ(stored["competition_name"], "X1");
  auto history = store.find_team_sample("Easton", 50);
  // Four clubs across twelve matches: Easton appears in six.
  EXPECT_EQ(history->total, 6);
  // Division codes map to league names; the stored competition name above keeps the raw code.
  EXPECT_EQ(football_data_league_name("E0"), "英超");
  EXPECT_EQ(football_data_league_name("SP1"), "西甲");
}

}  // namespace
}  // namespace corvane
