// The graph store's records, primitives, writers and record queries.
#include "graph/local_graph_storage.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "base/json_fields.h"
#include "base/json_values.h"
#include "base/logging.h"
#include "graph/local_graph_storage_detail.h"

namespace corvane {

using namespace store_detail;

// ---------------------------------------------------------------- records

namespace {

// One field table serves both to_json and data_quality_from_json, so the two directions always use
// the same five names.
const JsonField<DataQuality> DATA_QUALITY_FIELDS[] = {
    json_field<&DataQuality::tier>("tier"),     json_field<&DataQuality::match_count>("match_count"),
    json_field<&DataQuality::rating>("rating"), json_field<&DataQuality::warning>("warning"),
    json_field<&DataQuality::icon>("icon"),
};

}  // namespace

ojson to_json(const DataQuality& q) { return write_json_fields(q, DATA_QUALITY_FIELDS); }

DataQuality data_quality_from_json(const ojson& j) {
  DataQuality q;
  read_json_fields(j, q, DATA_QUALITY_FIELDS);
  return q;
}

ojson to_json(const TeamHistory& h) {
  ojson j = ojson::object();
  j["matches"] = ojson::array();
  for (const auto& m : h.matches) j["matches"].push_back(m);
  j["total"] = h.total;
  j["canonical_name"] = h.canonical_name;
  j["uids_found"] = h.uids_found;
  j["uid_count"] = h.uid_count;
  j["data_quality"] = to_json(h.data_quality);
  return j;
}

// Anything other than an object gives a default history; a "matches" or "uids_found" that is not
// an array is skipped, and non-string UIDs are dropped one at a time.
TeamHistory team_history_from_json(const ojson& j) {
  TeamHistory h;
  if (!j.is_object()) return h;
  if (auto it = j.find("matches"); it != j.end() && it->is_array())
    for (const auto& m : *it) h.matches.push_back(m);
  h.total = json_int_or(j, "total");
  h.canonical_name = json_str(j, "canonical_name");
  if (auto it = j.find("uids_found"); it != j.end() && it->is_array())
    for (const auto& u : *it)
      if (u.is_string()) h.uids_found.push_back(u.get<std::string>());
  h.uid_count = json_int_or(j, "uid_count");
  if (auto it = j.find("data_quality"); it != j.end()) h.data_quality = data_quality_from_json(*it);
  return h;
}

// Tiers by count: 15 and up green, 5 to 14 yellow, 3 or 4 orange, anything below 3, zero and
// negative counts included, red. For example 4 matches give orange.
DataQuality make_quality(int match_count) {
  DataQuality q;
  q.match_count = match_count;
  if (match_count >= 15) {
    q.tier = "green";
    q.rating = "充足";
    q.warning = "";
    q.icon = "🟢";
  } else if (match_count >= 5) {
    q.tier = "yellow";
    q.rating = "可接受";
    q.warning = "数据偏少，泊松预测置信度中等";
    q.icon = "🟡";
  } else if (match_count >= 3) {
    q.tier = "orange";
    q.rating = "不足";
    q.warning = "数据量不足，泊松模型不可靠，仅作统计参考";
    q.icon = "🟠";
  } else {
    q.tier = "red";
    q.rating = "严重不足";
    q.warning = "数据严重不足，无法运行模型，建议依赖赔率或手动分析";
    q.icon = "🔴";
  }
  return q;
}

// ---------------------------------------------------------------- primitives

NodeIndex LocalGraphStorage::make_node(const std::vector<std::string>& labels, const ojson& props) {
  // Ids are decimal counter values; any value already used as a node id, for instance one created
  // by add_relation from a given id, is skipped, so the new id is unused.
  std::string id = std::to_string(next_node_id_++);
  while (graph_.find_node(id)) id = std::to_string(next_node_id_++);
  NodeIndex n = graph_.add_node(id);
  // The indexed texts are captured before the update so reindex can tell what changed.
  IndexedTexts before = indexed_texts(n);
  graph_.update_node(n, props);
  // Labels are stored as one array property under KEY_LABELS, each a shared string.
  PropValue* items = graph_.alloc_values(labels.size());
  for (size_t k = 0; k < labels.size(); ++k) items[k] = graph_.make_shared_string(labels[k]);
  PropValue arr;
  arr.kind = PropKind::Array;
  arr.size = static_cast<uint32_t>(labels.size());
  arr.arr = items;
  graph_.set_node_attr(n, MultiDigraph::KEY_LABELS, arr);
  // reindex must come after both the properties and the labels are set, because indexed_text needs
  // the label as well as the string value.
  reindex(n, before);
  modified_ = true;
  return n;
}

std::string LocalGraphStorage::make_node_id(const std::vector<std::string>& labels, const ojson& props) {
  return std::string(graph_.node_id(make_node(labels, props)));
}

std::optional<NodeIndex> LocalGraphStorage::first_node_equal(std::string_view label, const std::string& key,
                                                             const ojson& value) const {
  auto k = graph_.find_key(key);
  if (value.is_string()) {
    // The key was never interned, so no node can hold it.
    if (!k) return std::nullopt;  // no node has the property at all
    return first_node_with(label, *k, value.get_ref<const std::string&>());
  }
  // Other values (numbers, null = absent) are rare as keys: walk the nodes.
  for (NodeIndex n = 0; n < graph_.node_slots(); ++n) {
    if (!graph_.alive(n) || !graph_.has_label(n, label)) continue;
    if (prop_equals(graph_, k ? graph_.node_attrs(n).find(*k) : nullptr, value)) return n;
  }
  return std::nullopt;
}

// Updates the first node of the label whose property equals the value, else creates a node
// carrying only this label and the given properties.
NodeIndex LocalGraphStorage::merge_node(const std::string& label, const std::string& match_key,
                                        const ojson& match_value, const ojson& props) {
  if (auto n = first_node_equal(label, match_key, match_value)) {
    IndexedTexts before = indexed_texts(*n);
    graph_.update_node(*n, props);
    reindex(*n, before);
    modified_ = true;
    return *n;
  }
  return make_node({label}, props);
}

std::string LocalGraphStorage::merge_node_id(const std::string& label, const std::string& match_key,
                                             const ojson& match_value, const ojson& props) {
  return std::string(graph_.node_id(merge_node(label, match_key, match_value, props)));
}

void LocalGraphStorage::add_relation(const std::string& from_id, const std::string& to_id, const std::string& type,
                                     const ojson& props) {
  NodeIndex u = graph_.add_node(from_id);
  NodeIndex v = graph_.add_node(to_id);
  AttrMap attrs;
  graph_.set_attr(attrs, MultiDigraph::KEY_TYPE, graph_.make_shared_string(type));
  if (props.is_object())
    for (auto it = props.begin(); it != props.end(); ++it)
      graph_.set_attr(attrs, graph_.intern_key(it.key()), graph_.from_json(it.value()));
  EdgeIndex e = graph_.add_edge(u, v, attrs);
  modified_ = true;
  // The PLAYED_AGAINST table is only extended once built; before that, played_against builds it
  // from every edge on first use, this one included. Source goes in the upper 32 bits, destination
  // in the lower.
  if (played_against_built_ && type == "PLAYED_AGAINST") played_against_.emplace(uint64_t(u) << 32 | v, e);
}

std::vector<std::tuple<std::string, std::string, ojson>> LocalGraphStorage::find_relations(
    const std::string& from_id, const std::string& to_id, const std::string& type) const {
  // Empty from, to or type act as wildcards, so all three empty returns every relation; every edge
  // is scanned.
  std::vector<std::tuple<std::string, std::string, ojson>> out;
  graph_.for_each_edge([&](EdgeIndex e) {
    const auto& edge = graph_.edge(e);
    if (!from_id.empty() && graph_.node_id(edge.src) != from_id) return;
    if (!to_id.empty() && graph_.node_id(edge.dst) != to_id) return;
    if (!type.empty()) {
      const PropValue* t = edge.attrs.find(MultiDigraph::KEY_TYPE);
      if (!t || !t->is_string() || t->str() != type) return;
    }
    out.emplace_back(std::string(graph_.node_id(edge.src)), std::string(graph_.node_id(edge.dst)),
                     graph_.attrs_to_json(edge.attrs));
  });
  return out;
}

std::optional<NodeIndex> LocalGraphStorage::first_node_with(std::string_view label, KeyId key,
                                                            std::string_view text) const {
  PropIndex* idx = prop_index(label, key);
  // graph_.remove_node does not touch these indexes, so each hit is rechecked for being alive,
  // labelled and still holding the text.
  auto valid = [&](NodeIndex n) {
    if (!graph_.alive(n) || !graph_.has_label(n, label)) return false;
    const PropValue* v = graph_.node_attrs(n).find(key);
    return v && v->is_string() && v->str() == text;
  };
  // The lowest slot is tried first, then the others in ascending order, so the lowest valid slot
  // wins.
  if (auto it = idx->first.find(text); it != idx->first.end() && valid(it->second)) return it->second;
  if (auto it = idx->more.find(text); it != idx->more.end())
    for (NodeIndex n : it->second)
      if (valid(n)) return n;
  return std::nullopt;
}

// ---------------------------------------------------------------- write indexes

LocalGraphStorage::PropIndex* LocalGraphStorage::prop_index(std::string_view label, KeyId key) const {
  // Indexes are made on first request per label and key with a full slot scan, then kept current
  // by reindex; the list is searched linearly.
  for (auto& idx : prop_indexes_)
    if (idx->key == key && idx->label == label) return idx.get();
  auto idx = std::make_unique<PropIndex>();
  idx->label = std::string(label);
  idx->key = key;
  for (NodeIndex n = 0; n < graph_.node_slots(); ++n)
    if (auto text = indexed_text(*idx, n)) index_add(*idx, *text, n);
  prop_indexes_.push_back(std::move(idx));
  return prop_indexes_.back().get();
}

std::optional<std::string_view> LocalGraphStorage::indexed_text(const PropIndex& idx, NodeIndex n) const {
  if (!graph_.alive(n)) return std::nullopt;
  const PropValue* v = graph_.node_attrs(n).find(idx.key);
  if (!v || !v->is_string() || !graph_.has_label(n, idx.label)) return std::nullopt;
  return v->str();
}

// first maps a text to its lowest slot and more holds the other slots in ascending order. Adding 7
// then 3 for one text leaves first at 3 and more as [7]. Adding the slot already in first does
// nothing.
void LocalGraphStorage::index_add(PropIndex& idx, std::string_view text, NodeIndex n) {
  auto [it, fresh] = idx.first.emplace(text, n);
  if (fresh || it->second == n) return;
  std::vector<NodeIndex>& more = idx.more[text];
  NodeIndex later = n;
  if (n < it->second) std::swap(later, it->second);  // the lowest slot is the first
  more.insert(std::lower_bound(more.begin(), more.end(), later), later);
}

// When the first slot goes, the smallest of more takes its place: first 3 with more [7, 9],
// removing 3, gives first 7 and more [9]. An emptied more entry is erased.
void LocalGraphStorage::index_remove(PropIndex& idx, std::string_view text, NodeIndex n) {
  auto it = idx.first.find(text);
  if (it == idx.first.end()) return;
  auto more = idx.more.find(text);
  if (it->second == n) {
    if (more == idx.more.end()) {
      idx.first.erase(it);
      return;
    }
    it->second = more->second.front();
    more->second.erase(more->second.begin());
  } else if (more != idx.more.end()) {
    auto at = std::lower_bound(more->second.begin(), more->second.end(), n);
    if (at != more->second.end() && *at == n) more->second.erase(at);
  }
  if (more != idx.more.end() && more->second.empty()) idx.more.erase(more);
}

// One entry per existing index in prop_indexes_ order; reindex pairs them by position.
LocalGraphStorage::IndexedTexts LocalGraphStorage::indexed_texts(NodeIndex n) const {
  IndexedTexts texts;
  texts.reserve(prop_indexes_.size());
  for (const auto& idx : prop_indexes_) texts.push_back(indexed_text(*idx, n));
  return texts;
}

void LocalGraphStorage::reindex(NodeIndex n, const IndexedTexts& before) {
  for (size_t k = 0; k < prop_indexes_.size(); ++k) {
    PropIndex& idx = *prop_indexes_[k];
    std::optional<std::string_view> now = indexed_text(idx, n);
    // An index added after `before` was captured has no saved entry and is treated as having had
    // no text.
    std::optional<std::string_view> was = k < before.size() ? before[k] : std::nullopt;
    if (now == was) continue;
    if (was) index_remove(idx, *was, n);
    if (now) index_add(idx, *now, n);
  }
}

// Built once on first call: every PLAYED_AGAINST edge keyed by source and destination; with two
// edges for one pair, emplace keeps the first walked. A NO_INDEX tag means no edge of that type
// exists.
std::optional<EdgeIndex> LocalGraphStorage::played_against(NodeIndex home, NodeIndex away) {
  if (!played_against_built_) {
    played_against_built_ = true;
    const uint32_t tag = graph_.type_tag("PLAYED_AGAINST");
    if (tag != NO_INDEX)
      graph_.for_each_edge([&](EdgeIndex e) {
        const auto& edge = graph_.edge(e);
        if (edge.type_tag == tag) played_against_.emplace(uint64_t(edge.src) << 32 | edge.dst, e);
      });
  }
  // Relations leave the graph only with one of their nodes.
  if (!graph_.alive(home) || !graph_.alive(away)) return std::nullopt;
  auto it = played_against_.find(uint64_t(home) << 32 | away);
  if (it == played_against_.end()) return std::nullopt;
  return it->second;
}

// Clears the lazily built indexes; the next lookups rebuild them from the graph.
void LocalGraphStorage::drop_write_indexes() {
  prop_indexes_.clear();
  played_against_.clear();
  played_against_built_ = false;
}

// ---------------------------------------------------------------- writers

ojson LocalGraphStorage::save_league(const ojson& league) {
  // A league that is not an object, or has no code, merges on a null code.
  ojson code = league.is_object() ? league.value("code", ojson()) : ojson();
  std::string id = merge_node_id("League", "code", code, league);
  return ojson{{"node_id", id}, {"label", "League"}};
}

// The merge key falls back from uid to name to a hash of the whole team object, and is always
// looked up in the "uid" property. mark_dirty follows because team lookups read caches built from
// the graph.
ojson LocalGraphStorage::save_team(const ojson& team) {
  ojson key;
  if (team.is_object() && team.contains("uid"))
    key = team["uid"];
  else if (team.is_object() && team.contains("name"))
    key = team["name"];
  else
    key = hash_text(team);
  std::string id = merge_node_id("Team", "uid", key, team);
  mark_dirty();
  return ojson{{"node_id", id}, {"label", "Team"}};
}

ojson LocalGraphStorage::save_match(const ojson& match) {
  ojson match_id = match.is_object() ? match.value("match_id", ojson()) : ojson();
  // Rejects a missing or empty match_id before anything is written.
  if (json_is_empty_value(match_id)) throw std::runtime_error("缺少 match_id");
  const NodeIndex match_node = merge_node("Match", "match_id", match_id, match);
  const std::string match_node_id(graph_.node_id(match_node));
  mark_dirty();

  ojson home_uid = match.value("home_uid", ojson());
  ojson away_uid = match.value("away_uid", ojson());
  std::optional<NodeIndex> home, away;
  for (auto [uid, side, relation] :
       {std::tuple{&home_uid, &home, "HOME_TEAM"}, std::tuple{&away_uid, &away, "AWAY_TEAM"}}) {
    // A side without a UID gets no team node and no relations, and then no PLAYED_AGAINST count
    // either.
    if (json_is_empty_value(*uid)) continue;
    *side = merge_node("Team", "uid", *uid, ojson{{"uid", *uid}});
    const std::string team_node_id(graph_.node_id(**side));
    add_relation(match_node_id, team_node_id, relation);
    add_relation(team_node_id, match_node_id, "PREVIOUS_MATCH");
  }
  // One PLAYED_AGAINST relation per ordered home and away pair counts their saved matches in
  // "total".
  if (home && away) {
    if (auto found = played_against(*home, *away)) {
      AttrMap& attrs = graph_.edge(*found).attrs;
      const PropValue* total = attrs.find(k_.total);
      PropValue next;
      next.kind = PropKind::Int;
      next.i = 1;
      // The count keeps a numeric kind: Int 4 becomes Int 5, UInt 4 becomes Int 5, Double 4.0
      // becomes 5.0; an absent or non-numeric total restarts at 1.
      if (total && total->kind == PropKind::Int)
        next.i = total->i + 1;
      else if (total && total->kind == PropKind::UInt)
        next.i = static_cast<int64_t>(total->u) + 1;
      else if (total && total->kind == PropKind::Double)
        next.kind = PropKind::Double, next.d = total->d + 1;
      graph_.set_attr(attrs, k_.total, next);
    } else {
      add_relation(std::string(graph_.node_id(*home)), std::string(graph_.node_id(*away)), "PLAYED_AGAINST",
                   ojson{{"total", 1}});
    }
  }
  ojson league_code = match.value("league_code", ojson());
  if (!json_is_empty_value(league_code)) {
    // Carries its code like a team node carries its UID, so the next save finds it again.
    NodeIndex league = merge_node("League", "code", league_code, ojson{{"code", league_code}});
    add_relation(match_node_id, std::string(graph_.node_id(league)), "BELONGS_TO");
  }
  logger()->debug("✓ 比赛已保存: {}", json_text(match_id));
  return ojson{{"match_id", match_id}, {"label", "Match"}};
}

ojson LocalGraphStorage::save_odds(const ojson& match_id, const ojson& odds) {
  // play_type defaults to "had"; existing odds nodes of the same play type linked from this match
  // are removed and one new node replaces them. Throws when the match is not stored.
  ojson play_type = odds.is_object() ? odds.value("play_type", ojson("had")) : ojson("had");
  std::optional<NodeIndex> match = first_node_equal("Match", "match_id", match_id);
  if (!match) throw std::runtime_error("比赛不存在: " + json_text(match_id));
  std::vector<NodeIndex> old;
  graph_.for_each_out_edge(*match, [&](EdgeIndex e) {
    const auto& edge = graph_.edge(e);
    if (graph_.edge_type(e) == "HAS_ODDS" &&
        prop_equals(graph_, graph_.node_attrs(edge.dst).find(k_.play_type), play_type))
      old.push_back(edge.dst);
  });
  // Removal happens after the relation walk so the walk does not see nodes removed under it.
  for (NodeIndex n : old) graph_.remove_node(n);
  if (!old.empty()) modified_ = true;
  ojson props = odds.is_object() ? odds : ojson::object();
  props["match_id"] = match_id;
  std::string id = make_node_id({"Odds"}, props);
  add_relation(std::string(graph_.node_id(*match)), id, "HAS_ODDS");
  return ojson{{"node_id", id}, {"label", "Odds"}};
}

ojson LocalGraphStorage::save_analysis(const ojson& match_id, ojson& analysis) {
  // The caller's object is changed too, since it is taken by reference: a non-object becomes an
  // empty object and a missing timestamp is filled in.
  if (!analysis.is_object()) analysis = ojson::object();
  if (!analysis.contains("timestamp")) analysis["timestamp"] = iso_now_micro();
  ojson props = analysis;
  props["match_id"] = match_id;
  std::string id = make_node_id({"Analysis"}, props);
  // The analysis node is created even when no match has the id; only the relation is left out.
  if (auto match = first_node_equal("Match", "match_id", match_id))
    add_relation(std::string(graph_.node_id(*match)), id, "HAS_ANALYSIS");
  return ojson{{"node_id", id}, {"label", "Analysis"}};
}

int LocalGraphStorage::save_matches_batch(const std::vector<ojson>& matches) {
  // Counts successful saves; a failing match is logged and skipped while those before it stay
  // saved.
  int saved = 0;
  for (const ojson& m : matches) {
    try {
      save_match(m);
      ++saved;
    } catch (const std::exception& e) {
      logger()->warn("保存失败: {}", e.what());
    }
  }
  return saved;
}

// ---------------------------------------------------------------- queries

namespace {
// d[key] = value, without building a key text when it is already there.
void put(ojson::object_t& entries, std::string_view key, ojson value) {
  // Linear scan of the ordered entries, replacing in place so the key keeps its position.
  for (auto& [k, v] : entries)
    if (k == key) {
      v = std::move(value);
      return;
    }
  entries.emplace_back(std::string(key), std::move(value));
}
}  // namespace

// The match's attributes without labels, then node_id, then for each HOME_TEAM or AWAY_TEAM
// relation the team node's attributes, name and uid, replacing match fields of the same name; a
// team without name or uid gives "".
GraphMatch LocalGraphStorage::match_dict(NodeIndex n) const {
  GraphMatch d = graph_.attrs_to_json(graph_.node_attrs(n), MultiDigraph::KEY_LABELS, 7);
  auto& entries = d.get_ref<ojson::object_t&>();
  put(entries, "node_id", std::string(graph_.node_id(n)));
  graph_.for_each_out_edge(n, [&](EdgeIndex e) {
    std::string_view type = graph_.edge_type(e);
    bool home = type == "HOME_TEAM";
    if (!home && type != "AWAY_TEAM") return;
    const AttrMap& attrs = graph_.node_attrs(graph_.edge(e).dst);
    const PropValue* name = attrs.find(k_.name);
    const PropValue* uid = attrs.find(k_.uid);
    put(entries, home ? "home_team" : "away_team", graph_.attrs_to_json(attrs));
    put(entries, home ? "home_team_name" : "away_team_name", name ? graph_.to_json(*name) : ojson(""));
    put(entries, home ? "home_uid" : "away_uid", uid ? graph_.to_json(*uid) : ojson(""));
  });
  return d;
}

std::vector<PastMatch> LocalGraphStorage::scored_matches_in(const std::string& competition) const {
  std::vector<PastMatch> out;
  // Scans every node; competition must match exactly, with league_name used only when
  // competition_name is absent or not a string, and the score must be complete.
  for (NodeIndex n = 0; n < graph_.node_slots(); ++n) {
    if (!graph_.alive(n) || !graph_.has_label(n, "Match")) continue;
    PastMatch m = past_match(n);
    if (m.league == competition && m.scored()) out.push_back(std::move(m));
  }
  return out;
}

PastMatch LocalGraphStorage::past_match(NodeIndex n) const {
  // The same readings as past_match_of(match_dict(n)), straight from the graph.
  auto text = [&](const PropValue* v) -> std::string {
    if (!v || v->is_null()) return "";
    if (v->is_string()) return std::string(v->str());
    return dump_json(graph_.to_json(*v), -1);
  };
  auto str = [](const PropValue* v) { return v && v->is_string() ? std::string(v->str()) : std::string(); };
  auto value = [&](const PropValue* v) { return v ? graph_.to_json(*v) : ojson(); };
  const AttrMap& attrs = graph_.node_attrs(n);
  PastMatch h;
  h.date = str(attrs.find(k_.date));
  h.home_team_name = text(attrs.find(k_.home_team_name));
  h.away_team_name = text(attrs.find(k_.away_team_name));
  h.league = str(attrs.find(k_.competition_name));
  // competition_name wins; league_name is read only when competition_name is missing or not text.
  if (h.league.empty()) h.league = str(attrs.find(k_.league_name));
  read_stored_goals(value(attrs.find(k_.home_score)), h.home_goals, h.score_fault);
  read_stored_goals(value(attrs.find(k_.away_score)), h.away_goals, h.score_fault);
  // Names from team relations replace the match's own name fields; a linked team with no name
  // gives "".
  graph_.for_each_out_edge(n, [&](EdgeIndex e) {
    std::string_view type = graph_.edge_type(e);
    bool home = type == "HOME_TEAM";
    if (!home && type != "AWAY_TEAM") return;
    (home ? h.home_team_name : h.away_team_name) = text(graph_.node_attrs(graph_.edge(e).dst).find(k_.name));
  });
  return h;
}

GraphMatch LocalGraphStorage::match_record(const std::string& node_id) const {
  auto n = graph_.find_node(node_id);
  // An unknown node id gives an empty GraphMatch.
  if (!n) return GraphMatch();
  return match_dict(*n);
}

namespace {
void sort_newest_first(std::vector<GraphMatch>& matches) {
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(matches.size());
  for (size_t k = 0; k < matches.size(); ++k) keys.emplace_back(json_text(matches[k].value("date", ojson())), k);
  // Descending by date text and stable, so equal dates keep their incoming order; ISO-style dates
  // compare by text in time order and empty dates end up last.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<GraphMatch> sorted;
  sorted.reserve(matches.size());
  for (auto& [date, k] : keys) sorted.push_back(std::move(matches[k]));
  matches = std::move(sorted);
}
}  // namespace

std::optional<GraphMatch> LocalGraphStorage::find_match(const std::string& match_id) const {
  auto n = first_node_with("Match", k_.match_id, match_id);
  if (!n) return std::nullopt;
  GraphMatch d = match_dict(*n);
  // Adds the league from BELONGS_TO relations; with several, the last one walked wins.
  graph_.for_each_out_edge(*n, [&](EdgeIndex e) {
    if (graph_.edge_type(e) != "BELONGS_TO") return;
    const AttrMap& attrs = graph_.node_attrs(graph_.edge(e).dst);
    d["league"] = graph_.attrs_to_json(attrs);
    const PropValue* name = attrs.find(k_.name);
    const PropValue* code = attrs.find(k_.code);
    d["league_name"] = name ? graph_.to_json(*name) : ojson("");
    d["league_code"] = code ? graph_.to_json(*code) : ojson("");
  });
  return d;
}

std::vector<GraphMatch> LocalGraphStorage::find_matches_by_date(const std::string& date_str,
                                                                const std::string& play_type) const {
  std::vector<std::pair<std::string, NodeIndex>> found;
  for (NodeIndex n = 0; n < graph_.node_slots(); ++n) {
    if (!graph_.alive(n)) continue;
    const AttrMap& attrs = graph_.node_attrs(n);
    const PropValue* date = attrs.find(k_.date);
    if (!date || !date->is_string() || date->str() != date_str || !graph_.has_label(n, "Match")) continue;
    if (!play_type.empty()) {
      const PropValue* pt = attrs.find(k_.play_type);
      if (!pt || !pt->is_string() || pt->str() != play_type) continue;
    }
    // Sorted by match_num as text, so "10" comes before "9"; the stable sort keeps slot order for
    // equal numbers.
    found.emplace_back(text_of(graph_, attrs.find(k_.match_num)), n);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<GraphMatch> out;
  for (auto& [num, n] : found) out.push_back(match_dict(n));
  return out;
}

std::vector<NodeIndex> LocalGraphStorage::team_match_nodes(const std::string& team_uid, size_t limit,
                                                           const uint32_t** days) const {
  std::vector<NodeIndex> ids;
  if (days) *days = nullptr;
  // The index is only read while no write has happened since it was built, so
  // every node it lists is alive.
  auto take = [&](const auto& entry) {
    const std::vector<NodeIndex>& list = entry.second;
    // The first `limit` entries in index order; the days array runs parallel to the full list, so
    // days[i] belongs to ids[i].
    ids.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(limit, list.size())));
    // days is set only on this path; the graph walks below leave it null.
    if (days) *days = team_match_days_.at(entry.first).data();
  };
  auto walk = [&](NodeIndex team) {
    graph_.for_each_out_edge(team, [&](EdgeIndex e) {
      if (ids.size() < limit && graph_.edge_type(e) == "PREVIOUS_MATCH") ids.push_back(graph_.edge(e).dst);
    });
  };
  if (cache_dirty_) {
    // Writes since the last index build: read the graph itself.
    for (NodeIndex n = 0; n < graph_.node_slots() && ids.size() < limit; ++n) {
      if (!graph_.alive(n)) continue;
      const PropValue* uid = graph_.node_attrs(n).find(k_.uid);
      if (uid && uid->is_string() && uid->str() == team_uid && graph_.has_label(n, "Team")) walk(n);
    }
    return ids;
  }
  if (auto it = team_to_matches_idx_.find(team_uid); it != team_to_matches_idx_.end()) {
    take(*it);
    return ids;
  }
  auto team = first_node_with("Team", k_.uid, team_uid);
  if (!team) return ids;
  // A team not indexed under its UID may be indexed under its node id with this prefix; an empty
  // entry falls back to the relation walk.
  auto it = team_to_matches_idx_.find(NODE_KEY_PREFIX + std::string(graph_.node_id(*team)));
  if (it != team_to_matches_idx_.end() && !it->second.empty())
    take(*it);
  else
    walk(*team);
  return ids;
}

