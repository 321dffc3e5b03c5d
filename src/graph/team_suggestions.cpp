/*
 * Builds the hints shown when a club name is unknown or matched only in part. suggest_team_names
 * pairs every spelling of each other team in the store with its canonical name. It ranks them with
 * nearest_names against the given name and, if room is left, against the name without its club
 * affix. unknown_team_notice appends those suggestions to its message, and partial_name_notice
 * reports from a TeamSample what a part-name lookup refused or took.
 */
#include "graph/team_suggestions.h"

#include <algorithm>

#include "base/edit_distance.h"
#include "base/json_values.h"
#include "base/text.h"
#include "names/team_name_normalizer.h"

namespace corvane {

std::vector<std::string> suggest_team_names(LocalGraphStorage& store, const std::string& name, size_t limit) {
  const TeamNameNormalizer& normalizer = get_normalizer();
  const std::string own = store.canonical_of(name);
  std::vector<NameCandidate> candidates;
  for (const ojson& team : *store.get_all_teams()) {
    const std::string en = json_text(team.value("name", ojson()));
    const std::string zh = json_text(team.value("name_zh", ojson()));
    const std::string shown = store.canonical_of(zh.empty() ? en : zh);
    // Teams whose canonical name equals that of `name` are skipped, so the queried club is not
    // suggested back under another spelling.
    if (shown.empty() || shown == own) continue;
    // Every spelling the store reads the team by, and the name without "FC" and the like.
    for (const std::string& text : {en, zh, normalizer.strip_club_affixes(en), shown})
      if (!text.empty()) candidates.push_back({text, shown});
  }
  std::vector<std::string> out = nearest_names(name, candidates, limit);
  // A name given with its club affix ("Malmoe FF") is also tried without it.
  if (out.size() < limit) {
    const std::string stripped = normalizer.strip_club_affixes(name);
    // The second pass runs only when stripping changed the name; earlier hits keep their places,
    // and repeats are dropped up to `limit`.
    if (!stripped.empty() && stripped != name)
      for (const std::string& s : nearest_names(stripped, candidates, limit))
        if (out.size() < limit && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  }
  return out;
}

std::string unknown_team_notice(LocalGraphStorage& store, const std::string& name, std::string_view instead) {
  // A name that is_short_team_name rejects gets no suggestions; the message only says it was
  // looked up as a whole name.
  if (is_short_team_name(name))
    return "提示：队名“" + strip_unicode(name) + "”不足两个字，只按完整队名查找；图库中没有叫这个名字的球队，" +
           std::string(instead);
  std::string line = "提示：图库中没有球队“" + name + "”的比赛记录，" + std::string(instead);
  std::vector<std::string> near = suggest_team_names(store, name);
  if (!near.empty()) line += "；是否想找：" + join(near, "、");
  return line;
}

std::string partial_name_notice(const std::string& name, const TeamSample& sample, const std::string& league) {
  const std::string given = strip_unicode(name);
  auto quoted = [](const std::vector<std::string>& names) {
    std::vector<std::string> q;
    for (const std::string& n : names) q.push_back("“" + n + "”");
    return join(q, "、");
  };
  if (!sample.partial_refused.empty() && sample.total == 0)
    return "提示：“" + given + "”只有部分名称与图库的" + quoted(sample.partial_refused) + "相同，这些球队没有" +
           strip_unicode(league) + "或双方可能同场的杯赛、洲际赛记录，不取用；“" + given + "”按图库未知的球队处理";
  if (!sample.partial_taken.empty() && strip_unicode(league).empty())
    return "提示：“" + given + "”按部分名称取用了图库的" + quoted(sample.partial_taken) +
           "；若不是同一支球队，请用 --league 指定比赛的联赛";
  return "";
}

}  // namespace corvane
