// A club found only by a part of the name must fit the match's competition;
// exact and alias spellings are taken as they are, and names under two
// characters match only exactly.
#include <gtest/gtest.h>

#include "graph/competition_kind.h"
#include "graph/graph_fixture.h"
#include "graph/local_graph_storage.h"
#include "graph/local_graph_storage_detail.h"
#include "graph/team_suggestions.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Brazil's 国际 (巴西甲 and a 解放者杯 tie) and Inter under its English name
// (意甲): every spelling of 国际 with a prefix reaches both.
void write_clubs_graph(const fs::path& file) {
  testing_graph::write_graph(file,
                             {{"int_br", "国际", "国际"},
                              {"int_it", "Inter", "国际米兰"},
                              {"fla", "弗拉门戈", "弗拉门戈"},
                              {"juv", "尤文图斯", "尤文图斯"},
                              {"ars", "阿森纳", "阿森纳"},
                              {"che", "切尔西", "切尔西"},
                              {"and", "Anderlecht", ""},
                              {"brg", "布鲁日", "布鲁日"},
                              {"b", "B", "B"},
                              {"aik", "AIK", "AIK"}},
                             {{"1", "2026-03-01", "int_br", "fla", 2, 0, "巴西甲"},
                              {"2", "2026-03-08", "fla", "int_br", 1, 1, "巴西甲"},
                              {"3", "2026-04-01", "int_br", "fla", 0, 1, "解放者杯"},
                              {"4", "2026-03-02", "int_it", "juv", 3, 1, "意甲"},
                              {"5", "2026-03-09", "juv", "int_it", 0, 0, "意甲"},
                              {"6", "2026-03-03", "ars", "che", 2, 2, "英超"},
                              {"7", "2026-03-04", "and", "brg", 1, 0, "比甲"},
                              {"8", "2026-03-05", "b", "aik", 1, 0, "测试联赛"}});
}

TEST(PartialNameRule, TakesAPartialSpellingOnlyForACompetitionTheClubFits) {
  struct Case {
    const char* name;
    const char* league;
    int total;
    const char* canonical;
    std::vector<std::string> taken;
    std::vector<std::string> refused;
    const char* notice;  // a part of the line said, "" for none
  };
  const std::vector<Case> cases = {
      {"阿森纳", "西甲", 1, "阿森纳", {}, {}, ""},                    // exact: as today
      {"安德莱", "英超", 1, "安德莱赫特", {}, {}, ""},                // alias: as today
      {"巴西国际", "巴西甲", 3, "国际", {"国际"}, {"国际米兰"}, ""},  // substring, same league
      {"国际图尔", "芬超", 0, "国际图尔", {}, {"国际", "国际米兰"}, "“国际图尔”按图库未知的球队处理"},
      {"巴西国际", "世界杯", 0, "巴西国际", {}, {"国际", "国际米兰"}, "没有世界杯或"},  // clubs in a national-team
                                                                                        // tournament
      {"巴西国际", "解放者杯", 3, "国际", {"国际"}, {"国际米兰"}, ""},              // a cup: the club that played in it
      {"巴西国际", "", 5, "国际", {"国际", "国际米兰"}, {}, "请用 --league 指定"},  // no league: taken, said
      {"A", "", 0, "A", {}, {}, ""},  // would have completed to AIK索尔纳
      {"B", "", 1, "B", {}, {}, ""},  // a one-letter club, exactly
  };
  TempDir dir;
  write_clubs_graph(dir.path() / "graph_db_data.json");
  for (bool indexed : {true, false}) {
    LocalGraphStorage store(ojson::object(), dir.path() / "graph_db_data.json");
    store.connect();
    if (!indexed) store.save_team({{"uid", "zz"}, {"name", "无关队"}});  // stale indexes: the scanning path
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " / " + c.league + (indexed ? " (indexed)" : " (scan)"));
      auto s = store.find_team_sample(c.name, 50, c.league);
      EXPECT_EQ(s->total, c.total);
      EXPECT_EQ(s->canonical_name, c.canonical);
      auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
      };
      EXPECT_EQ(sorted(s->partial_taken), sorted(c.taken));
      EXPECT_EQ(sorted(s->partial_refused), sorted(c.refused));
      const std::string notice = partial_name_notice(c.name, *s, c.league);
      if (*c.notice)
        EXPECT_NE(notice.find(c.notice), std::string::npos) << notice;
      else
        EXPECT_EQ(notice, "");
      // The history query answers the same.
      EXPECT_EQ(store_detail::StoreAccess::find_matches_by_team_name(store, c.name, 50, c.league)->total, c.total);
    }
  }
}

TEST(PartialNameRule, ShortNamesAreSaidAsSuch) {
  TempDir dir;
  write_clubs_graph(dir.path() / "graph_db_data.json");
  LocalGraphStorage store(ojson::object(), dir.path() / "graph_db_data.json");
  store.connect();
  EXPECT_TRUE(store.find_team_sample("A", 50)->short_name);
  EXPECT_EQ(unknown_team_notice(store, "A"),
            "提示：队名“A”不足两个字，只按完整队名查找；图库中没有叫这个名字的球队，按默认值分析");
}

TEST(CompetitionKind, LeaguesCupsAndNationalTeams) {
  struct Case {
    const char* name;
    CompetitionKind kind;
  } cases[] = {
      {"巴西甲", CompetitionKind::league},        {"英超", CompetitionKind::league},
      {"芬超", CompetitionKind::league},          {"欧冠", CompetitionKind::club_cup},
      {"欧协联", CompetitionKind::club_cup},      {"解放者杯", CompetitionKind::club_cup},
      {"英足总杯", CompetitionKind::club_cup},    {"世俱杯", CompetitionKind::club_cup},
      {"球会友谊", CompetitionKind::club_cup},    {"世界杯", CompetitionKind::international},
      {"世欧预", CompetitionKind::international}, {"国际赛", CompetitionKind::international},
      {"欧洲杯", CompetitionKind::international}, {"亚洲杯", CompetitionKind::international},
  };
  for (const auto& c : cases) EXPECT_EQ(competition_kind(c.name), c.kind) << c.name;
}

}  // namespace
}  // namespace corvane
