#include "graph/local_graph_storage.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "base/json_values.h"
#include "base/local_time.h"
#include "base/logging.h"
#include "base/numbers.h"
#include "base/outside_text.h"
#include "base/paths.h"
#include "base/text.h"
#include "graph/graph_file.h"
#include "names/team_name_normalizer.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

const char* LOGGER = "LocalGraphStorage";
// Prefix of team → matches keys for team nodes without a UID; no UID starts with it.
const char* NODE_KEY_PREFIX = "\x01node:";

std::shared_ptr<spdlog::logger> logger() { return get_logger(LOGGER); }

// Python-like text of a value: absent and null read as "".
std::string text_of(const MultiDigraph& g, const PropValue* v) {
  if (v == nullptr) return "";
  switch (v->kind) {
    case PropKind::Null: return "";
    case PropKind::String: return std::string(v->str());
    case PropKind::Bool: return v->b ? "True" : "False";
    case PropKind::Int: return std::to_string(v->i);
    case PropKind::UInt: return std::to_string(v->u);
    case PropKind::Double: return format_shortest(v->d);
    default: return dump_json(g.to_json(*v), -1);
  }
}

bool present(const PropValue* v) { return v != nullptr && !v->is_null(); }

// Equality of a stored value with a JSON value (numbers compare by value).
bool prop_equals(const MultiDigraph& g, const PropValue* v, const ojson& j) {
  if (v == nullptr || v->is_null()) return j.is_null();
  switch (v->kind) {
    case PropKind::String:
      return j.is_string() && v->str() == j.get_ref<const std::string&>();
    case PropKind::Bool:
      return j.is_boolean() && j.get<bool>() == v->b;
    case PropKind::Int:
    case PropKind::UInt:
    case PropKind::Double:
      return j.is_number() && g.to_json(*v) == j;
    default:
      return g.to_json(*v) == j;
  }
}

std::string iso_now_micro() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  if (micros < 0) micros += 1000000;
  std::string s = format_local(t, "%Y-%m-%dT%H:%M:%S");
  if (micros != 0) s += fmt::format(".{:06d}", micros);
  return s;
}

bool is_decimal_id(std::string_view id) {
  if (id.empty() || id.size() > 18) return false;
  if (id.size() > 1 && id[0] == '0') return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string hash_text(const ojson& record) {
  return std::to_string(std::hash<std::string>{}(record.dump()));
}

}  // namespace

// ---------------------------------------------------------------- records

ojson to_json(const DataQuality& q) {
  ojson j = json_object(5);
  j["tier"] = q.tier;
  j["match_count"] = q.match_count;
  j["rating"] = q.rating;
  j["warning"] = q.warning;
  j["icon"] = q.icon;
  return j;
}

