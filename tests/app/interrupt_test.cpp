// Ctrl-C (SIGINT) in the middle of an update or of the day's run: "已中断",
// status 130, and every file as it was.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/local_time.h"
#include "history/sqlite_handle.h"
#include "support/fake_lottery_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Polls up to 1000 times at 10 ms, about 10 seconds, and returns false on timeout so the caller's
// ASSERT fails instead of hanging.
bool wait_for(const std::function<bool()>& ready) {
  for (int i = 0; i < 1000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

struct World {
  TempDir root;
  FakeLotteryServer server{false};
  std::map<std::string, std::string> env() const {
    return {{"CORVANE_ROOT", root.path().string()},
            {"CORVANE_RESOURCES", (root.path() / "resources").string()},
            {"CORVANE_API_HOST", server.base_url()},
            {"CORVANE_SITE_HOST", server.base_url()}};
  }
  fs::path db() const { return root.path() / "data" / "jcw_history.db"; }
};

// Opens the database read-only and returns the first column of the first row; the EXPECT fails if
// there is no row.
std::string one_value(const fs::path& db, const std::string& sql) {
  SqliteDb conn(db, SqliteDb::Mode::read_only);
  SqliteStatement st(conn.handle(), sql);
  EXPECT_TRUE(st.step());
  return st.text(0);
}

}  // namespace

TEST(Interrupt, CtrlCDuringAnUpdateLeavesTheDatabaseWhole) {
  World w;
  // Two days ago lies inside the three-day window that --days 3 fetches.
  const std::string day = *add_days(today_iso(), -2);
  for (int i = 0; i < 3; ++i)
    w.server.add_result(FakeLotteryServer::result_row(7000 + i, day, "周一00" + std::to_string(i + 1), "英超", "阿森纳",
                                                      "切尔西", "2:1"));
  ProcessResult first = run_process(bin_path("corvane"), {"--update-results", "--days", "3"}, w.env());
  ASSERT_EQ(first.status, 0) << first.err;
  // The update ends by bringing the results into the graph.
  EXPECT_NE(first.out.find("赛果已更新：写入 3 场完赛，库内共 3 场（" + day + " ~ " + day + "）\n"), std::string::npos)
      << first.out;
  // Three matches among the same two teams in one league give the counts 3, 2 and 1.
  EXPECT_TRUE(first.out.ends_with("\n图库导入完成：新增 3 场比赛，涉及 2 支球队、1 个联赛；无比分跳过 0 场\n"))
      << first.out;

  // A second update with more results, stuck on a slow answer.
  w.server.add_result(FakeLotteryServer::result_row(7100, day, "周一010", "英超", "曼城", "利物浦", "1:1"));
  // Clearing the log lets the wait below see only the second update's request.
  w.server.clear_requests();
  // The slow answer is queued many times, so the process is still waiting on the network when the
  // signal arrives.
  w.server.push_fault(FakeFault::slow(30s), FakeLotteryServer::RESULTS_PATH, 100);
  RunningProcess up(bin_path("corvane"), {"--update-results", "--days", "3"}, w.env(), w.root.path() / "err.txt");
  // The signal is sent only after the request has reached the server, so the interrupt lands
  // mid-update and not before it starts.
  ASSERT_TRUE(wait_for([&] { return w.server.request_count(FakeLotteryServer::RESULTS_PATH) > 0; }));
  ::kill(up.pid, SIGINT);
  // 130 is 128 plus SIGINT's number 2, the usual status for a run ended by Ctrl-C.
  EXPECT_EQ(up.wait(), 130);
  // Progress lines come first on standard error; the interruption is said last.
  EXPECT_TRUE(must_read_text(up.err_file).ends_with("\n已中断\n")) << must_read_text(up.err_file);

  EXPECT_EQ(one_value(w.db(), "PRAGMA integrity_check"), "ok");
  // Still three rows: the fourth result, queued before the interrupted update, was never written.
  EXPECT_EQ(one_value(w.db(), "SELECT COUNT(*) FROM matches"), "3");
  // Only the database file itself may remain, with no journal or temporary file beside it.
  for (const auto& entry : fs::directory_iterator(w.db().parent_path()))
    EXPECT_EQ(entry.path().filename(), "jcw_history.db") << "left behind: " << entry.path();
}

TEST(Interrupt, CtrlCDuringTheDaysRunWritesNoArchive) {
  World w;
  w.server.set_onsale(FakeLotteryServer::MIX_POOLS, FakeLotteryServer::onsale_fixture("mix.json"));
  // Every path is slowed, so whichever request the run makes first is still pending when the
  // signal arrives.
  w.server.push_fault(FakeFault::slow(30s), "", 100);
  RunningProcess run(bin_path("corvane"), {"--cli"}, w.env(), w.root.path() / "err.txt");
  ASSERT_TRUE(wait_for([&] { return w.server.request_count() > 0; }));
  ::kill(run.pid, SIGINT);
  EXPECT_EQ(run.wait(), 130);
  EXPECT_TRUE(must_read_text(run.err_file).ends_with("\n已中断\n")) << must_read_text(run.err_file);
  EXPECT_FALSE(
      fs::exists(w.root.path() / "exports" / "lambda_reports" / ("lambda_" + *day_compact(today_iso()) + ".json")));
}
