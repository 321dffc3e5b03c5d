// What a Debian user meets around the programs: results alone on standard
// output (log and progress lines on standard error), help with description,
// environment, exit statuses and an example in columns aligned by display
// width, a bash completion that knows every option, and the small texts.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "support/fake_lottery_server.h"
#include "support/process.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

const fs::path SOURCE_DIR = fs::path(CORVANE_FIXTURES_DIR) / ".." / "..";
const std::vector<std::string> TOOLS = {"corvane",       "corvane-analyze", "corvane-backtest",    "corvane-feed",
                                        "corvane-graph", "corvane-names",   "corvane-sample-graph"};
// Where the second column of every help table starts (app/command_line.cpp).
constexpr size_t HELP_COLUMN = 30;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// `word` as a whole word of the completion script's lists.
bool listed(const std::string& script, const std::string& word) {
  for (const char* before : {" ", "\""})
    for (const char* after : {" ", "\""})
      if (contains(script, before + word + after)) return true;
  return false;
}

// A port of 127.0.0.1 that nobody listens on: the lottery network is down.
int dead_port() {
  FakeLotteryServer gone;
  return gone.port();
}

}  // namespace

TEST(DisplayWidth, CountsWideCharactersTwice) {
  struct Case {
    const char* text;
    size_t width;
  };
  for (const Case& c : {Case{"", 0}, Case{"--date", 6}, Case{"主队", 4}, Case{"λ 模型", 6}, Case{"（日期）", 8},
                        Case{"ＡＢ", 4}, Case{"Malmö", 5}, Case{"比分 1:1", 8}})
    EXPECT_EQ(display_width(c.text), c.width) << c.text;
}

TEST(Help, EveryProgramDescribesItselfAndAlignsItsColumnsByDisplayWidth) {
  for (const std::string& tool : TOOLS) {
    ProcessResult r = run_process(bin_path(tool), {"--help"});
    ASSERT_EQ(r.status, 0) << tool << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_GT(lines.size(), 3u) << tool;
    // A description line first, then the usage.
    EXPECT_FALSE(lines[0].empty()) << tool;
    EXPECT_FALSE(lines[0].starts_with("用法")) << tool << ": " << lines[0];
    for (const char* section : {"退出状态:", "示例:"}) EXPECT_TRUE(contains(r.out, section)) << tool << " " << section;
    if (tool != "corvane-sample-graph") {
      EXPECT_TRUE(contains(r.out, "环境变量:\n  CORVANE_ROOT")) << tool;
    }
    EXPECT_TRUE(contains(r.out, "\n  130 ")) << tool;
    EXPECT_TRUE(contains(r.out, "示例:\n  " + tool + " ")) << tool;

    // Every two-column row starts its text at the same column on screen.
    int rows = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      if (!l.starts_with("  ") || l[2] == ' ') continue;
      const auto gap = l.find("  ", 2);
      if (gap == std::string::npos) {
        // A name too wide for the column: its text on the next line, at the column.
        if (i + 1 < lines.size() && lines[i + 1].starts_with(std::string(HELP_COLUMN, ' '))) {
          EXPECT_NE(lines[i + 1][HELP_COLUMN], ' ') << tool << ": " << lines[i + 1];
        }
        continue;
      }
      const auto text = l.find_first_not_of(' ', gap);
      ASSERT_NE(text, std::string::npos) << tool << ": " << l;
      EXPECT_EQ(display_width(l.substr(0, text)), HELP_COLUMN) << tool << ": " << l;
      ++rows;
    }
    EXPECT_GE(rows, 6) << tool;  // the exit statuses and -h / -V at least
  }
}

TEST(Help, ValueNamesAreChinese) {
  struct Case {
    const char* tool;
    std::vector<std::string> shown;
  };
  for (const Case& c : {Case{"corvane-analyze", {"用法: corvane-analyze [选项] 主队 客队", "--date 日期", "  主队 "}},
                        Case{"corvane", {"--compare 日期", "--since 日期", "--days 天数"}},
                        Case{"corvane-backtest", {"  文件 ", "--seasons 赛季"}}}) {
    ProcessResult r = run_process(bin_path(c.tool), {"--help"});
    for (const std::string& text : c.shown)
      EXPECT_TRUE(contains(r.out, text)) << c.tool << ": " << text << "\n" << r.out;
    for (const char* english : {" 文本", " home", " away", " files", "TEXT"})  // "文本" as a value name
      EXPECT_FALSE(contains(r.out, english)) << c.tool << ": " << english << "\n" << r.out;
  }
}

