// The command-line conventions of every executable, end to end: Chinese usage
// and errors with status 2, --version, refused values and combinations, honest
// statuses and streams, hints for unknown team names, clean figures for scripts.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/local_time.h"
#include "support/fake_lottery_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/read_files.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// The fixture graph copied into every temporary root; the stats test below counts its contents, 10
// nodes of which 4 are Team and 5 Match.
const fs::path ANALYZE_GRAPH = fs::path(CORVANE_FIXTURES_DIR) / "analyze" / "graph_db_data.json";
// Each of these six executables is checked for --version, -V and --help in the first test.
const std::vector<std::string> TOOLS = {"corvane",       "corvane-analyze", "corvane-feed",
                                        "corvane-graph", "corvane-names",   "corvane-sample-graph"};

// Each test gets a fresh temporary root, so files written by one run never reach another test.
struct Root {
  TempDir root;
  FakeLotteryServer server;
  Root() {
    fs::copy_file(ANALYZE_GRAPH, root.path() / "graph_db_data.json");
    // Writes a league profiles file with an empty "_default" object and an empty "profiles" list
    // under the resources directory that run() names in CORVANE_RESOURCES.
    write_json_atomic(root.path() / "resources" / "book_knowledge" / "league_profiles.json",
                      ojson{{"_default", ojson::object()}, {"profiles", ojson::array()}});
  }
  // Both hosts point at the fake server, and root and resources at the temporary directory; the
  // refused-command test relies on this to count requests and look for created directories.
  ProcessResult run(const std::string& exe, const std::vector<std::string>& args) const {
    return run_process(bin_path(exe), args,
                       {{"CORVANE_ROOT", root.path().string()},
                        {"CORVANE_RESOURCES", (root.path() / "resources").string()},
                        {"CORVANE_API_HOST", server.base_url()},
                        {"CORVANE_SITE_HOST", server.base_url()}});
  }
};

// Plain substring search; used for every stream check below.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The parser's own English must never reach the user.
void expect_no_parser_english(const ProcessResult& r, const std::string& what) {
  // Substring matches, so a short fragment such as "INT" or "TEXT" fails the check wherever it
  // appears in either stream, even inside a longer word.
  for (const char* english : {"Usage", "Options", "Run with", "not expected", "is required", "Could not", "not in",
                              "Print this help", "excludes", "requires", "Positionals", "REQUIRED", "TEXT", "INT"}) {
    EXPECT_FALSE(contains(r.out, english)) << what << ": " << english << "\n" << r.out;
    EXPECT_FALSE(contains(r.err, english)) << what << ": " << english << "\n" << r.err;
  }
}

}  // namespace