DataQuality data_quality_from_json(const ojson& j) {
  DataQuality q;
  q.tier = json_str(j, "tier");
  q.match_count = json_int_or(j, "match_count");
  q.rating = json_str(j, "rating");
  q.warning = json_str(j, "warning");
  q.icon = json_str(j, "icon");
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

DataQuality _make_quality(int match_count) {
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

// ---------------------------------------------------------------- files

fs::path _resolve_base_dir() { return fs::absolute(root_dir()); }

fs::path _resolve_data_file() { return _resolve_base_dir() / "graph_db_data.json"; }

void _init_data_file_from_bundle(const fs::path& data_file) {
  std::error_code ec;
  if (fs::exists(data_file, ec)) return;
  if (!has_resource_dir()) return;
  fs::path bundled = resource_dir() / "graph_db" / "graph_db_data.json";
  if (!fs::exists(bundled, ec)) return;
  try {
    fs::create_directories(data_file.parent_path());
    fs::copy_file(bundled, data_file, fs::copy_options::overwrite_existing);
    fs::last_write_time(data_file, fs::last_write_time(bundled));
    fs::permissions(data_file, fs::status(bundled).permissions());
    logger()->info("已从打包数据初始化图库: {}", data_file.string());
  } catch (const std::exception& e) {
    logger()->warn("复制内置图库数据失败: {}", e.what());
  }
}

// ---------------------------------------------------------------- lifecycle

LocalGraphStorage::LocalGraphStorage(ojson config) : LocalGraphStorage(std::move(config), _resolve_data_file()) {}

LocalGraphStorage::LocalGraphStorage(ojson config, fs::path data_file)
    : _config(config.is_object() ? std::move(config) : ojson::object()), _data_file(std::move(data_file)) {
  _k.uid = _graph.intern_key("uid");
  _k.name = _graph.intern_key("name");
  _k.name_zh = _graph.intern_key("name_zh");
  _k.match_id = _graph.intern_key("match_id");
  _k.date = _graph.intern_key("date");
  _k.home_score = _graph.intern_key("home_score");
  _k.play_type = _graph.intern_key("play_type");
  _k.match_num = _graph.intern_key("match_num");
  _k.code = _graph.intern_key("code");
  _k.timestamp = _graph.intern_key("timestamp");
  _k.total = _graph.intern_key("total");
  _k.away_score = _graph.intern_key("away_score");
  _k.home_team_name = _graph.intern_key("home_team_name");
  _k.away_team_name = _graph.intern_key("away_team_name");
  _k.competition_name = _graph.intern_key("competition_name");
  _k.league_name = _graph.intern_key("league_name");
}

bool LocalGraphStorage::connect() {
  _connected = true;
  _load();
  _build_indexes();
  logger()->info("✓ 本地图数据库已就绪 ({})", _graph.name());
  return true;
}

void LocalGraphStorage::close() {
  if (_load_failed) {
    // Saving now would replace the file with the part that loaded.
    logger()->warn("数据文件未能完整加载，为保护原文件不保存: {}", _data_file.string());
    _connected = false;
    return;
  }
  _save();
  _connected = false;
  logger()->info("本地图数据库已保存并关闭");
}

void LocalGraphStorage::_load() {
  _load_failed = false;
  _init_data_file_from_bundle(_data_file);
  std::error_code ec;
  if (!fs::exists(_data_file, ec)) return;
  GraphFileLoad r = load_graph_file(_data_file, _graph);
  if (r.parsed) _next_node_id = r.next_id.value_or(0);
  if (!r.error.empty()) {
    _load_failed = true;
    logger()->warn("加载数据文件失败: {}", r.error);
  } else {
    logger()->info("  加载 {} 节点, {} 边", r.node_entries, r.edge_entries);
  }
  // New ids must never collide with ids already in the file.
  int64_t max_id = -1;
  for (NodeIndex n = 0; n < _graph.node_slots(); ++n) {
    if (!_graph.alive(n)) continue;
    std::string_view id = _graph.node_id(n);
    if (!is_decimal_id(id)) continue;
    int64_t v = 0;
    for (char c : id) v = v * 10 + (c - '0');
    max_id = std::max(max_id, v);
  }
  if (_next_node_id <= max_id) {
    logger()->warn("next_id {} 不大于已有节点编号 {}，已改为 {}", _next_node_id, max_id, max_id + 1);
    _next_node_id = max_id + 1;
  }
}

void LocalGraphStorage::_save() {
  write_text_atomic(_data_file, graph_file_text(_graph, _next_node_id, iso_now_micro()));
}

std::string LocalGraphStorage::to_string() const {
  std::string labels;
  long long total = 0;
  if (_connected) {
    ojson stats = get_stats();
    total = stats["total_nodes"].get<long long>();
    for (auto it = stats["nodes"].begin(); it != stats["nodes"].end(); ++it) {
      if (it.value().get<long long>() <= 0) continue;
      if (!labels.empty()) labels += ", ";
      labels += it.key() + "=" + std::to_string(it.value().get<long long>());
    }
  }
  return fmt::format("<LocalGraphStorage {} 节点={} {}>", _graph.name(), total, labels);
}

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
                 _team_uid_cache.size(), _team_name_idx.size(), _team_zhname_idx.size(),
                 _team_to_matches_idx.size());
}

// ---------------------------------------------------------------- primitives

std::string LocalGraphStorage::_make_node(const std::vector<std::string>& labels, const ojson& props) {
  std::string id = std::to_string(_next_node_id++);
  while (_graph.find_node(id)) id = std::to_string(_next_node_id++);
  NodeIndex n = _graph.add_node(id);
  _graph.update_node(n, props);
  PropValue* items = _graph.alloc_values(labels.size());
  for (size_t k = 0; k < labels.size(); ++k) items[k] = _graph.make_shared_string(labels[k]);
  PropValue arr;
  arr.kind = PropKind::Array;
  arr.size = static_cast<uint32_t>(labels.size());
  arr.arr = items;
  _graph.set_node_attr(n, MultiDigraph::KEY_LABELS, arr);
  return id;
}

std::vector<std::pair<std::string, ojson>> LocalGraphStorage::_find_nodes(const std::string& label,
                                                                          const ojson& props_match) const {
  std::vector<std::pair<KeyId, const ojson*>> wanted;
  if (props_match.is_object()) {
    for (auto it = props_match.begin(); it != props_match.end(); ++it) {
      auto key = _graph.find_key(it.key());
      wanted.emplace_back(key ? *key : NO_INDEX, &it.value());
    }
  }
  std::vector<std::pair<std::string, ojson>> out;
  for (NodeIndex n = 0; n < _graph.node_slots(); ++n) {
    if (!_graph.alive(n) || !_graph.has_label(n, label)) continue;
    const AttrMap& attrs = _graph.node_attrs(n);
    bool ok = std::all_of(wanted.begin(), wanted.end(), [&](const auto& w) {
      return prop_equals(_graph, w.first == NO_INDEX ? nullptr : attrs.find(w.first), *w.second);
    });
    if (ok) out.emplace_back(std::string(_graph.node_id(n)), _graph.attrs_to_json(attrs));
  }
  return out;
}

std::string LocalGraphStorage::_merge_node(const std::string& label, const std::string& match_key,
                                           const ojson& match_value, const ojson& props) {
  auto key = _graph.find_key(match_key);
  for (NodeIndex n = 0; n < _graph.node_slots(); ++n) {
    if (!_graph.alive(n) || !_graph.has_label(n, label)) continue;
    if (!prop_equals(_graph, key ? _graph.node_attrs(n).find(*key) : nullptr, match_value)) continue;
    _graph.update_node(n, props);
    return std::string(_graph.node_id(n));
  }
  return _make_node({label}, props);
}

