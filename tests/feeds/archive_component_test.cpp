/*
 * Tests archiving matches through a shared library loaded from "plugins" under CORVANE_ROOT. With
 * no library present, the error names the library path that was looked for. Once the fake library
 * from CORVANE_FAKE_DB_MANAGER is copied in, the archive is written to data/matches/archive.json
 * with its play type and the matches in order. Setting FAKE_DB_MANAGER_FAIL to one of four call
 * names makes that call fail, and its text must reach the caller.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "base/json_file.h"
#include "feeds/archive_component.h"
#include "support/temp_dir.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

std::vector<FeedMatch> two_matches() {
  FeedMatch a;
  a.match_num = "周三001";
  a.home_team = "汉堡";
  a.away_team = "柏林联";
  a.had = ojson{{"win", "1.44"}, {"draw", "4.10"}, {"lose", "5.60"}};
  // The second match copies the first and differs only in its number.
  FeedMatch b = a;
  b.match_num = "周三002";
  return {a, b};
}

}  // namespace

TEST(ArchiveComponent, PluginInRootGetsTheMatches) {
  TempDir root;
  ScopedEnv env("CORVANE_ROOT", root.path().string());
  // Cleared so that no call of the fake library fails until the loop below asks for it.
  ScopedEnv no_fail("FAKE_DB_MANAGER_FAIL", "");

  // Absent: the failure names the library that was looked for.
  try {
    archive_matches(two_matches(), "mix");
    FAIL() << "no plug-in, no archive";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("plugins/libcorvane_db_manager.so"), std::string::npos) << e.what();
  }

  fs::create_directories(root.path() / "plugins");
  fs::copy_file(CORVANE_FAKE_DB_MANAGER, db_manager_library_path());
  EXPECT_EQ(db_manager_library_path(), root.path() / "plugins" / "libcorvane_db_manager.so");
  archive_matches(two_matches(), "crs");
  auto stored = read_json_file(root.path() / "data" / "matches" / "archive.json");
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["play_type"], "crs");
  ASSERT_EQ((*stored)["matches"].size(), 2u);
  // The second stored entry equals the second match's own JSON, so the input order is kept.
  EXPECT_EQ((*stored)["matches"][1], two_matches()[1].to_json());

  // Each of the four calls can fail; the failure text comes through.
  for (const char* call : {"config", "open", "save", "close"}) {
    ScopedEnv fail("FAKE_DB_MANAGER_FAIL", call);
    try {
      archive_matches(two_matches(), "mix");
      ADD_FAILURE() << call << " failure not reported";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("fake ") + call + " failure"), std::string::npos) << e.what();
    }
  }
}
