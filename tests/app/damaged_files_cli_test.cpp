// The real executables against damaged files on disk: a clear message and the
// right status, never a crash, and nothing the user wrote is lost.
#include <filesystem>
#include <fstream>
#include <functional>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/local_time.h"
#include "history/history_db.h"
#include "support/day_fixture.h"
#include "support/fake_lottery_server.h"
#include "support/killed_write.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// A temporary program folder holding the fixture graph, plus a fake lottery server serving the
// shifted fixture day; run starts a real executable against both.
struct World {
  TempDir root;
  FakeLotteryServer server{false};

  World() {
    serve_shifted_day(server);
    fs::copy_file(DAY_DIR / "graph_db_data.json", root.path() / "graph_db_data.json");
  }
  // An empty program_folder means the temporary root; any other value replaces CORVANE_ROOT only,
  // and the resources and server variables stay the same.
  ProcessResult run(const std::string& exe, const std::vector<std::string>& args,
                    const std::string& program_folder = "") const {
    return run_process(bin_path(exe), args,
                       {{"CORVANE_ROOT", program_folder.empty() ? root.path().string() : program_folder},
                        {"CORVANE_RESOURCES", (root.path() / "resources").string()},
                        {"CORVANE_API_HOST", server.base_url()},
                        {"CORVANE_SITE_HOST", server.base_url()}});
  }
  fs::path reports() const { return root.path() / "exports" / "lambda_reports"; }
  // The archive is named by today's compact date, matching what a run made today writes.
  fs::path archive() const { return reports() / ("lambda_" + *day_compact(today_iso()) + ".json"); }
  fs::path calib() const { return reports() / "lambda_calib.json"; }
  fs::path db() const { return root.path() / "data" / "jcw_history.db"; }
  // Creates missing parent folders and replaces the whole file with exactly these bytes.
  void write(const fs::path& file, const std::string& bytes) const {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Contents of the files kept aside for `file`.
  std::vector<std::string> kept(const fs::path& file) const {
    // Scans the file's own folder for names that begin with its name followed by .bad-. Listing
    // order is unspecified, which matters only when more than one copy exists.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
      if (e.path().filename().string().starts_with(file.filename().string() + ".bad-"))
        out.push_back(must_read_text(e.path()));
    return out;
  }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// The archive is cut off mid-document, and the calibration is nested 100000 levels deep. The run
// must still exit 0, set the broken archive aside, write a fresh one and use default calibration.
TEST(DamagedFilesCli, TheDayRunKeepsADamagedArchiveAndRunsOnDefaultsPastABadCalibration) {
  World w;
  const std::string archive_bytes = R"({"rows": [], "comparison": {"items": [{"actual": "2:1")";
  w.write(w.archive(), archive_bytes);
  w.write(w.calib(), R"({"leagues": )" + std::string(100000, '{') + std::string(100000, '}') + "}");
  ProcessResult r = w.run("corvane", {"--cli"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err, "存档 " + w.archive().string() + " 已损坏（不是有效的 JSON")) << r.err;
  // Exactly one copy is kept aside, byte for byte as written.
  EXPECT_EQ(w.kept(w.archive()), std::vector<std::string>{archive_bytes});
  // The archive path now holds a fresh archive with 15 rows.
  EXPECT_EQ((must_read_json(w.archive()))["rows"].size(), 15u);
  EXPECT_TRUE(has(r.err, "校准文件 " + w.calib().string() + " 已损坏（嵌套超过 256 层），本次使用默认值")) << r.err;
  EXPECT_TRUE(w.kept(w.calib()).empty());  // only a refit replaces the calibration

  // Factors far out of range read as missing: the defaults give sound figures.
  w.write(w.calib(), R"({"total_scale": 1e308, "gd_shrink": 1e308, "home_shift": 1e308})");
  r = w.run("corvane", {"--cli"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err, "total_scale 的值 1e+308 超出合理范围，改用默认值")) << r.err;
  EXPECT_FALSE(has(r.out, "inf") || has(r.out, "nan")) << r.out;

  // A 64 MiB calibration file is refused by its size, not read for every match.
  w.write(w.calib(), "{}");
  // 64 << 20 is 67108864 bytes, four times the 16777216-byte limit the message names; past the
  // leading {} the file is zero bytes.
  fs::resize_file(w.calib(), 64u << 20);
  r = w.run("corvane", {"--cli"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err, "超过上限 16777216 字节），本次使用默认值")) << r.err;
}

// After a day run and a results update, the history database is left with a killed write, and the
// calibration holds hand-written, broken text. --compare must still finish, keep that text aside
// and leave a valid calibration object in its place.
TEST(DamagedFilesCli, CompareKeepsTheUsersDamagedCalibrationAndReadsPastAKilledUpdate) {
  World w;
  ASSERT_EQ(w.run("corvane", {"--cli"}).status, 0);
  add_day_results(w.server, DAY_SCORES);
  ASSERT_EQ(w.run("corvane", {"--update-results", "--days", "14"}).status, 0);
  ASSERT_TRUE(kill_inside_a_write(w.db()));
  // A trailing comma and no closing brace make this invalid JSON.
  const std::string hand_written = R"({"total_scale": 0.9, "leagues": {"英超": {"gd_shrink": 0.5}},)";
  w.write(w.calib(), hand_written);

  ProcessResult r = w.run("corvane", {"--compare"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(has(r.out, "对照完成并已写入存档")) << r.out;
  EXPECT_EQ(w.kept(w.calib()), std::vector<std::string>{hand_written});
  EXPECT_TRUE(has(r.err, "校准文件 " + w.calib().string() + " 已损坏（不是有效的 JSON")) << r.err;
  EXPECT_TRUE(has(r.err, "已另存为 " + w.calib().string() + ".bad-")) << r.err;
  EXPECT_TRUE(must_read_json(w.calib()).is_object());
}

// Each case damages the results database in a different way. import-results must exit 1, name the
// database path and not die on an uncaught exception.
TEST(DamagedFilesCli, ImportResultsSaysWhatIsWrongWithTheDatabase) {
  World w;
  HistoryRow row;
  row.match_id = 1;
  row.match_date = "2026-03-05";
  row.league = "英超";
  row.home_team = "阿森纳";
  row.away_team = "切尔西";
  row.score = "2:1";
  row.play_results = "{}";
  // A real one-row database whose bytes the truncated case cuts short.
  const fs::path good = w.root.path() / "good.db";
  upsert_sqlite({row}, good);
  const std::string good_bytes = must_read_text(good);
  // Runs one SQL statement on the database path, creating the file when absent; return codes are
  // not checked.
  auto sql_file = [&](const char* sql) {
    sqlite3* h = nullptr;
    sqlite3_open(w.db().c_str(), &h);
    sqlite3_exec(h, sql, nullptr, nullptr, nullptr);
    sqlite3_close(h);
  };

  struct Case {
    const char* name;
    std::function<void()> make;
    const char* message;
  };
  // Five unreadable forms share one message; an empty file gets its own, which asks for a results
  // update first.
  const std::vector<Case> cases = {
      {"garbage", [&] { w.write(w.db(), std::string(4096, 'x')); }, "赛果库无法读取："},
      {"truncated", [&] { w.write(w.db(), good_bytes.substr(0, 5000)); }, "赛果库无法读取："},
      {"another program's database", [&] { sql_file("CREATE TABLE notes (id INTEGER, text TEXT)"); },
       "赛果库无法读取："},
      {"a matches table of another shape", [&] { sql_file("CREATE TABLE matches (id INTEGER)"); }, "赛果库无法读取："},
      {"folder", [&] { fs::create_directories(w.db()); }, "赛果库无法读取："},
      {"empty", [&] { w.write(w.db(), ""); }, "是空的，请先运行 corvane --update-results"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing and recreating the data folder keeps each case from seeing the previous one's file.
    fs::remove_all(w.db().parent_path());
    fs::create_directories(w.db().parent_path());
    c.make();
    ProcessResult r = w.run("corvane-graph", {"import-results"});
    EXPECT_EQ(r.status, 1) << r.err << r.out;
    EXPECT_TRUE(has(r.err, c.message)) << r.err;
    EXPECT_TRUE(has(r.err, w.db().string())) << r.err;
    EXPECT_FALSE(has(r.err, "terminate called")) << r.err;
  }

  // A journal left by a killed update is rolled back, and the import goes on.
  fs::remove_all(w.db().parent_path());
  // A fresh one-row database, then a write killed part way through.
  upsert_sqlite({row}, w.db());
  ASSERT_TRUE(kill_inside_a_write(w.db()));
  ProcessResult r = w.run("corvane-graph", {"import-results"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "导入完成：新增 1 场比赛")) << r.out;
}

// With CORVANE_ROOT naming a folder that does not exist, each of the four commands exits 1 with a
// message naming that folder, not a raw filesystem error.
TEST(DamagedFilesCli, ProgramFolderProblemsGiveAMessageNotAnAbort) {
  World w;
  const std::string missing = (w.root.path() / "no-such-folder").string();
  for (const auto& [exe, args] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{{"corvane", {"--cli"}},
                                                                     {"corvane", {"--compare"}},
                                                                     {"corvane-graph", {"stats"}},
                                                                     {"corvane-graph", {"import-results"}}}) {
    SCOPED_TRACE(exe + " " + args[0]);
    ProcessResult r = w.run(exe, args, missing);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has(r.err, "环境变量 CORVANE_ROOT 指定的程序目录不存在或不是文件夹：" + missing)) << r.err;
    EXPECT_FALSE(has(r.err, "filesystem error")) << r.err;
  }

  // No log file can be made (here ROOT/logs is a file; a read-only folder is alike for a
  // user other than root): the commands work and say once that the log is not written.
  w.write(w.root.path() / "logs", "");
  // stats still prints its counts and warns about the log it could not open.
  ProcessResult stats = w.run("corvane-graph", {"stats"});
  EXPECT_EQ(stats.status, 0) << stats.err;
  EXPECT_TRUE(has(stats.out, "节点总数：")) << stats.out;
  EXPECT_TRUE(has(stats.err, "无法打开日志文件 " + (w.root.path() / "logs" / "app.log").string())) << stats.err;
  fs::remove(w.root.path() / "logs");
  fs::create_directories(w.root.path() / "logs" / "app.log");  // the file itself cannot be opened
  // The day run also exits 0 when the log file cannot be opened.
  EXPECT_EQ(w.run("corvane", {"--cli"}).status, 0);
  // A row without league or play results, which the import still takes.
  HistoryRow row;
  row.match_id = 1;
  row.match_date = "2026-03-05";
  row.home_team = "阿森纳";
  row.away_team = "切尔西";
  row.score = "2:1";
  upsert_sqlite({row}, w.db());
  ProcessResult imp = w.run("corvane-graph", {"import-results"});
  EXPECT_EQ(imp.status, 0) << imp.err;
  // The import succeeds and also reports the log it could not open.
  EXPECT_TRUE(has(imp.err, "无法打开日志文件")) << imp.err;
}
