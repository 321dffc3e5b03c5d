// Programs that share one graph file, the real executables: writers take
// turns through the lock beside the file and lose nothing, readers never
// write it. The test holds the lock itself to make a writer wait, so the
// order of events is fixed rather than raced.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "graph/graph_write_lock.h"
#include "graph/local_graph_storage.h"
#include "graph/local_graph_storage_detail.h"
#include "history/history_db.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

const fs::path CSV_DIR = fs::path(CORVANE_FIXTURES_DIR) / "football_data";
const std::string WAITING = "图库文件正由另一个程序写入，等它写完";

struct Root {
  TempDir dir;
  fs::path graph() const { return dir.path() / "graph_db_data.json"; }
  std::map<std::string, std::string> env(const std::string& lock_wait = "") const {
    return {{"CORVANE_ROOT", dir.path().string()},
            {"CORVANE_RESOURCES", (dir.path() / "none").string()},
            {"CORVANE_GRAPH_LOCK_WAIT", lock_wait}};
  }
  ProcessResult run(const std::string& exe, const std::vector<std::string>& args,
                    const std::string& lock_wait = "") const {
    return run_process(bin_path(exe), args, env(lock_wait));
  }
  RunningProcess start(const std::string& exe, const std::vector<std::string>& args, const std::string& name) const {
    return RunningProcess(bin_path(exe), args, env(), (dir.path() / (name + ".err")).string());
  }
};

std::vector<std::string> csv_import(const std::string& file) { return {"import-csv", (CSV_DIR / file).string()}; }

// Waits until a started program says on standard error that it waits for the lock.
bool says_it_waits(const RunningProcess& p) {
  for (int k = 0; k < 400; ++k) {
    if (read_text_file(p.err_file).value_or("").find(WAITING) != std::string::npos) return true;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return false;
}

struct FileState {
  std::string bytes;
  fs::file_time_type time;
  bool operator==(const FileState&) const = default;
};
FileState state_of(const fs::path& file) {
  return {read_text_file(file).value_or("<none>"), fs::last_write_time(file)};
}

// What the graph holds, apart from node ids (which follow the order of the
// writes): every match record by id, every team, and the pair counters.
struct Content {
  std::map<std::string, std::string> matches;
  std::set<std::string> teams;
  std::map<std::string, long long> pairs;
  bool operator==(const Content&) const = default;
};
Content content_of(const fs::path& file) {
  ojson g = must_read_json(file);
  Content c;
  std::map<std::string, std::string> uid_of;
  for (const auto& n : g["nodes"]) {
    const ojson& props = n["props"];
    if (n["labels"] == ojson::array({"Match"})) c.matches[props["match_id"].get<std::string>()] = props.dump();
    if (n["labels"] == ojson::array({"Team"})) {
      c.teams.insert(props.dump());
      uid_of[n["id"].get<std::string>()] = props["uid"].get<std::string>();
    }
  }
  for (const auto& e : g["edges"])
    if (e["type"] == "PLAYED_AGAINST")
      c.pairs[uid_of[e["from"].get<std::string>()] + ">" + uid_of[e["to"].get<std::string>()]] +=
          e["props"]["total"].get<long long>();
  return c;
}

}  // namespace

TEST(GraphWritersCli, TwoImportsAtOnceKeepEveryMatchOfBoth) {
  Root both;
  std::optional<GraphWriteLock> held(std::in_place, both.graph(), milliseconds(0));
  RunningProcess a = both.start("corvane-graph", csv_import("X1_2122.csv"), "a");
  RunningProcess b = both.start("corvane-graph", csv_import("X1_2223.csv"), "b");
  // Both are past reading their files and wait: without the lock each would
  // load the same graph and the later save would drop the other's matches.
  EXPECT_TRUE(says_it_waits(a)) << read_text_file(a.err_file).value_or("");
  EXPECT_TRUE(says_it_waits(b)) << read_text_file(b.err_file).value_or("");
  EXPECT_FALSE(fs::exists(both.graph()));
  held.reset();
  EXPECT_EQ(a.wait(), 0) << read_text_file(a.err_file).value_or("");
  EXPECT_EQ(b.wait(), 0) << read_text_file(b.err_file).value_or("");

  Root one_by_one;
  ASSERT_EQ(one_by_one.run("corvane-graph", csv_import("X1_2122.csv")).status, 0);
  ASSERT_EQ(one_by_one.run("corvane-graph", csv_import("X1_2223.csv")).status, 0);
  const Content together = content_of(both.graph()), apart = content_of(one_by_one.graph());
  EXPECT_EQ(together.matches.size(), 24u);
  EXPECT_EQ(together.teams.size(), 4u);
  EXPECT_TRUE(together == apart);
}

