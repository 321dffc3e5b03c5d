// A year of official results into the database and the graph, with the real
// executable against the stand-in results server: paging, a second run that
// fetches only the last days, a run killed half-way that the next one finishes.
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/local_time.h"
#include "graph/local_graph_storage.h"
#include "graph/local_graph_storage_detail.h"
#include "history/results_updater.h"
#include "history/sqlite_handle.h"
#include "support/fake_lottery_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int YEAR_MATCHES = 5000;

struct World {
  TempDir root;
  FakeLotteryServer server{false};

  World() { server.set_results(FakeLotteryServer::year_of_results(YEAR_MATCHES)); }
  // `pace` scales the pauses between requests (this is not the official host).
  std::map<std::string, std::string> env(const std::string& pace = "0") const {
    return {{"CORVANE_ROOT", root.path().string()},
            {"CORVANE_RESOURCES", (root.path() / "resources").string()},
            {"CORVANE_API_HOST", server.base_url()},
            {"CORVANE_SITE_HOST", server.base_url()},
            {"CORVANE_RESULTS_PACE", pace}};
  }
  ProcessResult update(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"--update-results"};
    all.insert(all.end(), args.begin(), args.end());
    return run_process(bin_path("corvane"), all, env());
  }
  fs::path db() const { return root.path() / "data" / "jcw_history.db"; }
  std::vector<FakeLotteryServer::LoggedRequest> pages() const {
    std::vector<FakeLotteryServer::LoggedRequest> out;
    for (auto& r : server.requests())
      if (r.path == FakeLotteryServer::RESULTS_PATH) out.push_back(r);
    return out;
  }
};

std::string one_value(const fs::path& db, const std::string& sql) {
  SqliteDb conn(db, SqliteDb::Mode::read_only);
  SqliteStatement st(conn.handle(), sql);
  EXPECT_TRUE(st.step()) << sql;
  return st.text(0);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(Backfill, AYearThenOnlyTheLastDaysAndTheGraphGrowsOnce) {
  World w;
  const std::string today = today_iso();
  ProcessResult first = w.update({"--since", *add_days(today, -365)});
  ASSERT_EQ(first.status, 0) << first.err << first.out;
  EXPECT_EQ(one_value(w.db(), "SELECT COUNT(*) FROM matches"), std::to_string(YEAR_MATCHES));
  EXPECT_TRUE(has(first.out, "赛果已更新：写入 5000 场完赛，库内共 5000 场")) << first.out;
  EXPECT_TRUE(has(first.out, "\n图库导入完成：新增 5000 场比赛，涉及 96 支球队、8 个联赛；无比分跳过 0 场\n"))
      << first.out;

  // Week by week, oldest first; each week paged by 50 until a short page.
  const auto pages1 = w.pages();
  std::map<std::string, std::vector<int>> by_chunk;
  std::string previous_begin;
  for (const auto& p : pages1) {
    const std::string begin = p.params.at("matchBeginDate"), end = p.params.at("matchEndDate");
    EXPECT_LE(end, *add_days(begin, 6));
    EXPECT_GE(begin, previous_begin);
    previous_begin = begin;
    EXPECT_EQ(p.params.at("pageSize"), "50");
    by_chunk[begin].push_back(std::stoi(p.params.at("pageNo")));
  }
  EXPECT_EQ(by_chunk.size(), 53u);  // 366 days
  for (const auto& [begin, numbers] : by_chunk) {
    for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], static_cast<int>(i) + 1) << begin;
    // About 96 matches a full week; the last chunk is two days.
    if (begin != by_chunk.rbegin()->first) {
      EXPECT_GE(numbers.size(), 2u) << begin;
    }
  }
  EXPECT_EQ(by_chunk.begin()->first, *add_days(today, -365));
  // Not a terminal: one progress line a chunk on standard error, no bar.
  EXPECT_TRUE(has(first.err, "进度 1/53 段，")) << first.err;
  EXPECT_TRUE(has(first.err, "进度 53/53 段，")) << first.err;
  EXPECT_FALSE(has(first.out, "进度 ")) << first.out;
  EXPECT_FALSE(has(first.out + first.err, "\r"));

  // The same again: only the days that may still change, a tenth of the pages at most.
  w.server.clear_requests();
  ProcessResult second = w.update({"--days", "365"});
  ASSERT_EQ(second.status, 0) << second.err << second.out;
  const auto pages2 = w.pages();
  EXPECT_GE(pages2.size(), 1u);
  EXPECT_LE(pages2.size() * 10, pages1.size()) << pages2.size() << " of " << pages1.size();
  for (const auto& p : pages2) EXPECT_GT(p.params.at("matchBeginDate"), *add_days(today, -SETTLED_AFTER_DAYS));
  EXPECT_TRUE(has(second.err, "已完整入库的 363 天不再拉取")) << second.err;
  // The last days were written again; the graph already had them.
  EXPECT_TRUE(has(second.out, "\n图库导入完成：新增 0 场比赛，")) << second.out;
  EXPECT_EQ(one_value(w.db(), "SELECT COUNT(*) FROM matches"), std::to_string(YEAR_MATCHES));

  LocalGraphStorage store(ojson::object(), w.root.path() / "graph_db_data.json");
  store.connect();
  EXPECT_EQ(store.get_stats()["nodes"]["Match"], YEAR_MATCHES);
  EXPECT_GT(store_detail::StoreAccess::find_matches_by_team_name(store, "巴西国际")->total, 0);
}

