/*
 * Runs the real corvane-feed executable against a fake lottery server, each case in its own
 * temporary ROOT. The tests check the exported text on standard output and in a BOM-prefixed file,
 * the archive component and clipboard failures, usage errors, and unreadable score odds. FeedRun
 * points the executable's API and site hosts at the fake server and its ROOT at the temporary
 * directory, so the cases share no state. Log lines are expected on standard error only, never
 * among the results on standard output.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "base/local_time.h"
#include "base/text.h"
#include "support/fake_lottery_server.h"
#include "support/process.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// The UTF-8 byte order mark that the saved export must start with.
const std::string BOM = "\xEF\xBB\xBF";

// The server and directory live as long as the FeedRun, so requests and files can be inspected
// after run returns.
struct FeedRun {
  FakeLotteryServer server;
  TempDir root;

  // ROOT and both hosts always override the caller's env, but emplace keeps a caller-given
  // FAKE_DB_MANAGER_FAIL and only defaults it to empty.
  ProcessResult run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    env["CORVANE_ROOT"] = root.path().string();
    env["CORVANE_API_HOST"] = server.base_url();
    env["CORVANE_SITE_HOST"] = server.base_url();
    env.emplace("FAKE_DB_MANAGER_FAIL", "");
    return run_process(bin_path("corvane-feed"), args, env);
  }
  // The file name joins the play type's short name with today's compact day, so it matches only
  // when the run and this call fall on the same day.
  fs::path export_file(const std::string& short_name) const {
    return root.path() / ("竞彩数据_" + short_name + "_" + *day_compact(today_iso()) + ".txt");
  }
};

}  // namespace

TEST(CorvaneFeed, MixedTextPrintedAndSavedWithBom) {
  FeedRun f;
  auto r = f.run({"--play-type", "mix", "--no-clip"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\n" + std::string(50, '=') + "\n    竞彩足球 [混合过关] - 数据自动获取工具\n"),
            std::string::npos);
  // A mix run asks the on-sale endpoint exactly once, with all five pools in one poolCode list.
  ASSERT_EQ(f.server.request_count(FakeLotteryServer::ONSALE_PATH), 1u);
  EXPECT_EQ(f.server.requests()[0].params.at("poolCode"), "had,hhad,crs,ttg,hafu");

  const fs::path file = f.export_file("混合过关");
  auto saved = read_text_file(file);
  ASSERT_TRUE(saved) << file;
  ASSERT_TRUE(starts_with(*saved, BOM));
  // The BOM is stripped before searching standard output, because the printed copy carries the
  // text without it.
  const std::string text = saved->substr(BOM.size());
  EXPECT_TRUE(starts_with(text, "请分析以下竞彩足球【混合过关】比赛数据")) << text;
  EXPECT_NE(text.find("场次数量：5场"), std::string::npos);
  EXPECT_NE(text.find("对阵：汉堡[德乙1] VS 沙尔克04"), std::string::npos);
  EXPECT_NE(text.find("热门比分赔率："), std::string::npos);
  // The printed text is the saved one, followed by the rule and the file notice.
  EXPECT_NE(r.out.find("\n" + text + "\n\n" + std::string(50, '-') + "\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n[提示] 数据已保存到: " + file.string() + "\n"), std::string::npos);
  // No archive component in ROOT/plugins: a warning (a log line, on standard error), and the export still happens.
  EXPECT_NE(r.err.find("数据库归档失败（不影响文本导出）: "), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("数据库归档失败"), std::string::npos);
  EXPECT_EQ(r.out.find("[INFO ]"), std::string::npos) << r.out;  // no log line among the results
  EXPECT_EQ(r.out.find("[归档]"), std::string::npos);
}

TEST(CorvaneFeed, ArchiveComponentAndClipboardWithoutDisplay) {
  FeedRun f;
  fs::create_directories(f.root.path() / "plugins");
  // Copies the fake component under the library name the feed loads from ROOT/plugins; without it
  // the earlier case gets the archive warning.
  fs::copy_file(CORVANE_FAKE_DB_MANAGER, f.root.path() / "plugins" / "libcorvane_db_manager.so");
  // Empty display variables leave no clipboard, so the copy fails and the notice points the user
  // to the saved file.
  auto r = f.run({"--play-type", "crs"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\n[归档] 已写入 data/matches/ 与 DuckDB\n"), std::string::npos) << r.out;
  auto archived = read_json_file(f.root.path() / "data" / "matches" / "archive.json");
  ASSERT_TRUE(archived);
  EXPECT_EQ((*archived)["play_type"], "crs");
  EXPECT_FALSE((*archived)["matches"].empty());

  const fs::path file = f.export_file("比分");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_NE(r.err.find("剪贴板操作失败: "), std::string::npos);  // the log line
  EXPECT_NE(r.out.find("\n[提示] 剪贴板操作失败，请从文件复制: " + file.string() + "\n"), std::string::npos) << r.out;

  // A failing component is only a warning.
  r = f.run({"--play-type", "crs", "--no-clip"}, {{"FAKE_DB_MANAGER_FAIL", "save"}});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // With FAKE_DB_MANAGER_FAIL set to save, the fake component's failure text is passed through in
  // the warning, and the export still completes.
  EXPECT_NE(r.err.find("数据库归档失败（不影响文本导出）: save_matches: fake save failure"), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("[提示] 数据已保存到: "), std::string::npos);
}

TEST(CorvaneFeed, CommandLine) {
  FeedRun f;
  auto r = f.run({"--play-type", "bogus"});
  // An unknown play type exits with status 2 before any request is made or any logs folder is
  // created.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(f.server.request_count(), 0u);
  EXPECT_FALSE(fs::exists(f.root.path() / "logs"));

  r = f.run({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* text :
       {"竞彩在售数据导出", "--browser", "--no-clip", "不复制到剪贴板", "--play-type", "玩法类型（默认 mix 混合过关）"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  EXPECT_EQ(f.server.request_count(), 0u);
}

TEST(CorvaneFeed, UnrankableScoreOddsFailTheCommand) {
  FeedRun f;
  ojson answer = FakeLotteryServer::onsale_fixture("mix.json");
  // Every non-empty crs table gets a non-numeric odd, so the run exits 1 and writes no export
  // file.
  for (auto& group : answer["value"]["matchInfoList"])
    for (auto& m : group["subMatchList"])
      if (m["crs"].is_object() && !m["crs"].empty()) m["crs"]["s01s00"] = "abc";
  f.server.set_onsale(FakeLotteryServer::MIX_POOLS, answer);
  auto r = f.run({"--no-clip"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("[错误] "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(f.export_file("混合过关")));
}
