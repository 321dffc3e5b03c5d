#pragma once
// What kind of competition a league name of the feed or the graph stands for:
// who can meet in it decides whether a club found by a part of its name may be
// the club of a match there.
#include <string_view>

namespace corvane {

enum class CompetitionKind {
  league,         // one country's league: only its own clubs
  club_cup,       // cups, continental club competitions, club friendlies: clubs of several leagues
  international,  // national teams: world and continental tournaments, their qualifiers, friendlies
};

// Told by keywords of the names the lottery uses (世界杯, 欧洲杯, 国际赛 … ;
// 杯, 欧冠, 欧联, 欧协联, 亚冠, 友谊 …); anything else is a league.
CompetitionKind competition_kind(std::string_view name);

}  // namespace corvane