// For every tool, both flags must print exactly "<tool> (Corvane) 1.0" with one newline on
// standard output and nothing on standard error; help must exit 0 silently on standard error.
TEST(CommandLine, EveryCommandHasVersionAndChineseHelp) {
  Root w;
  for (const std::string& tool : TOOLS) {
    for (const char* flag : {"--version", "-V"}) {
      ProcessResult r = w.run(tool, {flag});
      EXPECT_EQ(r.status, 0) << tool << " " << flag << r.err;
      EXPECT_EQ(r.out, tool + " (Corvane) 1.0\n") << tool << " " << flag;
      EXPECT_EQ(r.err, "") << tool;
    }
    ProcessResult help = w.run(tool, {"--help"});
    EXPECT_EQ(help.status, 0) << tool;
    EXPECT_EQ(help.err, "") << tool;
    // These four fragments are common to every tool's help, so the usage line and the version
    // option read the same everywhere.
    for (const char* part : {"用法: ", "显示本帮助并退出", "-V,--version", "显示版本并退出"})
      EXPECT_TRUE(contains(help.out, part)) << tool << ": " << part << "\n" << help.out;
    expect_no_parser_english(help, tool + " --help");
  }
  // The option help texts that the program fixes stay as they are.
  ProcessResult help = w.run("corvane", {"--help"});
  // corvane's own texts, including the note that --days needs --update-results.
  for (const char* part : {"竞彩足球分析", "--cli", "命令行跑完全部并保存文本", "--days", "需与 --update-results 同用"})
    EXPECT_TRUE(contains(help.out, part)) << part << "\n" << help.out;
  // Subcommands have their own help; corvane-graph stats must describe its --json option.
  help = w.run("corvane-graph", {"stats", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(contains(help.out, "以 JSON 输出")) << help.out;
}

TEST(CommandLine, BadUsageIsRefusedInChineseWithStatusTwo) {
  Root w;
  struct Case {
    std::string exe;
    std::vector<std::string> args;
    // Matched as a substring, so each case names only the part of the message that matters to it.
    std::string message;  // on standard error
  };
  // Dates are built from today: a day after today is refused as not yet come, and 731 days back is
  // refused with the message naming the day 730 days back as the earliest allowed.
  const std::vector<Case> cases = {
      {"corvane", {"--cil"}, "错误：无法识别的参数：--cil（是否想输入 --cli？）"},
      {"corvane", {"--update-results", "--days", "731"}, "错误：选项 --days：应为 1–730 之间的整数，收到 731"},
      {"corvane", {"--update-results", "--days", "0"}, "应为 1–730 之间的整数，收到 0"},
      {"corvane", {"--update-results", "--days", "-3"}, "应为 1–730 之间的整数，收到 -3"},
      {"corvane", {"--update-results", "--days", "abc"}, "应为 1–730 之间的整数，收到 abc"},
      {"corvane", {"--update-results", "--days"}, "选项 --days 缺少值"},
      {"corvane", {"--days", "7"}, "选项 --days 须与 --update-results 同用"},
      {"corvane", {"--since", "2026-01-01"}, "选项 --since 须与 --update-results 同用"},
      {"corvane", {"--update-results", "--days", "30", "--since", *add_days(today_iso(), -30)}, "不能与"},
      {"corvane", {"--update-results", "--since", "2026-02-30"}, "应为真实存在的日期 YYYY-MM-DD，收到 2026-02-30"},
      {"corvane",
       {"--update-results", "--since", *add_days(today_iso(), 1)},
       "错误：--since 的日期 " + *add_days(today_iso(), 1) + " 还没到（今天是 " + today_iso() + "）"},
      {"corvane",
       {"--update-results", "--since", *add_days(today_iso(), -731)},
       "错误：--since 最早只能是 730 天前（" + *add_days(today_iso(), -730) + "），收到 " +
           *add_days(today_iso(), -731)},
      {"corvane", {"--cli", "--compare"}, "不能与"},
      {"corvane", {"--cli", "--update-results"}, "不能与"},
      {"corvane", {"--update-results", "--compare", "2026-01-01"}, "不能与"},
      {"corvane", {"--compare", "2026-13-45"}, "选项 --compare：应为真实存在的日期 YYYY-MM-DD，收到 2026-13-45"},
      {"corvane", {"--cli=abc"}, "选项 --cli 的值无法识别：abc"},
      {"corvane-analyze", {"马尔默"}, "错误：缺少必需的参数 客队（客队名）"},
      {"corvane-analyze", {"巴西", "巴西"}, "错误：主队和客队是同一支球队：巴西"},
      {"corvane-analyze", {"Malmo FF", "马尔默"}, "主队和客队是同一支球队：马尔默"},
      {"corvane-analyze", {"马尔默", "哈马比", "--date", "2026-13-45"}, "应为真实存在的日期 YYYY-MM-DD"},
      {"corvane-analyze", {"马尔默", "哈马比", "--date", "2026-02-30"}, "应为真实存在的日期 YYYY-MM-DD"},
      {"corvane-analyze", {"马尔默", "哈马比", "--odds-win", "abc"}, "选项 --odds-win：赔率应为大于 1 的有限数"},
      {"corvane-analyze", {"马尔默", "哈马比", "--odds-win", "-2"}, "赔率应为大于 1 的有限数（0 表示不给），收到 -2"},
      {"corvane-analyze", {"马尔默", "哈马比", "--odds-draw", "nan"}, "选项 --odds-draw：赔率应为大于 1 的有限数"},
      {"corvane-analyze", {"马尔默", "哈马比", "--odds-lose", "inf"}, "收到 inf"},
      {"corvane-analyze", {"马尔默", "哈马比", "--odds-win", "1e309"}, "收到 1e309"},
      {"corvane-analyze", {"马尔默", "哈马比", "--odds-win", "0.5"}, "收到 0.5"},
      {"corvane-analyze", {"马尔默", "哈马比", "--odds-win", "1"}, "收到 1"},
      {"corvane-analyze", {"马尔默", "哈马比", "多余"}, "无法识别的参数：多余"},
      {"corvane-feed", {"--play-type", "bogus"}, "选项 --play-type：应为 had、crs、ttg、hafu、mix 之一，收到 bogus"},
      {"corvane-feed", {"--no-clp"}, "（是否想输入 --no-clip？）"},
      {"corvane-graph", {}, "错误：缺少子命令，可用：stats、import-results"},
      {"corvane-graph", {"stat"}, "缺少子命令，可用：stats、import-results"},
      {"corvane-graph", {"stats", "--jsn"}, "（是否想输入 --json？）"},
      {"corvane-names", {"--x"}, "无法识别的参数：--x"},
      {"corvane-sample-graph", {"--seed", "1"}, "错误：缺少必需的选项 --matches（生成的比赛场数）"},
      {"corvane-sample-graph",
       {"--matches", "-5", "--seed", "1"},
       "选项 --matches：应为 0–2147483647 之间的整数，收到 -5"},
      {"corvane-sample-graph",
       {"--matches", "5", "--seed", "x"},
       "选项 --seed：应为 0–9223372036854775807 之间的整数，收到 x"},
      {"corvane-sample-graph",
       {"--matches", "5", "--seed", "-1"},
       "选项 --seed：应为 0–9223372036854775807 之间的整数，收到 -1"},
  };
  // Every refusal must exit 2, print nothing on standard output, and put the message, a usage line
  // starting on a new line and a "运行 <exe>" hint on standard error.
  for (const Case& c : cases) {
    // Label for failure output; only the first argument is included, so cases are told apart
    // mainly by their message.
    const std::string what = c.exe + " " + (c.args.empty() ? "" : c.args[0]) + " " + c.message;
    ProcessResult r = w.run(c.exe, c.args);
    EXPECT_EQ(r.status, 2) << what << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_TRUE(contains(r.err, c.message)) << what << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, "\n用法: " + c.exe)) << what << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, "运行 " + c.exe)) << what << "\n" << r.err;
    expect_no_parser_english(r, what);
  }
  // Nothing was fetched and no file was made by a refused command.
  EXPECT_EQ(w.server.request_count(), 0u);
  // data and exports would only exist if a command had got as far as writing results or archives.
  EXPECT_FALSE(fs::exists(w.root.path() / "data"));
  EXPECT_FALSE(fs::exists(w.root.path() / "exports"));
}