TEST(GraphWritersCli, ReadersLeaveTheFileAloneWhileAnImportWaitsAndRuns) {
  Root root;
  ASSERT_EQ(root.run("corvane-graph", csv_import("X1_2122.csv")).status, 0);
  std::vector<HistoryRow> rows;
  const char* rivals[] = {"富勒姆", "利物浦", "曼城"};
  for (int k = 0; k < 3; ++k) {
    HistoryRow r;
    r.match_id = 5000 + k;
    r.match_date = "2025-0" + std::to_string(k + 3) + "-01";
    r.match_num = "周六00" + std::to_string(k + 1);
    r.league = "英超";
    r.home_team = "阿森纳";
    r.away_team = rivals[k];
    r.score = "2:" + std::to_string(k);
    rows.push_back(r);
  }
  upsert_sqlite(rows, root.dir.path() / "data" / "jcw_history.db");
  const FileState before = state_of(root.graph());

  std::optional<GraphWriteLock> held(std::in_place, root.graph(), milliseconds(0));
  RunningProcess import = root.start("corvane-graph", {"import-results"}, "import");
  ASSERT_TRUE(says_it_waits(import)) << read_text_file(import.err_file).value_or("");
  // Readers neither wait for the writer nor write: the analysis, the name
  // report and the statistics leave the file's bytes and time as they were.
  ProcessResult analyze = root.run("corvane-analyze", {"Easton", "Southam"});
  EXPECT_EQ(analyze.status, 0) << analyze.err;
  EXPECT_NE(analyze.out.find("Easton"), std::string::npos);
  EXPECT_EQ(root.run("corvane-names", {}).status, 0);
  EXPECT_EQ(root.run("corvane-graph", {"stats"}).status, 0);
  EXPECT_TRUE(state_of(root.graph()) == before);
  held.reset();
  EXPECT_EQ(import.wait(), 0) << read_text_file(import.err_file).value_or("");

  // The import's matches are there, beside the earlier ones; a reader after it changes nothing.
  LocalGraphStorage store(ojson::object(), root.graph());
  store.connect();
  for (const char* id : {"5000", "5001", "5002"}) EXPECT_TRUE(store.find_match(id)) << id;
  EXPECT_EQ(store_detail::StoreAccess::find_matches_by_team_name(store, "阿森纳")->total, 3);
  EXPECT_EQ(store_detail::StoreAccess::find_matches_by_team_name(store, "Easton")->total, 6);
  const FileState imported = state_of(root.graph());
  EXPECT_EQ(root.run("corvane-analyze", {"阿森纳", "利物浦"}).status, 0);
  EXPECT_TRUE(state_of(root.graph()) == imported);
}

TEST(GraphWritersCli, AWriterThatCannotGetTheLockInTimeStopsWithNothingChanged) {
  Root root;
  ASSERT_EQ(root.run("corvane-graph", csv_import("X1_2122.csv")).status, 0);
  const FileState before = state_of(root.graph());
  GraphWriteLock held(root.graph(), milliseconds(0));
  ProcessResult r = root.run("corvane-graph", csv_import("X1_2223.csv"), "0.3");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "图库文件正由另一个程序写入，等它写完（最多等 0.3 秒）：" + root.graph().string() +
                       "\n等了 0.3 秒，图库文件仍被另一个程序占用；本次没有改动图库，请稍后再试：" +
                       root.graph().string() + "\n");
  EXPECT_EQ(r.out.find("导入完成"), std::string::npos) << r.out;
  EXPECT_TRUE(state_of(root.graph()) == before);
  for (const auto& e : fs::directory_iterator(root.dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}