TEST(Completion, KnowsEveryOptionAndSubcommandOfEveryProgram) {
  std::ifstream in(SOURCE_DIR / "packaging" / "corvane.bash-completion");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string completion = ss.str();
  ASSERT_FALSE(completion.empty());
  const std::regex option(R"((?:^|[ ,])(--?[A-Za-z][A-Za-z-]*))");
  for (std::string tool : TOOLS) {
    EXPECT_TRUE(contains(completion, " " + tool)) << tool;
    std::vector<std::string> helps = {run_process(bin_path(tool), {"--help"}).out};
    if (tool == "corvane-graph")
      for (const char* sub : {"stats", "import-results", "import-csv"}) {
        EXPECT_TRUE(contains(completion, sub)) << sub;
        helps.push_back(run_process(bin_path(tool), {sub, "--help"}).out);
      }
    for (const std::string& help : helps)
      for (const std::string& l : lines_of(help)) {
        if (!l.starts_with("  -")) continue;
        const std::string names = l.substr(0, l.find("  ", 2));
        for (std::sregex_iterator m(names.begin(), names.end(), option), end; m != end; ++m)
          EXPECT_TRUE(listed(completion, (*m)[1].str())) << tool << ": " << (*m)[1];
      }
  }
}

// Every command against a lottery network that is down, or with no network at
// all: whatever it says, standard output never holds a log line.
TEST(Streams, NoLogLineOnStandardOutputWhenTheNetworkIsDown) {
  const std::string down = "http://127.0.0.1:" + std::to_string(dead_port());
  const fs::path csv = fs::path(CORVANE_FIXTURES_DIR) / "football_data" / "X1_2122.csv";
  struct Case {
    std::string tool;
    std::vector<std::string> args;
  };
  const std::regex log_line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[(INFO |WARNING|ERROR|DEBUG|CRITICAL)\])");
  // (corvane-feed goes on to the browser without the network: its streams are checked in corvane_feed_test.)
  for (const Case& c :
       {Case{"corvane", {"--cli"}}, Case{"corvane-graph", {"import-csv", csv.string()}},
        Case{"corvane-graph", {"stats"}}, Case{"corvane-names", {}}, Case{"corvane-analyze", {"阿森纳", "切尔西"}}}) {
    TempDir root;
    ProcessResult r = run_process(bin_path(c.tool), c.args,
                                  {{"CORVANE_ROOT", root.path().string()},
                                   {"CORVANE_RESOURCES", (root.path() / "none").string()},
                                   {"CORVANE_API_HOST", down},
                                   {"CORVANE_SITE_HOST", down}});
    const std::string what = c.tool + " " + (c.args.empty() ? "" : c.args[0]);
    EXPECT_FALSE(std::regex_search(r.out, log_line)) << what << "\n" << r.out;
    // The log did run: its lines are in the file and on standard error.
    std::ifstream log(root.path() / "logs" / "app.log");
    std::stringstream logged;
    logged << log.rdbuf();
    if (!logged.str().empty()) {
      EXPECT_TRUE(std::regex_search(r.err, log_line)) << what << "\n" << r.err;
    }
    if (c.tool == "corvane") {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      // One line says what can be done without the network.
      EXPECT_TRUE(contains(r.err, "https://www.football-data.co.uk/data.php")) << r.err;
      EXPECT_TRUE(contains(r.err, "corvane-graph import-csv")) << r.err;
    }
  }
}

TEST(SmallTexts, StatsWithoutAGraphSaysOnlyThat) {
  TempDir root;
  ProcessResult r = run_process(bin_path("corvane-graph"), {"stats"},
                                {{"CORVANE_ROOT", root.path().string()}, {"CORVANE_RESOURCES", ""}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "没有图库文件：" + (root.path() / "graph_db_data.json").string() + "\n");
}

TEST(SmallTexts, CompareWithoutResultsNamesTheCommands) {
  TempDir root;
  FakeLotteryServer server;
  const std::map<std::string, std::string> env = {{"CORVANE_ROOT", root.path().string()},
                                                  {"CORVANE_RESOURCES", ""},
                                                  {"CORVANE_API_HOST", server.base_url()},
                                                  {"CORVANE_SITE_HOST", server.base_url()}};
  ASSERT_EQ(run_process(bin_path("corvane"), {"--cli"}, env).status, 0);
  ProcessResult r = run_process(bin_path("corvane"), {"--compare"}, env);
  EXPECT_FALSE(contains(r.out + r.err, "「更新最近赛果」")) << r.out << r.err;
  EXPECT_TRUE(contains(r.out + r.err, "corvane --update-results")) << r.out << r.err;
}

TEST(SmallTexts, StandInServerKeepsRunningWithoutStandardInputWhenAsked) {
  TempDir dir;
  const std::string server = (fs::path(CORVANE_BIN_DIR) / "tests" / "fake-lottery-server").string();
  // Standard input is /dev/null: the plain server stops at once, --no-stdin serves on.
  RunningProcess plain(server, {}, {}, (dir.path() / "plain.err").string());
  EXPECT_EQ(plain.wait(), 0);
  RunningProcess kept(server, {"--no-stdin"}, {}, (dir.path() / "kept.err").string());
  ::usleep(300 * 1000);
  int status = 0;
  EXPECT_EQ(::waitpid(kept.pid, &status, WNOHANG), 0) << "ended without a signal";
  ::kill(kept.pid, SIGTERM);
  EXPECT_EQ(kept.wait(), 0);
}
