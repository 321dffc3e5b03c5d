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
  // The cached list is reused until cache_dirty_ is set. It is returned as a pointer to const, so
  // a caller holding an older list keeps it unchanged across rebuilds.
  if (all_teams_cache_ && !cache_dirty_) return all_teams_cache_;
  std::vector<std::pair<std::string, ojson>> keyed;
  for (NodeIndex n = 0; n < graph_.node_slots(); ++n) {
    if (!graph_.alive(n) || !graph_.has_label(n, "Team")) continue;
    ojson rec = graph_.attrs_to_json(graph_.node_attrs(n), MultiDigraph::KEY_LABELS);
    rec["node_id"] = std::string(graph_.node_id(n));
    keyed.emplace_back(text_of(graph_, graph_.node_attrs(n).find(k_.name)), std::move(rec));
  }
  // A stable sort on the name text, so teams with equal names stay in node order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto teams = std::make_shared<std::vector<ojson>>();
  teams->reserve(keyed.size());
  for (auto& [name, rec] : keyed) teams->push_back(std::move(rec));
  all_teams_cache_ = teams;
  return all_teams_cache_;
}

void LocalGraphStorage::build_indexes() {
  auto start = std::chrono::steady_clock::now();
  all_teams_cache_.reset();
  auto teams = get_all_teams();
  team_uid_cache_.clear();
  team_name_idx_.clear();
  team_zhname_idx_.clear();
  for (const ojson& t : *teams) {
    std::string uid = json_text(t.value("uid", ojson()));
    // A team without a uid appears in none of the three indexes.
    if (uid.empty()) continue;
    team_uid_cache_[uid] = t;
    std::string en = strip_unicode(json_text(t.value("name", ojson())));
    std::string zh = strip_unicode(json_text(t.value("name_zh", ojson())));
    // Names with fewer than two code points after stripping are not indexed. Keys are lowercased,
    // and one name can list several uids.
    if (codepoint_count(en) >= 2) team_name_idx_[to_lower_unicode(en)].push_back(uid);
    if (codepoint_count(zh) >= 2) team_zhname_idx_[to_lower_unicode(zh)].push_back(uid);
  }

  team_to_matches_idx_.clear();
  // These per-node tables are indexed by NodeIndex and sized to the node slots, so a free slot
  // simply keeps the default value.
  match_briefs_.assign(graph_.node_slots(), MatchBrief{});
  match_dates_.assign(graph_.node_slots(), std::string_view());
  team_canonical_.assign(graph_.node_slots(), nullptr);
  brief_texts_.clear();
  const uint32_t previous = graph_.type_tag("PREVIOUS_MATCH");
  const uint32_t home = graph_.type_tag("HOME_TEAM");
  const uint32_t away = graph_.type_tag("AWAY_TEAM");
  std::vector<bool> listed(graph_.node_slots());
  std::string src_key;
  NodeIndex last_src = NO_INDEX;
  std::vector<NodeIndex>* list = nullptr;
  // HOME_TEAM and AWAY_TEAM edges fill the brief of their source match. PREVIOUS_MATCH edges
  // append the match to the list of the source team.
  graph_.for_each_edge([&](EdgeIndex e) {
    const auto& edge = graph_.edge(e);
    if (edge.type_tag == home) {
      match_briefs_[edge.src].home = edge.dst;
      return;
    }
    if (edge.type_tag == away) {
      match_briefs_[edge.src].away = edge.dst;
      return;
    }
    if (edge.type_tag != previous) return;
    // The key and list pointer are looked up again only when the source changes, so a run of edges
    // from one team costs one map lookup.
    if (edge.src != last_src) {
      last_src = edge.src;
      std::string uid = text_of(graph_, graph_.node_attrs(edge.src).find(k_.uid));
      // A team without a uid is keyed by NODE_KEY_PREFIX followed by its node id.
      src_key = uid.empty() ? NODE_KEY_PREFIX + std::string(graph_.node_id(edge.src)) : uid;
      list = &team_to_matches_idx_[src_key];
      list->reserve(list->size() + graph_.out_pairs(edge.src));  // one room, not a doubling series
    }
    list->push_back(edge.dst);
    listed[edge.dst] = true;
  });
  // Dates and scores of the listed matches, in node order (the memory order),
  // and the canonical names of their teams: the name query keys its
  // de-duplication on them and the analysis compares against them.
  for (NodeIndex m = 0; m < graph_.node_slots(); ++m) {
    // Only matches reached by a PREVIOUS_MATCH edge get dates, scores and canonical team names
    // here.
    if (!listed[m]) continue;
    for (NodeIndex t : {match_briefs_[m].home, match_briefs_[m].away})
      if (t != NO_INDEX && !team_canonical_[t])
        team_canonical_[t] = &canonical_of(text_of(graph_, graph_.node_attrs(t).find(k_.name)));
    read_date_and_score(m, match_briefs_[m], match_dates_[m], brief_texts_);
  }
  team_match_days_.clear();
  for (const auto& [key, matches] : team_to_matches_idx_) {
    // Parallel to the match list: days[i] is the day code of matches[i].
    std::vector<uint32_t>& days = team_match_days_[key];
    days.reserve(matches.size());
    for (NodeIndex m : matches) days.push_back(match_briefs_[m].day);
  }

  // Packs each name index into one text in which every key starts after a '\0' and ends with one;
  // for example, keys "ab" and "xyz" give "\0ab\0xyz\0", starts {1, 4} and longest 3. The uids
  // entries point into the index maps rebuilt above.
  for (auto [idx, keys] : {std::pair{&team_name_idx_, &en_keys_}, std::pair{&team_zhname_idx_, &zh_keys_}}) {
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

  find_matches_by_name_cache_.clear();
  team_sample_cache_.clear();
  cache_dirty_ = false;
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  logger()->info("  ✓ 索引构建完成 {}ms | 球队 {} | 英文名 {} | 中文名 {} | 球队-比赛 {}", std::llround(ms),
                 team_uid_cache_.size(), team_name_idx_.size(), team_zhname_idx_.size(), team_to_matches_idx_.size());
}

// Returns the eight digits of a "YYYY-MM-DD" text read as one number plus one, so 0 always means
// there is no usable date; for example "1234-56-78" gives 12345679. Month and day ranges are not
// checked.
uint32_t LocalGraphStorage::day_code(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return 0;
  uint32_t v = 0;
  for (size_t k : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (date[k] < '0' || date[k] > '9') return 0;
    v = v * 10 + static_cast<uint32_t>(date[k] - '0');
  }
  return v + 1;
}

// scored only means home_score is present. A string date is viewed in place. A date of any other
// kind is turned into text and kept in `texts`, whose elements a deque does not move on
// emplace_back, so the view stays valid.
void LocalGraphStorage::read_date_and_score(NodeIndex m, MatchBrief& b, std::string_view& date_out,
                                            std::deque<std::string>& texts) const {
  const AttrMap& attrs = graph_.node_attrs(m);
  b.scored = present(attrs.find(k_.home_score));
  const PropValue* date = attrs.find(k_.date);
  b.has_date = present(date);
  date_out = std::string_view();
  if (date && date->is_string())
    date_out = date->str();
  else if (b.has_date)
    date_out = texts.emplace_back(text_of(graph_, date));
  b.day = day_code(date_out);
}

// Builds the same brief on demand from the match's own out-edges; when a match has several edges
// of one type, the last one wins.
LocalGraphStorage::MatchBrief LocalGraphStorage::brief_of(NodeIndex m, std::string_view& date_out,
                                                          std::deque<std::string>& texts) const {
  MatchBrief b;
  read_date_and_score(m, b, date_out, texts);
  graph_.for_each_out_edge(m, [&](EdgeIndex e) {
    std::string_view type = graph_.edge_type(e);
    if (type == "HOME_TEAM")
      b.home = graph_.edge(e).dst;
    else if (type == "AWAY_TEAM")
      b.away = graph_.edge(e).dst;
  });
  return b;
}

const std::string& LocalGraphStorage::canonical_of(const std::string& name) {
  auto it = canonical_memo_.find(name);
  if (it != canonical_memo_.end()) return it->second;
  return canonical_memo_.emplace(name, normalize_team_name(name)).first->second;
}

// The per-team pointer table is used only while the indexes are current and the team lies within
// its size. Otherwise the name is normalized again through the memo.
const std::string& LocalGraphStorage::canonical_of_team(NodeIndex team) {
  if (team == NO_INDEX) return canonical_of("");
  if (!cache_dirty_ && team < team_canonical_.size()) {
    // A reference to the table slot, so the first lookup fills it for later calls.
    const std::string*& known = team_canonical_[team];
    if (!known) known = &canonical_of(text_of(graph_, graph_.node_attrs(team).find(k_.name)));
    return *known;
  }
  return canonical_of(text_of(graph_, graph_.node_attrs(team).find(k_.name)));
}

}  // namespace corvane
