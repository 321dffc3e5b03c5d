// The graph store's indexes: teams by name and UID, each team's matches, match briefs.
#include "graph/local_graph_storage.h"

#include <algorithm>
#include <chrono>

#include "base/json_values.h"
#include "base/logging.h"
#include "base/text.h"
#include "graph/local_graph_storage_detail.h"
#include "names/team_name_normalizer.h"

namespace corvane {

using namespace store_detail;

// ---------------------------------------------------------------- indexes

std::shared_ptr<const std::vector<ojson>> LocalGraphStorage::get_all_teams() {
  if (_all_teams_cache && !_cache_dirty) return _all_teams_cache;
  std::vector<std::pair<std::string, ojson>> keyed;
  for (NodeIndex n = 0; n < _graph.node_slots(); ++n) {
    if (!_graph.alive(n) || !_graph.has_label(n, "Team")) continue;
    ojson rec = _graph.attrs_to_json(_graph.node_attrs(n), MultiDigraph::KEY_LABELS);
    rec["node_id"] = std::string(_graph.node_id(n));
    keyed.emplace_back(text_of(_graph, _graph.node_attrs(n).find(_k.name)), std::move(rec));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto teams = std::make_shared<std::vector<ojson>>();
  teams->reserve(keyed.size());
  for (auto& [name, rec] : keyed) teams->push_back(std::move(rec));
  _all_teams_cache = teams;
  return _all_teams_cache;
}

void LocalGraphStorage::_build_indexes() {
  auto start = std::chrono::steady_clock::now();
  _all_teams_cache.reset();
  auto teams = get_all_teams();
  _team_uid_cache.clear();
  _team_name_idx.clear();
  _team_zhname_idx.clear();
  for (const ojson& t : *teams) {
    std::string uid = json_text(t.value("uid", ojson()));
    if (uid.empty()) continue;
    _team_uid_cache[uid] = t;
    std::string en = strip_unicode(json_text(t.value("name", ojson())));
    std::string zh = strip_unicode(json_text(t.value("name_zh", ojson())));
    if (codepoint_count(en) >= 2) _team_name_idx[to_lower_unicode(en)].push_back(uid);
    if (codepoint_count(zh) >= 2) _team_zhname_idx[to_lower_unicode(zh)].push_back(uid);
  }

  _team_to_matches_idx.clear();
  _match_briefs.assign(_graph.node_slots(), MatchBrief{});
  _match_dates.assign(_graph.node_slots(), std::string_view());
  _team_canonical.assign(_graph.node_slots(), nullptr);
  _brief_texts.clear();
  const uint32_t previous = _graph.type_tag("PREVIOUS_MATCH");
  const uint32_t home = _graph.type_tag("HOME_TEAM");
  const uint32_t away = _graph.type_tag("AWAY_TEAM");
  std::vector<bool> listed(_graph.node_slots());
  std::string src_key;
  NodeIndex last_src = NO_INDEX;
  std::vector<NodeIndex>* list = nullptr;
  _graph.for_each_edge([&](EdgeIndex e) {
    const auto& edge = _graph.edge(e);
    if (edge.type_tag == home) {
      _match_briefs[edge.src].home = edge.dst;
      return;
    }
    if (edge.type_tag == away) {
      _match_briefs[edge.src].away = edge.dst;
      return;
    }
    if (edge.type_tag != previous) return;
    if (edge.src != last_src) {
      last_src = edge.src;
      std::string uid = text_of(_graph, _graph.node_attrs(edge.src).find(_k.uid));
      src_key = uid.empty() ? NODE_KEY_PREFIX + std::string(_graph.node_id(edge.src)) : uid;
      list = &_team_to_matches_idx[src_key];
      list->reserve(list->size() + _graph.out_pairs(edge.src));  // one room, not a doubling series
    }
    list->push_back(edge.dst);
    listed[edge.dst] = true;
  });
  // Dates and scores of the listed matches, in node order (the memory order),
  // and the canonical names of their teams: the name query keys its
  // de-duplication on them and the analysis compares against them.
  for (NodeIndex m = 0; m < _graph.node_slots(); ++m) {
    if (!listed[m]) continue;
    for (NodeIndex t : {_match_briefs[m].home, _match_briefs[m].away})
      if (t != NO_INDEX && !_team_canonical[t])
        _team_canonical[t] = &canonical_of(text_of(_graph, _graph.node_attrs(t).find(_k.name)));
    read_date_and_score(m, _match_briefs[m], _match_dates[m], _brief_texts);
  }
  _team_match_days.clear();
  for (const auto& [key, matches] : _team_to_matches_idx) {
    std::vector<uint32_t>& days = _team_match_days[key];
    days.reserve(matches.size());
    for (NodeIndex m : matches) days.push_back(_match_briefs[m].day);
  }

  for (auto [idx, keys] : {std::pair{&_team_name_idx, &_en_keys}, std::pair{&_team_zhname_idx, &_zh_keys}}) {
    keys->text.assign(1, '\0');
    keys->starts.clear();
    keys->uids.clear();
    keys->longest = 0;
    for (const auto& [k, uids] : *idx) {
      keys->longest = std::max(keys->longest, k.size());
      keys->starts.push_back(keys->text.size());
      keys->uids.push_back(&uids);
      keys->text += k;
      keys->text.push_back('\0');
    }
  }

  _find_matches_by_name_cache.clear();
  _team_sample_cache.clear();
  _cache_dirty = false;
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  logger()->info("  ✓ 索引构建完成 {}ms | 球队 {} | 英文名 {} | 中文名 {} | 球队-比赛 {}", std::llround(ms),
                 _team_uid_cache.size(), _team_name_idx.size(), _team_zhname_idx.size(), _team_to_matches_idx.size());
}

uint32_t LocalGraphStorage::day_code(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return 0;
  uint32_t v = 0;
  for (size_t k : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (date[k] < '0' || date[k] > '9') return 0;
    v = v * 10 + static_cast<uint32_t>(date[k] - '0');
  }
  return v + 1;
}

void LocalGraphStorage::read_date_and_score(NodeIndex m, MatchBrief& b, std::string_view& date_out,
                                            std::deque<std::string>& texts) const {
  const AttrMap& attrs = _graph.node_attrs(m);
  b.scored = present(attrs.find(_k.home_score));
  const PropValue* date = attrs.find(_k.date);
  b.has_date = present(date);
  date_out = std::string_view();
  if (date && date->is_string())
    date_out = date->str();
  else if (b.has_date)
    date_out = texts.emplace_back(text_of(_graph, date));
  b.day = day_code(date_out);
}

LocalGraphStorage::MatchBrief LocalGraphStorage::brief_of(NodeIndex m, std::string_view& date_out,
                                                          std::deque<std::string>& texts) const {
  MatchBrief b;
  read_date_and_score(m, b, date_out, texts);
  _graph.for_each_out_edge(m, [&](EdgeIndex e) {
    std::string_view type = _graph.edge_type(e);
    if (type == "HOME_TEAM")
      b.home = _graph.edge(e).dst;
    else if (type == "AWAY_TEAM")
      b.away = _graph.edge(e).dst;
  });
  return b;
}

const std::string& LocalGraphStorage::canonical_of(const std::string& name) {
  auto it = _canonical_memo.find(name);
  if (it != _canonical_memo.end()) return it->second;
  return _canonical_memo.emplace(name, normalize_team_name(name)).first->second;
}

const std::string& LocalGraphStorage::canonical_of_team(NodeIndex team) {
  if (team == NO_INDEX) return canonical_of("");
  if (!_cache_dirty && team < _team_canonical.size()) {
    const std::string*& known = _team_canonical[team];
    if (!known) known = &canonical_of(text_of(_graph, _graph.node_attrs(team).find(_k.name)));
    return *known;
  }
  return canonical_of(text_of(_graph, _graph.node_attrs(team).find(_k.name)));
}

}  // namespace corvane