void LocalGraphStorage::_add_relation(const std::string& from_id, const std::string& to_id, const std::string& type,
                                      const ojson& props) {
  NodeIndex u = _graph.add_node(from_id);
  NodeIndex v = _graph.add_node(to_id);
  AttrMap attrs;
  _graph.set_attr(attrs, MultiDigraph::KEY_TYPE, _graph.make_shared_string(type));
  if (props.is_object())
    for (auto it = props.begin(); it != props.end(); ++it)
      _graph.set_attr(attrs, _graph.intern_key(it.key()), _graph.from_json(it.value()));
  _graph.add_edge(u, v, attrs);
}

std::vector<std::tuple<std::string, std::string, ojson>> LocalGraphStorage::_find_relations(
    const std::string& from_id, const std::string& to_id, const std::string& type) const {
  std::vector<std::tuple<std::string, std::string, ojson>> out;
  _graph.for_each_edge([&](EdgeIndex e) {
    const auto& edge = _graph.edge(e);
    if (!from_id.empty() && _graph.node_id(edge.src) != from_id) return;
    if (!to_id.empty() && _graph.node_id(edge.dst) != to_id) return;
    if (!type.empty()) {
      const PropValue* t = edge.attrs.find(MultiDigraph::KEY_TYPE);
      if (!t || !t->is_string() || t->str() != type) return;
    }
    out.emplace_back(std::string(_graph.node_id(edge.src)), std::string(_graph.node_id(edge.dst)),
                     _graph.attrs_to_json(edge.attrs));
  });
  return out;
}