std::vector<GraphMatch> LocalGraphStorage::find_matches_by_team(const std::string& team_uid, int limit) const {
  std::vector<GraphMatch> out;
  // The limit is applied before sorting, so the result is the first `limit` in index or relation
  // order, shown newest first.
  for (NodeIndex m : team_match_nodes(team_uid, static_cast<size_t>(std::max(limit, 0)))) out.push_back(match_dict(m));
  sort_newest_first(out);
  return out;
}

std::vector<GraphMatch> LocalGraphStorage::find_matches_between_teams(const std::string& home_uid,
                                                                      const std::string& away_uid, int limit) const {
  auto home = first_node_with("Team", k_.uid, home_uid);
  auto away = first_node_with("Team", k_.uid, away_uid);
  if (!home || !away) return {};
  std::set<NodeIndex> away_matches;
  // The away team's matches go into a set; `seen` drops repeated PREVIOUS_MATCH relations from the
  // home side.
  graph_.for_each_out_edge(*away, [&](EdgeIndex e) {
    if (graph_.edge_type(e) == "PREVIOUS_MATCH") away_matches.insert(graph_.edge(e).dst);
  });
  // When more are shared than `limit`, the first in the home team's relation order stay.
  std::vector<NodeIndex> shared;
  std::set<NodeIndex> seen;
  graph_.for_each_out_edge(*home, [&](EdgeIndex e) {
    NodeIndex m = graph_.edge(e).dst;
    if (graph_.edge_type(e) == "PREVIOUS_MATCH" && away_matches.count(m) && seen.insert(m).second) shared.push_back(m);
  });
  // A negative limit acts as zero.
  if (shared.size() > static_cast<size_t>(std::max(limit, 0))) shared.resize(static_cast<size_t>(std::max(limit, 0)));
  std::vector<GraphMatch> out;
  for (NodeIndex m : shared) out.push_back(match_dict(m));
  sort_newest_first(out);
  return out;
}

