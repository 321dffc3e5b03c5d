// Finished matches of the results database into the graph.
#include <gtest/gtest.h>

#include "graph/local_graph_storage.h"
#include "graph/results_import.h"
#include "names/team_name_normalizer.h"
#include "support/temp_dir.h"

using namespace corvane;

namespace {

// Builds a finished match whose date and match number are fixed, so each case differs only in id,
// teams, score and league; the league defaults to 英超.
FinishedMatch finished(std::int64_t id, const std::string& home, const std::string& away, const std::string& score,
                       const std::string& league = "英超") {
  return {id, "2026-03-05", "周四001", league, home, away, score};
}

}  // namespace

TEST(ResultsImport, AMatchBecomesAGraphRecordOnlyWithTwoWholeScoresAndBothTeams) {
  // The numeric id 2041990 becomes the string match_id, the score "2:1" splits into home_score 2
  // and away_score 1, and the one league name fills league_code, competition_name and league_name
  // alike.
  std::optional<ojson> rec = graph_match_of(finished(2041990, "利兹联", "桑德兰", "2:1"));
  ASSERT_TRUE(rec);
  // Comparing the dumped text checks the keys and their order, not only the values.
  EXPECT_EQ(rec->dump(), ojson({{"match_id", "2041990"},
                                {"date", "2026-03-05"},
                                {"home_score", 2},
                                {"away_score", 1},
                                {"home_uid", make_team_uid("利兹联")},
                                {"away_uid", make_team_uid("桑德兰")},
                                {"league_code", "英超"},
                                {"competition_name", "英超"},
                                {"league_name", "英超"},
                                {"match_num", "周四001"},
                                {"play_type", "had"}})
                             .dump());
  // Each of these must give no record: an empty score, a dash instead of a colon, a part that is
  // not a number, a fraction, and a missing home or away team.
  for (const FinishedMatch& m :
       {finished(1, "甲", "乙", ""), finished(1, "甲", "乙", "2-1"), finished(1, "甲", "乙", "2:x"),
        finished(1, "甲", "乙", "1.5:0"), finished(1, "", "乙", "1:0"), finished(1, "甲", "", "1:0")})
    EXPECT_FALSE(graph_match_of(m)) << m.home_team << " " << m.away_team << " " << m.score;
}

TEST(ResultsImport, AddsWhatTheGraphLacksOnceAndCutsLongNames) {
  TempDir dir;
  LocalGraphStorage store(ojson::object(), dir.path() / "graph_db_data.json");
  store.connect();
  // A 300-character name, which the import must cut to 200 characters.
  const std::string long_name = std::string(300, 'x');
  const std::vector<FinishedMatch> day = {finished(11, "利兹联", "桑德兰", "2:1"),
                                          finished(12, "阿贾克斯", long_name, "0:0", "荷甲"),
                                          finished(13, "甲", "乙", "")};
  // Match 13 has no score, so it counts as skipped; 11 and 12 are added, and the teams set holds
  // the cut name, not the long one.
  ResultsImport first = import_finished_matches(store, day);
  EXPECT_EQ(first.added, 2);
  EXPECT_EQ(first.skipped, 1);
  EXPECT_EQ(first.teams, (std::set<std::string>{"利兹联", "桑德兰", "阿贾克斯", std::string(200, 'x')}));
  EXPECT_EQ(first.leagues, (std::set<std::string>{"英超", "荷甲"}));
  ASSERT_TRUE(store.find_match("12"));
  EXPECT_EQ((*store.find_match("12"))["away_team_name"], std::string(200, 'x'));

  // The same day again adds nothing, the scoreless match is skipped again, and the graph still
  // holds two Match nodes, so a stored match is never added twice.
  ResultsImport again = import_finished_matches(store, day);
  EXPECT_EQ(again.added, 0);
  EXPECT_EQ(again.skipped, 1);
  EXPECT_EQ(store.get_stats()["nodes"]["Match"], 2);
}

TEST(ResultsImport, ClubsReachedOnlyThroughAPartOfTheirNameStayApart) {
  // 国际图尔 (Finland) and 巴西国际 both hold 国际: neither may land on the node of
  // a club whose name is only a part of theirs, nor on each other's.
  TempDir dir;
  LocalGraphStorage store(ojson::object(), dir.path() / "graph_db_data.json");
  store.connect();
  ResultsImport done = import_finished_matches(store, {finished(21, "国际图尔", "赫尔辛基", "1:0", "芬超"),
                                                       finished(22, "巴西国际", "弗拉门戈", "2:2", "巴西甲"),
                                                       finished(23, "国际米兰", "尤文图斯", "1:1", "意甲")});
  ASSERT_EQ(done.added, 3);
  std::set<std::string> uids;
  // The home uid of each stored match; three different uids mean no two clubs were merged into one
  // node.
  for (const char* id : {"21", "22", "23"}) uids.insert((*store.find_match(id))["home_uid"].get<std::string>());
  EXPECT_EQ(uids.size(), 3u);
  // A total of 1 in the club's own league means only its own match reached its node.
  EXPECT_EQ(store.find_team_sample("国际图尔", 50, "芬超")->total, 1);
  EXPECT_EQ(store.find_team_sample("巴西国际", 50, "巴西甲")->total, 1);
}