std::optional<NodeIndex> LocalGraphStorage::first_node_with(std::string_view label, KeyId key,
                                                            std::string_view text) const {
  for (NodeIndex n = 0; n < _graph.node_slots(); ++n) {
    if (!_graph.alive(n)) continue;
    const PropValue* v = _graph.node_attrs(n).find(key);
    if (v && v->is_string() && v->str() == text && _graph.has_label(n, label)) return n;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- writers

ojson LocalGraphStorage::save_league(const ojson& league) {
  ojson code = league.is_object() ? league.value("code", ojson()) : ojson();
  std::string id = _merge_node("League", "code", code, league);
  return ojson{{"node_id", id}, {"label", "League"}};
}

ojson LocalGraphStorage::save_team(const ojson& team) {
  ojson key;
  if (team.is_object() && team.contains("uid"))
    key = team["uid"];
  else if (team.is_object() && team.contains("name"))
    key = team["name"];
  else
    key = hash_text(team);
  std::string id = _merge_node("Team", "uid", key, team);
  mark_dirty();
  return ojson{{"node_id", id}, {"label", "Team"}};
}

ojson LocalGraphStorage::save_match(const ojson& match) {
  ojson match_id = match.is_object() ? match.value("match_id", ojson()) : ojson();
  if (json_is_empty_value(match_id)) throw std::runtime_error("缺少 match_id");
  std::string match_node = _merge_node("Match", "match_id", match_id, match);
  mark_dirty();

  ojson home_uid = match.value("home_uid", ojson());
  ojson away_uid = match.value("away_uid", ojson());
  std::string home_node, away_node;
  if (!json_is_empty_value(home_uid)) {
    home_node = _merge_node("Team", "uid", home_uid, ojson{{"uid", home_uid}});
    _add_relation(match_node, home_node, "HOME_TEAM");
    _add_relation(home_node, match_node, "PREVIOUS_MATCH");
  }
  if (!json_is_empty_value(away_uid)) {
    away_node = _merge_node("Team", "uid", away_uid, ojson{{"uid", away_uid}});
    _add_relation(match_node, away_node, "AWAY_TEAM");
    _add_relation(away_node, match_node, "PREVIOUS_MATCH");
  }
  if (!home_node.empty() && !away_node.empty()) {
    NodeIndex h = *_graph.find_node(home_node);
    NodeIndex a = *_graph.find_node(away_node);
    std::optional<EdgeIndex> found;
    _graph.for_each_out_edge(h, [&](EdgeIndex e) {
      if (!found && _graph.edge(e).dst == a && _graph.edge_type(e) == "PLAYED_AGAINST") found = e;
    });
    if (found) {
      AttrMap& attrs = _graph.edge(*found).attrs;
      const PropValue* total = attrs.find(_k.total);
      PropValue next;
      next.kind = PropKind::Int;
      next.i = 1;
      if (total && total->kind == PropKind::Int) next.i = total->i + 1;
      else if (total && total->kind == PropKind::UInt) next.i = static_cast<int64_t>(total->u) + 1;
      else if (total && total->kind == PropKind::Double) next.kind = PropKind::Double, next.d = total->d + 1;
      _graph.set_attr(attrs, _k.total, next);
    } else {
      _add_relation(home_node, away_node, "PLAYED_AGAINST", ojson{{"total", 1}});
    }
  }
  ojson league_code = match.value("league_code", ojson());
  if (!json_is_empty_value(league_code)) {
    // Carries its code like a team node carries its UID, so the next save finds it again.
    std::string league_node = _merge_node("League", "code", league_code, ojson{{"code", league_code}});
    _add_relation(match_node, league_node, "BELONGS_TO");
  }
  logger()->debug("✓ 比赛已保存: {}", json_text(match_id));
  return ojson{{"match_id", match_id}, {"label", "Match"}};
}

ojson LocalGraphStorage::save_odds(const ojson& match_id, const ojson& odds) {
  ojson play_type = odds.is_object() ? odds.value("play_type", ojson("had")) : ojson("had");
  std::optional<NodeIndex> match;
  for (NodeIndex n = 0; n < _graph.node_slots() && !match; ++n)
    if (_graph.alive(n) && _graph.has_label(n, "Match") &&
        prop_equals(_graph, _graph.node_attrs(n).find(_k.match_id), match_id))
      match = n;
  if (!match) throw std::runtime_error("比赛不存在: " + json_text(match_id));
  std::vector<NodeIndex> old;
  _graph.for_each_out_edge(*match, [&](EdgeIndex e) {
    const auto& edge = _graph.edge(e);
    if (_graph.edge_type(e) == "HAS_ODDS" &&
        prop_equals(_graph, _graph.node_attrs(edge.dst).find(_k.play_type), play_type))
      old.push_back(edge.dst);
  });
  for (NodeIndex n : old) _graph.remove_node(n);
  ojson props = odds.is_object() ? odds : ojson::object();
  props["match_id"] = match_id;
  std::string id = _make_node({"Odds"}, props);
  _add_relation(std::string(_graph.node_id(*match)), id, "HAS_ODDS");
  return ojson{{"node_id", id}, {"label", "Odds"}};
}

ojson LocalGraphStorage::save_analysis(const ojson& match_id, ojson& analysis) {
  if (!analysis.is_object()) analysis = ojson::object();
  if (!analysis.contains("timestamp")) analysis["timestamp"] = iso_now_micro();
  ojson props = analysis;
  props["match_id"] = match_id;
  std::string id = _make_node({"Analysis"}, props);
  for (NodeIndex n = 0; n < _graph.node_slots(); ++n) {
    if (_graph.alive(n) && _graph.has_label(n, "Match") &&
        prop_equals(_graph, _graph.node_attrs(n).find(_k.match_id), match_id)) {
      _add_relation(std::string(_graph.node_id(n)), id, "HAS_ANALYSIS");
      break;
    }
  }
  return ojson{{"node_id", id}, {"label", "Analysis"}};
}

ojson LocalGraphStorage::save_experience(const ojson& experience) {
  ojson key = experience.is_object() && experience.contains("eid") ? experience["eid"]
                                                                    : ojson("exp_" + hash_text(experience));
  std::string id = _merge_node("Experience", "eid", key, experience);
  return ojson{{"node_id", id}, {"label", "Experience"}};
}

int LocalGraphStorage::save_matches_batch(const std::vector<ojson>& matches) {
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
  for (auto& [k, v] : entries)
    if (k == key) {
      v = std::move(value);
      return;
    }
  entries.emplace_back(std::string(key), std::move(value));
}
}  // namespace

GraphMatch LocalGraphStorage::match_dict(NodeIndex n) const {
  GraphMatch d = _graph.attrs_to_json(_graph.node_attrs(n), MultiDigraph::KEY_LABELS, 7);
  auto& entries = d.get_ref<ojson::object_t&>();
  put(entries, "node_id", std::string(_graph.node_id(n)));
  _graph.for_each_out_edge(n, [&](EdgeIndex e) {
    std::string_view type = _graph.edge_type(e);
    bool home = type == "HOME_TEAM";
    if (!home && type != "AWAY_TEAM") return;
    const AttrMap& attrs = _graph.node_attrs(_graph.edge(e).dst);
    const PropValue* name = attrs.find(_k.name);
    const PropValue* uid = attrs.find(_k.uid);
    put(entries, home ? "home_team" : "away_team", _graph.attrs_to_json(attrs));
    put(entries, home ? "home_team_name" : "away_team_name", name ? _graph.to_json(*name) : ojson(""));
    put(entries, home ? "home_uid" : "away_uid", uid ? _graph.to_json(*uid) : ojson(""));
  });
  return d;
}

PastMatch LocalGraphStorage::past_match(NodeIndex n) const {
  // The same readings as past_match_of(match_dict(n)), straight from the graph.
  auto text = [&](const PropValue* v) -> std::string {
    if (!v || v->is_null()) return "";
    if (v->is_string()) return std::string(v->str());
    return dump_json(_graph.to_json(*v), -1);
  };
  auto str = [](const PropValue* v) { return v && v->is_string() ? std::string(v->str()) : std::string(); };
  auto value = [&](const PropValue* v) { return v ? _graph.to_json(*v) : ojson(); };
  const AttrMap& attrs = _graph.node_attrs(n);
  PastMatch h;
  h.date = str(attrs.find(_k.date));
  h.home_team_name = text(attrs.find(_k.home_team_name));
  h.away_team_name = text(attrs.find(_k.away_team_name));
  h.league = str(attrs.find(_k.competition_name));
  if (h.league.empty()) h.league = str(attrs.find(_k.league_name));
  h.home_score = value(attrs.find(_k.home_score));
  h.away_score = value(attrs.find(_k.away_score));
  _graph.for_each_out_edge(n, [&](EdgeIndex e) {
    std::string_view type = _graph.edge_type(e);
    bool home = type == "HOME_TEAM";
    if (!home && type != "AWAY_TEAM") return;
    (home ? h.home_team_name : h.away_team_name) = text(_graph.node_attrs(_graph.edge(e).dst).find(_k.name));
  });
  return h;
}

GraphMatch LocalGraphStorage::_node_to_match_dict(const std::string& node_id) const {
  auto n = _graph.find_node(node_id);
  if (!n) return GraphMatch();
  return match_dict(*n);
}

namespace {
void sort_newest_first(std::vector<GraphMatch>& matches) {
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(matches.size());
  for (size_t k = 0; k < matches.size(); ++k) keys.emplace_back(json_text(matches[k].value("date", ojson())), k);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<GraphMatch> sorted;
  sorted.reserve(matches.size());
  for (auto& [date, k] : keys) sorted.push_back(std::move(matches[k]));
  matches = std::move(sorted);
}
}  // namespace

std::optional<GraphMatch> LocalGraphStorage::find_match(const std::string& match_id) const {
  auto n = first_node_with("Match", _k.match_id, match_id);
  if (!n) return std::nullopt;
  GraphMatch d = match_dict(*n);
  _graph.for_each_out_edge(*n, [&](EdgeIndex e) {
    if (_graph.edge_type(e) != "BELONGS_TO") return;
    const AttrMap& attrs = _graph.node_attrs(_graph.edge(e).dst);
    d["league"] = _graph.attrs_to_json(attrs);
    const PropValue* name = attrs.find(_k.name);
    const PropValue* code = attrs.find(_k.code);
    d["league_name"] = name ? _graph.to_json(*name) : ojson("");
    d["league_code"] = code ? _graph.to_json(*code) : ojson("");
  });
  return d;
}

std::vector<GraphMatch> LocalGraphStorage::find_matches_by_date(const std::string& date_str,
                                                                const std::string& play_type) const {
  std::vector<std::pair<std::string, NodeIndex>> found;
  for (NodeIndex n = 0; n < _graph.node_slots(); ++n) {
    if (!_graph.alive(n)) continue;
    const AttrMap& attrs = _graph.node_attrs(n);
    const PropValue* date = attrs.find(_k.date);
    if (!date || !date->is_string() || date->str() != date_str || !_graph.has_label(n, "Match")) continue;
    if (!play_type.empty()) {
      const PropValue* pt = attrs.find(_k.play_type);
      if (!pt || !pt->is_string() || pt->str() != play_type) continue;
    }
    found.emplace_back(text_of(_graph, attrs.find(_k.match_num)), n);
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
    ids.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(limit, list.size())));
    if (days) *days = _team_match_days.at(entry.first).data();
  };
  auto walk = [&](NodeIndex team) {
    _graph.for_each_out_edge(team, [&](EdgeIndex e) {
      if (ids.size() < limit && _graph.edge_type(e) == "PREVIOUS_MATCH") ids.push_back(_graph.edge(e).dst);
    });
  };
  if (_cache_dirty) {
    // Writes since the last index build: read the graph itself.
    for (NodeIndex n = 0; n < _graph.node_slots() && ids.size() < limit; ++n) {
      if (!_graph.alive(n)) continue;
      const PropValue* uid = _graph.node_attrs(n).find(_k.uid);
      if (uid && uid->is_string() && uid->str() == team_uid && _graph.has_label(n, "Team")) walk(n);
    }
    return ids;
  }
  if (auto it = _team_to_matches_idx.find(team_uid); it != _team_to_matches_idx.end()) {
    take(*it);
    return ids;
  }
  auto team = first_node_with("Team", _k.uid, team_uid);
  if (!team) return ids;
  auto it = _team_to_matches_idx.find(NODE_KEY_PREFIX + std::string(_graph.node_id(*team)));
  if (it != _team_to_matches_idx.end() && !it->second.empty())
    take(*it);
  else
    walk(*team);
  return ids;
}

