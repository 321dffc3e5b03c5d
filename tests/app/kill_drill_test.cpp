// SIGKILL at spread-out moments of every command that writes, the last ones
// inside its final writes: afterwards every JSON file parses, the graph file is
// the old or the new whole version, the database is whole, temporary files do
// not pile up, and the next run of the same command succeeds and leaves none.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "history/sqlite_handle.h"
#include "support/day_fixture.h"
#include "support/process.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Drill {
  std::string exe;
  std::vector<std::string> args;
};

// A ready day: a sizeable graph (so that its load and save take a while),
// the day's archive, finished results in the database, a ledger and a calibration.
struct DrillWorld {
  TempDir work;
  FakeLotteryServer server{false};
  fs::path snapshot = work.path() / "snapshot";
  fs::path root = work.path() / "root";

  DrillWorld() {
    serve_shifted_day(server);
    add_day_results(server, DAY_SCORES);
    fs::create_directories(root);
    ProcessResult g = run_process(bin_path("corvane-sample-graph"), {"--matches", "4000", "--seed", "7", "--out",
                                                                     (root / "graph_db_data.json").string()});
    EXPECT_EQ(g.status, 0) << g.err;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--cli"}, {"--update-results", "--days", "14"}, {"--compare"}}) {
      ProcessResult r = run("corvane", args);
      EXPECT_EQ(r.status, 0) << args[0] << r.err;
    }
    fs::copy(root, snapshot, fs::copy_options::recursive);
  }
  std::map<std::string, std::string> env() const {
    return {{"CORVANE_ROOT", root.string()},
            {"CORVANE_RESOURCES", (root / "resources").string()},
            {"CORVANE_API_HOST", server.base_url()},
            {"CORVANE_SITE_HOST", server.base_url()}};
  }
  ProcessResult run(const std::string& exe, const std::vector<std::string>& args) const {
    return run_process(bin_path(exe), args, env());
  }
  void restore() {
    fs::remove_all(root);
    fs::copy(snapshot, root, fs::copy_options::recursive);
  }
  fs::path graph() const { return root / "graph_db_data.json"; }
  fs::path db() const { return root / "data" / "jcw_history.db"; }
};

// The graph file without its save time, which every save renews.
std::string graph_body(const fs::path& p) {
  std::string text = read_text_file(p).value_or("");
  const size_t at = text.rfind("\"saved_at\"");
  return at == std::string::npos ? text : text.substr(0, at);
}

std::vector<fs::path> files_under(const fs::path& dir, const std::string& part) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename().string().find(part) != std::string::npos) out.push_back(e.path());
  return out;
}

// Everything a kill must never break; `what` names the moment for the failure text.
void expect_whole(const DrillWorld& w, const std::string& old_graph, const std::string& new_graph,
                  const std::string& what) {
  for (const fs::path& p : files_under(w.root, ".json")) {
    const std::string name = p.filename().string();
    if (name.find(".tmp-") != std::string::npos || name.find(".bad-") != std::string::npos) continue;
    if (p.extension() == ".lock") continue;  // the graph writers' lock: an empty file, kept on purpose
    if (p == w.graph()) continue;            // compared whole below
    EXPECT_TRUE(read_json_file(p)) << what << ": not whole JSON: " << p;
  }
  const std::string graph = graph_body(w.graph());
  EXPECT_TRUE(graph == old_graph || graph == new_graph) << what << ": graph file is neither version";
  SqliteDb conn(w.db(), SqliteDb::Mode::read_write_create);
  SqliteStatement st(conn.handle(), "PRAGMA integrity_check");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "ok") << what;
}

}  // namespace

TEST(KillDrill, EveryCommandSurvivesSigkillAtAnyMoment) {
  DrillWorld w;
  const std::string old_graph = graph_body(w.graph());
  const std::vector<Drill> drills = {
      {"corvane", {"--cli"}},
      {"corvane", {"--compare"}},
      {"corvane-graph", {"import-results"}},
      {"corvane-analyze", {"阿森纳", "切尔西", "--odds-win", "1.8", "--odds-draw", "3.4", "--odds-lose", "4.2"}},
      {"corvane", {"--update-results", "--days", "3"}},
  };
  for (const Drill& d : drills) {
    const std::string name = d.exe + " " + d.args[0];
    // An undisturbed run: how long it takes and what the graph becomes.
    w.restore();
    const auto t0 = Clock::now();
    ProcessResult full = w.run(d.exe, d.args);
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    ASSERT_EQ(full.status, 0) << name << full.err;
    const std::string new_graph = graph_body(w.graph());

    // Spread over the run, then thick at its end where the files are written.
    const std::vector<double> moments = {0.1, 0.4, 0.7, 0.85, 0.93, 0.97, 0.995};
    for (double at : moments) {
      w.restore();
      RunningProcess p(bin_path(d.exe), d.args, w.env(), (w.work.path() / "err.txt").string());
      std::this_thread::sleep_for(std::chrono::duration<double>(took * at));
      ::kill(p.pid, SIGKILL);
      p.wait();
      const std::string what = name + " killed at " + std::to_string(at);
      expect_whole(w, old_graph, new_graph, what);
      EXPECT_LE(files_under(w.root, ".tmp-").size(), 1u) << what;

      // The next run recovers and clears what the killed one left behind.
      ProcessResult again = w.run(d.exe, d.args);
      EXPECT_EQ(again.status, 0) << what << "\n" << again.err;
      EXPECT_TRUE(files_under(w.root, ".tmp-").empty()) << what;
      expect_whole(w, old_graph, new_graph, what + ", then run again");
    }
  }
}