TEST(Backfill, AKilledRunIsContinuedByTheNextOne) {
  World w;
  // Paced so that the run takes a few seconds; killed once half of its weeks were asked for.
  RunningProcess run(bin_path("corvane"), {"--update-results", "--days", "365"}, w.env("0.05"),
                     (w.root.path() / "err.txt").string());
  for (int i = 0; i < 3000 && w.pages().size() < 60; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_GE(w.pages().size(), 60u) << "the run did not get half-way";
  ::kill(run.pid, SIGKILL);
  EXPECT_EQ(run.wait(), 128 + SIGKILL);

  EXPECT_EQ(one_value(w.db(), "PRAGMA integrity_check"), "ok");
  const int kept = std::stoi(one_value(w.db(), "SELECT COUNT(*) FROM matches"));
  EXPECT_GT(kept, 1000);
  EXPECT_LT(kept, YEAR_MATCHES);
  std::set<std::string> asked_before;
  for (const auto& p : w.pages()) asked_before.insert(p.params.at("matchBeginDate"));

  w.server.clear_requests();
  ProcessResult again = w.update({"--days", "365"});
  ASSERT_EQ(again.status, 0) << again.err << again.out;
  EXPECT_EQ(one_value(w.db(), "SELECT COUNT(*) FROM matches"), std::to_string(YEAR_MATCHES));
  // It began where the killed run stopped: the weeks stored before were not asked again.
  const auto pages = w.pages();
  ASSERT_FALSE(pages.empty());
  EXPECT_NE(pages.front().params.at("matchBeginDate"), *add_days(today_iso(), -365));
  int repeated = 0;
  for (const auto& p : pages) repeated += asked_before.count(p.params.at("matchBeginDate")) > 0;
  EXPECT_LE(repeated, 3) << "weeks fetched twice";  // the week cut short, at most
  EXPECT_TRUE(has(again.out, "图库导入完成：新增 5000 场比赛")) << again.out;
}

TEST(Backfill, ATerminalGetsOneBarRedrawnInPlace) {
  World w;
  int terminal = -1;
  const std::string exe = bin_path("corvane");
  const auto env = w.env();
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    ::execl(exe.c_str(), exe.c_str(), "--update-results", "--days", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string seen;
  char buf[4096];
  for (ssize_t n; (n = ::read(terminal, buf, sizeof buf)) > 0;) seen.append(buf, static_cast<size_t>(n));
  ::close(terminal);
  int st = 0;
  ::waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st)) << seen;
  EXPECT_EQ(WEXITSTATUS(st), 0) << seen;
  // Drawn over itself after every chunk, cleared before the summary; no progress lines.
  EXPECT_TRUE(has(seen, "\r赛果 [######")) << seen;
  EXPECT_TRUE(has(seen, "5/5 段，")) << seen;
  EXPECT_FALSE(has(seen, "进度 ")) << seen;
  const size_t cleared = seen.rfind("\r\033[K");
  ASSERT_NE(cleared, std::string::npos);
  EXPECT_LT(cleared, seen.find("赛果已更新：写入 ")) << seen;
}

TEST(Backfill, AfterAYearTheDaysTeamsAreKnownAndTheHintIsGone) {
  World w;
  w.server.set_onsale(FakeLotteryServer::MIX_POOLS, FakeLotteryServer::onsale_fixture("mix.json"));
  const auto cli = [&] { return run_process(bin_path("corvane"), {"--cli"}, w.env()); };
  ProcessResult before = cli();
  ASSERT_EQ(before.status, 0) << before.err;
  EXPECT_TRUE(has(before.err,
                  "\n图库只认识今日 10 支球队中的 0 支；运行 corvane --update-results --days 365 "
                  "可从官网补齐最近一年的赛果并导入图库\n"))
      << before.err;

  ASSERT_EQ(w.update({"--days", "365"}).status, 0);
  ProcessResult after = cli();
  ASSERT_EQ(after.status, 0) << after.err;
  EXPECT_FALSE(has(after.err, "图库只认识")) << after.err;
  // Every side that played in the year has its matches behind it; the others none.
  std::set<std::string> played;
  for (const auto& m : FakeLotteryServer::year_of_results(YEAR_MATCHES))
    played.insert(m["allHomeTeam"].get<std::string>());
  const ojson rows = (must_read_json(w.root.path() / "exports" / "lambda_reports" /
                                     ("lambda_" + *day_compact(today_iso()) + ".json")))["rows"];
  ASSERT_EQ(rows.size(), 5u);
  int known = 0;
  for (const auto& r : rows)
    for (const char* side : {"home", "away"}) {
      const std::string name = r[side];
      const int n = r[std::string(side) + "_history"];
      if (played.count(name)) {
        EXPECT_GT(n, 0) << name;
        ++known;
      }
    }
  EXPECT_EQ(known, 7);
}
