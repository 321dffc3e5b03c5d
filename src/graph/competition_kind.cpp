#include "graph/competition_kind.h"

#include <array>

namespace corvane {

namespace {

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// National teams. Checked first: most of them are cups too.
constexpr std::array<std::string_view, 21> INTERNATIONAL = {
    "世界杯", "世预",   "世欧预", "世亚预", "世南美预", "世非预", "世中北美预", "欧洲杯", "欧预",   "亚洲杯",  "亚预",
    "美洲杯", "非洲杯", "金杯",   "国际赛", "国际友谊", "欧国联", "奥运",       "东亚杯", "海湾杯", "阿拉伯杯"};
// Open to clubs of several leagues.
constexpr std::array<std::string_view, 12> CLUB_CUP = {"杯",       "欧冠",   "欧联", "欧协联", "亚冠", "非冠",
                                                       "中北美冠", "解放者", "南美", "友谊",   "球会", "俱乐部赛"};

}  // namespace

CompetitionKind competition_kind(std::string_view name) {
  // Club competitions that name a world or a continent: 世俱杯, 欧超杯 hold no national team.
  if (has(name, "俱") || has(name, "球会")) return CompetitionKind::club_cup;
  for (std::string_view k : INTERNATIONAL)
    if (has(name, k)) return CompetitionKind::international;
  for (std::string_view k : CLUB_CUP)
    if (has(name, k)) return CompetitionKind::club_cup;
  return CompetitionKind::league;
}

}  // namespace corvane