std::vector<GraphMatch> LocalGraphStorage::find_matches_by_team(const std::string& team_uid, int limit) const {
  std::vector<GraphMatch> out;
  for (NodeIndex m : team_match_nodes(team_uid, static_cast<size_t>(std::max(limit, 0))))
    out.push_back(match_dict(m));
  sort_newest_first(out);
  return out;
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

std::string LocalGraphStorage::name_query_key(const std::string& team_name, int limit) {
  return to_lower_unicode(strip_unicode(team_name)) + "|" + std::to_string(limit);
}

LocalGraphStorage::NameQuery LocalGraphStorage::run_name_query(const std::string& raw_name, int limit) {
  // The substring look-ups below grow with the square of the name: a name past
  // any real one's length is cut first.
  const std::string team_name = cut_utf8(raw_name);
  std::string stripped = strip_unicode(team_name);
  std::string canonical = normalize_team_name(team_name);
  std::vector<std::string> candidates;
  auto add_candidate = [&](const std::string& c) {
    if (std::find(candidates.begin(), candidates.end(), c) == candidates.end()) candidates.push_back(c);
  };
  for (const std::string& v : get_normalizer().get_all_variants(canonical)) add_candidate(v);
  add_candidate(canonical);
  add_candidate(stripped);

  std::set<std::string> uids;
  if (!_cache_dirty && !_team_uid_cache.empty()) {
    for (const std::string& cand : candidates) {
      std::string cs = strip_unicode(cand);
      if (codepoint_count(cs) < 2) continue;
      std::string c = to_lower_unicode(cs);
      for (auto* idx : {&_team_name_idx, &_team_zhname_idx})
        if (auto it = idx->find(c); it != idx->end()) uids.insert(it->second.begin(), it->second.end());
      if (codepoint_count(c) < 4) continue;
      for (auto [idx, keys] : {std::pair{&_team_name_idx, &_en_keys}, std::pair{&_team_zhname_idx, &_zh_keys}}) {
        // Keys that hold c: every hit in the joined key text. memmem, as most
        // Chinese names share their first byte.
        const std::string& text = keys->text;
        size_t pos = 0;
        while (const void* hit = memmem(text.data() + pos, text.size() - pos, c.data(), c.size())) {
          pos = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
          size_t at = std::upper_bound(keys->starts.begin(), keys->starts.end(), pos) - keys->starts.begin() - 1;
          uids.insert(keys->uids[at]->begin(), keys->uids[at]->end());
          pos = text.find('\0', pos);  // on to the next key
        }
        // Keys that c holds: look up each of its substrings of two or more code
        // points, up to the longest key.
        std::string enc;
        std::vector<size_t> cuts{0};
        for (char32_t ch : utf8_to_u32(c)) {
          enc += u32_to_utf8(std::u32string_view(&ch, 1));
          cuts.push_back(enc.size());
        }
        std::string sub;
        for (size_t b = 0; b + 2 < cuts.size(); ++b) {
          for (size_t e = b + 2; e < cuts.size(); ++e) {
            size_t len = cuts[e] - cuts[b];
            if (len > keys->longest) break;
            if (len == c.size()) continue;  // c itself is done
            sub.assign(enc, cuts[b], len);
            if (auto it = idx->find(sub); it != idx->end()) uids.insert(it->second.begin(), it->second.end());
          }
        }
      }
    }
  } else {
    for (const ojson& t : *get_all_teams()) {
      std::string name = json_text(t.value("name", ojson()));
      std::string zh = json_text(t.value("name_zh", ojson()));
      if (name.empty() && zh.empty()) continue;
      bool match = std::any_of(candidates.begin(), candidates.end(),
                               [&](const std::string& c) { return !c.empty() && (c == name || c == zh); });
      if (!match)
        match = std::any_of(candidates.begin(), candidates.end(), [&](const std::string& c) {
          return codepoint_count(c) >= 2 &&
                 (name.find(c) != std::string::npos || zh.find(c) != std::string::npos);
        });
      if (match) uids.insert(json_text(t.value("uid", ojson())));
    }
  }

  // Briefs first, newest first per UID and then over all; only the kept
  // matches become full records.
  struct Ref {
    NodeIndex node;
    uint32_t day;
    const MatchBrief* brief;  // read only for the matches the walk below reaches
    const std::string_view* date;
  };
  std::deque<std::string> texts;
  std::deque<std::string_view> dates;  // of briefs read from the graph
  std::deque<MatchBrief> briefs;
  std::vector<Ref> gathered;
  // Date text order; the day codes decide whenever both dates have one.
  auto newer = [](const Ref& a, const Ref& b) {
    if (a.day && b.day) return a.day > b.day;
    return *a.date > *b.date;
  };
  bool all_days = true;
  for (const std::string& uid : uids) {
    const uint32_t* days = nullptr;
    std::vector<NodeIndex> nodes = team_match_nodes(uid, 1000, &days);
    gathered.reserve(gathered.size() + nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
      NodeIndex m = nodes[i];
      if (days) {
        gathered.push_back(Ref{m, days[i], &_match_briefs[m], &_match_dates[m]});
      } else {
        std::string_view& date = dates.emplace_back();
        const MatchBrief& brief = briefs.emplace_back(brief_of(m, date, texts));
        gathered.push_back(Ref{m, brief.day, &brief, &date});
      }
      all_days = all_days && gathered.back().day != 0;
    }
  }
  // Newest first; equal dates keep UID order, then the index's order. Usually
  // every date has a day code: then (day, position) packs into one number and
  // only the head of the list, which the walk below reads, is sorted up front.
  const size_t want = static_cast<size_t>(std::max(limit, 0));
  std::vector<uint64_t> order;
  size_t sorted = gathered.size();
  if (all_days && gathered.size() <= UINT32_MAX) {
    order.reserve(gathered.size());
    for (size_t k = 0; k < gathered.size(); ++k)
      order.push_back(static_cast<uint64_t>(gathered[k].day) << 32 | (UINT32_MAX - static_cast<uint32_t>(k)));
    // Selecting the head first is linear; the heap of a partial sort is not when
    // the index lists run oldest first, as they usually do.
    sorted = std::min(order.size(), want + 32);
    auto head = order.begin() + static_cast<std::ptrdiff_t>(sorted);
    std::nth_element(order.begin(), head, order.end(), std::greater<>());
    std::sort(order.begin(), head, std::greater<>());
  } else {
    std::stable_sort(gathered.begin(), gathered.end(), newer);
  }
  auto at = [&](size_t k) -> const Ref& {
    if (order.empty()) return gathered[k];
    if (k >= sorted) {
      std::sort(order.begin() + static_cast<std::ptrdiff_t>(k), order.end(), std::greater<>());
      sorted = order.size();
    }
    return gathered[UINT32_MAX - static_cast<uint32_t>(order[k])];
  };

  // One match stored twice (a club under two nodes) is kept once; a played copy
  // beats an unplayed one. Copies share their date, so the walk ends once the
  // list is full and the dates have moved past its last entry.
  std::vector<const Ref*> kept;
  std::unordered_map<std::string, size_t> slot;
  // A side without a team relation keeps the match's own name field, as its record does.
  auto side_name = [&](NodeIndex m, NodeIndex team, KeyId own) -> const std::string& {
    if (team != NO_INDEX) return canonical_of_team(team);
    return canonical_of(text_of(_graph, _graph.node_attrs(m).find(own)));
  };
  for (size_t k = 0; k < gathered.size(); ++k) {
    const Ref& r = at(k);
    if (kept.size() >= want && (want == 0 || newer(*kept.back(), r))) break;
    std::string key = (r.brief->has_date ? std::string(*r.date) : std::string("\x01")) + "|" +
                      side_name(r.node, r.brief->home, _k.home_team_name) + "|" +
                      side_name(r.node, r.brief->away, _k.away_team_name);
    auto [it, fresh] = slot.emplace(std::move(key), kept.size());
    if (fresh && kept.size() < want)
      kept.push_back(&r);
    else if (fresh)
      slot.erase(it);  // past the limit: it would be cut off anyway
    else if (r.brief->scored && !kept[it->second]->brief->scored)
      kept[it->second] = &r;
  }

  NameQuery q;
  q.canonical = std::move(canonical);
  q.uids = std::move(uids);
  q.kept.reserve(kept.size());
  for (const Ref* r : kept) q.kept.push_back(r->node);
  return q;
}

std::shared_ptr<const TeamHistory> LocalGraphStorage::find_matches_by_team_name(const std::string& team_name,
                                                                                int limit) {
  std::string key = name_query_key(team_name, limit);
  if (!_cache_dirty) {
    auto it = _find_matches_by_name_cache.find(key);
    if (it != _find_matches_by_name_cache.end()) return it->second;
  }
  NameQuery q = run_name_query(team_name, limit);
  auto history = std::make_shared<TeamHistory>();
  history->matches.reserve(q.kept.size());
  for (NodeIndex n : q.kept) history->matches.push_back(match_dict(n));
  history->total = static_cast<int>(history->matches.size());
  history->canonical_name = std::move(q.canonical);
  history->uids_found.assign(q.uids.begin(), q.uids.end());
  history->uid_count = static_cast<int>(q.uids.size());
  history->data_quality = _make_quality(history->total);
  if (!_cache_dirty) _find_matches_by_name_cache[key] = history;
  return history;
}

std::shared_ptr<const TeamSample> LocalGraphStorage::find_team_sample(const std::string& team_name, int limit) {
  std::string key = name_query_key(team_name, limit);
  if (!_cache_dirty) {
    auto it = _team_sample_cache.find(key);
    if (it != _team_sample_cache.end()) return it->second;
  }
  NameQuery q = run_name_query(team_name, limit);
  auto sample = std::make_shared<TeamSample>();
  sample->matches.reserve(q.kept.size());
  for (NodeIndex n : q.kept) sample->matches.push_back(past_match(n));
  for (size_t k = 0; k < q.kept.size() && k < TeamSample::FULL_RECORDS; ++k)
    sample->newest.push_back(match_dict(q.kept[k]));
  sample->total = static_cast<int>(sample->matches.size());
  sample->canonical_name = std::move(q.canonical);
  sample->data_quality = _make_quality(sample->total);
  if (!_cache_dirty) _team_sample_cache[key] = sample;
  return sample;
}

std::vector<GraphMatch> LocalGraphStorage::find_matches_between_teams(const std::string& home_uid,
                                                                      const std::string& away_uid,
                                                                      int limit) const {
  auto home = first_node_with("Team", _k.uid, home_uid);
  auto away = first_node_with("Team", _k.uid, away_uid);
  if (!home || !away) return {};
  std::set<NodeIndex> away_matches;
  _graph.for_each_out_edge(*away, [&](EdgeIndex e) {
    if (_graph.edge_type(e) == "PREVIOUS_MATCH") away_matches.insert(_graph.edge(e).dst);
  });
  // When more are shared than `limit`, the first in the home team's relation order stay.
  std::vector<NodeIndex> shared;
  std::set<NodeIndex> seen;
  _graph.for_each_out_edge(*home, [&](EdgeIndex e) {
    NodeIndex m = _graph.edge(e).dst;
    if (_graph.edge_type(e) == "PREVIOUS_MATCH" && away_matches.count(m) && seen.insert(m).second) shared.push_back(m);
  });
  if (shared.size() > static_cast<size_t>(std::max(limit, 0))) shared.resize(static_cast<size_t>(std::max(limit, 0)));
  std::vector<GraphMatch> out;
  for (NodeIndex m : shared) out.push_back(match_dict(m));
  sort_newest_first(out);
  return out;
}

std::vector<ojson> LocalGraphStorage::get_all_leagues() const {
  std::vector<std::pair<std::string, ojson>> keyed;
  for (NodeIndex n = 0; n < _graph.node_slots(); ++n) {
    if (!_graph.alive(n) || !_graph.has_label(n, "League")) continue;
    ojson rec = _graph.attrs_to_json(_graph.node_attrs(n), MultiDigraph::KEY_LABELS);
    rec["node_id"] = std::string(_graph.node_id(n));
    keyed.emplace_back(text_of(_graph, _graph.node_attrs(n).find(_k.name)), std::move(rec));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ojson> out;
  for (auto& [name, rec] : keyed) out.push_back(std::move(rec));
  return out;
}

std::vector<ojson> LocalGraphStorage::get_odds_for_match(const std::string& match_id) const {
  std::vector<ojson> out;
  auto n = first_node_with("Match", _k.match_id, match_id);
  if (!n) return out;
  _graph.for_each_out_edge(*n, [&](EdgeIndex e) {
    if (_graph.edge_type(e) != "HAS_ODDS") return;
    NodeIndex o = _graph.edge(e).dst;
    ojson rec = _graph.attrs_to_json(_graph.node_attrs(o), MultiDigraph::KEY_LABELS);
    rec["node_id"] = std::string(_graph.node_id(o));
    out.push_back(std::move(rec));
  });
  return out;
}

std::vector<ojson> LocalGraphStorage::get_analysis_for_match(const std::string& match_id) const {
  std::vector<std::pair<std::string, ojson>> keyed;
  auto n = first_node_with("Match", _k.match_id, match_id);
  if (!n) return {};
  _graph.for_each_out_edge(*n, [&](EdgeIndex e) {
    if (_graph.edge_type(e) != "HAS_ANALYSIS") return;
    NodeIndex a = _graph.edge(e).dst;
    ojson rec = _graph.attrs_to_json(_graph.node_attrs(a), MultiDigraph::KEY_LABELS);
    rec["node_id"] = std::string(_graph.node_id(a));
    keyed.emplace_back(text_of(_graph, _graph.node_attrs(a).find(_k.timestamp)), std::move(rec));
  });
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<ojson> out;
  for (auto& [ts, rec] : keyed) out.push_back(std::move(rec));
  return out;
}

bool LocalGraphStorage::delete_match(const std::string& match_id) {
  auto n = first_node_with("Match", _k.match_id, match_id);
  if (!n) return false;
  _graph.remove_node(*n);
  mark_dirty();
  return true;
}

int LocalGraphStorage::clean_old_matches(const std::string& before_date) {
  int removed = 0;
  for (NodeIndex n = 0; n < _graph.node_slots(); ++n) {
    if (!_graph.alive(n) || !_graph.has_label(n, "Match")) continue;
    if (text_of(_graph, _graph.node_attrs(n).find(_k.date)) < before_date) {
      _graph.remove_node(n);
      ++removed;
    }
  }
  if (removed > 0) mark_dirty();
  return removed;
}

ojson LocalGraphStorage::get_stats() const {
  ojson nodes = ojson::object();
  long long total_nodes = 0;
  for (NodeIndex n = 0; n < _graph.node_slots(); ++n) {
    if (!_graph.alive(n)) continue;
    const PropValue* labels = _graph.node_attrs(n).find(MultiDigraph::KEY_LABELS);
    if (!labels || labels->kind != PropKind::Array) continue;
    for (uint32_t k = 0; k < labels->size; ++k) {
      std::string label = text_of(_graph, &labels->arr[k]);
      nodes[label] = nodes.value(label, 0LL) + 1;
      ++total_nodes;
    }
  }
  ojson rels = ojson::object();
  long long total_rels = 0;
  std::string_view last_type;
  ojson* last_slot = nullptr;
  _graph.for_each_edge([&](EdgeIndex e) {
    const PropValue* t = _graph.edge(e).attrs.find(MultiDigraph::KEY_TYPE);
    if (t && t->is_string() && last_slot && t->str() == last_type) {
      *last_slot = last_slot->get<long long>() + 1;
    } else {
      std::string type = present(t) ? text_of(_graph, t) : "UNKNOWN";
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

std::vector<ojson> LocalGraphStorage::query(const std::string&, const ojson&) const {
  logger()->warn("LocalGraphStorage.query() 仅支持简单的 Cypher，建议使用具体方法");
  return {};
}

}  // namespace corvane