// Unlike refused usage, these commands are well formed but cannot work, so they must exit 1.
TEST(CommandLine, CommandsThatCannotDoTheirJobSayItOnStandardErrorWithStatusOne) {
  Root w;
  struct Case {
    std::string exe;
    std::vector<std::string> args;
    std::string message;
  };
  // Never created; the check after the loop proves stats does not make the file it was pointed at.
  const fs::path missing = w.root.path() / "missing.json";
  const fs::path broken = w.root.path() / "broken.json";
  // A truncated JSON document, so the graph file exists but cannot be parsed.
  std::ofstream(broken) << "{\"nodes\": [";
  w.server.clear_onsale();  // on sale: nothing
  const std::vector<Case> cases = {
      {"corvane-graph", {"--data", missing.string(), "stats"}, "没有图库文件：" + missing.string()},
      {"corvane-graph", {"--data", broken.string(), "stats"}, "图库文件读取失败：" + broken.string()},
      {"corvane-graph", {"import-results"}, "没有赛果库 "},
      {"corvane-feed", {"--play-type", "had", "--no-clip"}, "[提示] 当前无在售竞彩足球比赛。"},
  };
  // The message must appear on standard error and not be duplicated on standard output.
  for (const Case& c : cases) {
    ProcessResult r = w.run(c.exe, c.args);
    EXPECT_EQ(r.status, 1) << c.exe << " " << c.message << "\n" << r.out << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << c.message << "\n" << r.err;
    EXPECT_FALSE(contains(r.out, c.message)) << c.message;
  }
  EXPECT_FALSE(fs::exists(missing));
  // The broken file must still hold exactly the bytes written above, so a failed read leaves it
  // unchanged.
  EXPECT_EQ(must_read_text(broken), "{\"nodes\": [");

  // Nothing fetched at all: the error line of the feed command moves to standard error too.
  w.server.push_fault(FakeFault::http_status(500), "", 1000);
  // A 500 fault is queued on the fake server before this run, so the feed cannot fetch anything at
  // all.
  ProcessResult r = w.run("corvane-feed", {"--play-type", "had", "--no-clip"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(contains(r.err, "\n[错误] 无法获取竞彩数据，请检查网络连接后重试。\n")) << r.err;
  EXPECT_FALSE(contains(r.out, "[错误]"));
}

TEST(CommandLine, AnalyzeHintsOnStandardErrorAndStillAnalyses) {
  Root w;
  // A typo of a club the graph knows: said so, with the nearest names.
  ProcessResult r = w.run("corvane-analyze", {"马尔墨", "Hamarby"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "提示：图库中没有球队“马尔墨”的比赛记录，按默认值分析；是否想找：马尔默\n")) << r.err;
  EXPECT_TRUE(contains(r.err, "提示：图库中没有球队“Hamarby”的比赛记录，按默认值分析；是否想找：哈马比\n")) << r.err;
  EXPECT_TRUE(contains(r.out, "  🏁 最终预测: ")) << r.out;
  EXPECT_TRUE(contains(r.out, "    主队: 🔴")) << r.out;  // no history, as the analysis says

  // Nothing near: the notice without suggestions. Known names: no notice.
  r = w.run("corvane-analyze", {"皇家马德里", "哈马比"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Compared whole: the known name 哈马比 adds nothing to standard error.
  EXPECT_EQ(r.err, "提示：图库中没有球队“皇家马德里”的比赛记录，按默认值分析\n");

  // Two of three odds: a warning, and the analysis without odds (no market line).
  r = w.run("corvane-analyze", {"马尔默", "哈马比", "--odds-win", "2.10", "--odds-draw", "3.40"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Compared whole: the partial odds give this single notice and no other line.
  EXPECT_EQ(r.err,
            "提示：只给出了部分赔率，须 --odds-win、--odds-draw、--odds-lose 三项齐全才计入，本次按无赔率分析\n");
  EXPECT_TRUE(contains(r.out, "\n  💰 未提供赔率\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "赔率隐含")) << r.out;
}

// With --json, standard output must be pure JSON and log lines must go to standard error.
TEST(CommandLine, GraphStatsPrintsFiguresAloneAndJsonForScripts) {
  Root w;
  const std::string graph = (w.root.path() / "graph_db_data.json").string();
  const std::string before = must_read_text(graph);
  ProcessResult r = w.run("corvane-graph", {"stats", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  ojson stats = ojson::parse(r.out);  // throws on any log line mixed in
  // Figures from the ANALYZE_GRAPH fixture.
  EXPECT_EQ(stats["total_nodes"], 10);
  EXPECT_EQ(stats["nodes"]["Team"], 4);
  EXPECT_EQ(stats["nodes"]["Match"], 5);
  EXPECT_TRUE(stats["relationships"].is_object());
  EXPECT_TRUE(contains(r.err, "本地图数据库已就绪")) << r.err;  // the log lines went here

  // The text form, with --data naming the same file explicitly.
  ProcessResult text = w.run("corvane-graph", {"--data", graph, "stats"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(contains(text.out, "图库文件：" + graph + "\n节点总数：10\n")) << text.out;
  EXPECT_TRUE(contains(text.out, "\n  Team：4\n")) << text.out;
  // The relationship total is taken from the JSON run, so both forms must report the same figure.
  EXPECT_TRUE(contains(text.out, "关系总数：" + dump_json(stats["total_relationships"]) + "\n")) << text.out;
  EXPECT_FALSE(contains(text.out, "INFO")) << text.out;
  EXPECT_EQ(must_read_text(graph), before);  // read only
}

// The sample graph refuses to write its JSON to a terminal unless --out names a file.
TEST(CommandLine, SampleGraphRefusesATerminalWithoutOut) {
  // Standard output on a pseudo-terminal, as when typed at a prompt.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  // The slave name is copied into a string before fork, since the child opens it by name.
  const std::string slave_name = ::ptsname(master);
  // Standard error goes to a pipe so the error text is collected apart from whatever reaches the
  // terminal.
  int err_pipe[2];
  ASSERT_EQ(::pipe(err_pipe), 0);
  const std::string exe = bin_path("corvane-sample-graph");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // 126 or 127 marks a child that failed before or at exec; either differs from the expected
    // status 2.
    int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) ::_exit(126);
    ::dup2(slave, 1);
    ::dup2(err_pipe[1], 2);
    ::close(err_pipe[0]);
    ::execl(exe.c_str(), exe.c_str(), "--matches", "50", "--seed", "1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  std::string err;
  char buf[4096];
  // End of file comes only because the parent closed its own write end of the pipe first.
  for (ssize_t n; (n = ::read(err_pipe[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<size_t>(n));
  ::close(err_pipe[0]);
  // Waited for only after standard error is drained.
  int st = 0;
  ::waitpid(pid, &st, 0);
  // Whatever reached the terminal.
  std::string screen;
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  // Non-blocking, so an empty terminal ends the loop instead of blocking the test.
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) screen.append(buf, static_cast<size_t>(n));
  ::close(master);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 2) << err;
  EXPECT_TRUE(contains(err, "错误：标准输出是终端：请用 --out 指定文件，或把输出重定向到文件或管道")) << err;
  // Nothing at all may reach the terminal, not even partial JSON.
  EXPECT_EQ(screen, "");

  // Into a pipe, and with --out, the graph is written.
  ProcessResult piped = run_process(exe, {"--matches", "50", "--seed", "1"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  // Output to a pipe is accepted and holds a non-empty node list.
  EXPECT_EQ(ojson::parse(piped.out)["nodes"].empty(), false);
  TempDir dir;
  ProcessResult to_file =
      run_process(exe, {"--matches", "50", "--seed", "1", "--out", (dir.path() / "g.json").string()});
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  // Same match count and seed: the file must match the piped output byte for byte.
  EXPECT_EQ(must_read_text(dir.path() / "g.json"), piped.out);
}