std::vector<ojson> LocalGraphStorage::get_odds_for_match(const std::string& match_id) const {
  std::vector<ojson> out;
  auto n = first_node_with("Match", k_.match_id, match_id);
  if (!n) return out;
  graph_.for_each_out_edge(*n, [&](EdgeIndex e) {
    if (graph_.edge_type(e) != "HAS_ODDS") return;
    NodeIndex o = graph_.edge(e).dst;
    // Each odds node's attributes without labels plus its node_id, in relation order; an unknown
    // match gives an empty list.
    ojson rec = graph_.attrs_to_json(graph_.node_attrs(o), MultiDigraph::KEY_LABELS);
    rec["node_id"] = std::string(graph_.node_id(o));
    out.push_back(std::move(rec));
  });
  return out;
}

bool LocalGraphStorage::delete_match(const std::string& match_id) {
  auto n = first_node_with("Match", k_.match_id, match_id);
  if (!n) return false;
  graph_.remove_node(*n);
  // Both flags are set: the search caches are stale and the graph needs saving.
  mark_dirty();
  modified_ = true;
  return true;
}

int LocalGraphStorage::clean_old_matches(const std::string& before_date) {
  int removed = 0;
  for (NodeIndex n = 0; n < graph_.node_slots(); ++n) {
    if (!graph_.alive(n) || !graph_.has_label(n, "Match")) continue;
    // Dates compare as text, so only ISO-style dates order by time; a match whose date text is
    // empty is below any non-empty cut and is removed.
    if (text_of(graph_, graph_.node_attrs(n).find(k_.date)) < before_date) {
      graph_.remove_node(n);
      ++removed;
    }
  }
  if (removed > 0) {
    mark_dirty();
    modified_ = true;
  }
  return removed;
}

ojson LocalGraphStorage::get_stats() const {
  ojson nodes = ojson::object();
  long long total_nodes = 0;
  for (NodeIndex n = 0; n < graph_.node_slots(); ++n) {
    if (!graph_.alive(n)) continue;
    const PropValue* labels = graph_.node_attrs(n).find(MultiDigraph::KEY_LABELS);
    if (!labels || labels->kind != PropKind::Array) continue;
    // Every label is counted on its own, so a node with two labels adds two to total_nodes.
    for (uint32_t k = 0; k < labels->size; ++k) {
      std::string label = text_of(graph_, &labels->arr[k]);
      nodes[label] = nodes.value(label, 0LL) + 1;
      ++total_nodes;
    }
  }
  ojson rels = ojson::object();
  long long total_rels = 0;
  std::string_view last_type;
  ojson* last_slot = nullptr;
  graph_.for_each_edge([&](EdgeIndex e) {
    const PropValue* t = graph_.edge(e).attrs.find(MultiDigraph::KEY_TYPE);
    // Consecutive edges of the same string type reuse the last counter and skip the map lookup; an
    // absent type is counted under "UNKNOWN".
    if (t && t->is_string() && last_slot && t->str() == last_type) {
      *last_slot = last_slot->get<long long>() + 1;
    } else {
      std::string type = present(t) ? text_of(graph_, t) : "UNKNOWN";
      ojson& slot = rels[type];
      slot = slot.is_null() ? 1LL : slot.get<long long>() + 1;
      last_type = t && t->is_string() ? t->str() : std::string_view();
      last_slot = t && t->is_string() ? &slot : nullptr;
    }
    ++total_rels;
  });
  ojson stats = ojson::object();
  stats["nodes"] = std::move(nodes);
  stats["total_nodes"] = total_nodes;
  stats["relationships"] = std::move(rels);
  stats["total_relationships"] = total_rels;
  return stats;
}

}  // namespace corvane
