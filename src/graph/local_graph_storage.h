#pragma once
// The match-history graph store: loads graph_db_data.json whole, indexes teams
// by name and UID, answers the history queries and writes the graph back.
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json_file.h"
#include "graph/graph_write_lock.h"
#include "graph/match_scores.h"
#include "graph/multigraph.h"

namespace corvane {

// One historical match: the Match node's properties in their order, then
// node_id, home_team / home_team_name / home_uid and the away side (see
// LocalGraphStorage::match_record). Scores may be numbers or digit texts,
// absent or null while unplayed.
using GraphMatch = ojson;

// Grade of a team's sample.
struct DataQuality {
  std::string tier;  // "green", "yellow", "orange", "red"
  int match_count = 0;
  std::string rating;
  std::string warning;
  std::string icon;
};
ojson to_json(const DataQuality& q);
DataQuality data_quality_from_json(const ojson& j);

// Result of the name query: de-duplicated recent matches of one club.
struct TeamHistory {
  std::vector<GraphMatch> matches;  // newest first
  int total = 0;
  std::string canonical_name;
  std::vector<std::string> uids_found;  // ascending
  int uid_count = 0;
  DataQuality data_quality;
};
ojson to_json(const TeamHistory& h);
TeamHistory team_history_from_json(const ojson& j);

// The name query as the analysis reads it: the matches of TeamHistory, each in
// brief, with full records for the newest few only (the analysis shows five).
struct TeamSample {
  static constexpr size_t FULL_RECORDS = 5;
  std::vector<PastMatch> matches;  // newest first
  std::vector<GraphMatch> newest;  // full records of the first FULL_RECORDS matches
  int total = 0;
  std::string canonical_name;
  DataQuality data_quality;
  // Clubs reached only through a part of the name (a prefix, a contained alias,
  // a club affix, a name holding or held by the query): taken, or turned away
  // because none of their matches lies in the given league or in a competition
  // the two could share. Display names of the team nodes.
  std::vector<std::string> partial_taken;
  std::vector<std::string> partial_refused;
  bool short_name = false;  // under two characters: matched exactly only
};

namespace store_detail {
struct StoreAccess;
}

class LocalGraphStorage {
 public:
  // A spelling to look for; `exact` when it is the name as given or a spelling
  // of the club the normalizer knows it by exactly.
  struct NameCandidate {
    std::string text;
    bool exact = true;
  };
  explicit LocalGraphStorage(ojson config = ojson::object());
  // Same, with an explicit data file (tools, benchmarks).
  LocalGraphStorage(ojson config, std::filesystem::path data_file);

  // Loads the graph to read it. Readers take no lock: the file is only ever
  // replaced whole, so they see the old graph or the new one.
  bool connect();
  // Takes the writer lock of the data file (GraphWriteLock: waits up to `wait`,
  // says so through `notice`, throws GraphLockTimeout), then connects. The
  // lock is held until close() or the store's end, so load, writes and save
  // are one step that no other writer can come between.
  bool connect_for_writing(std::chrono::milliseconds wait = graph_lock_wait(),
                           const GraphWriteLock::Notice& notice = GraphWriteLock::notice_to_stderr);
  // Saves when something was written since the load (a store that was only
  // read leaves the file as it is), then disconnects and releases the lock.
  // A store whose load failed part-way does not save (the file on disk is the
  // better copy); it logs why. Save failures throw.
  void close();
  // True when the last load stopped at a fault (the store then never saves).
  bool load_incomplete() const { return load_failed_; }
  const std::filesystem::path& data_file() const { return data_file_; }
  const MultiDigraph& graph() const { return graph_; }

  // --- writers (each marks the indexes and caches dirty) ---
  ojson save_league(const ojson& league);
  ojson save_team(const ojson& team);
  ojson save_match(const ojson& match);  // throws std::runtime_error "缺少 match_id"

  // --- queries ---
  std::optional<GraphMatch> find_match(const std::string& match_id) const;
  std::vector<GraphMatch> find_matches_by_team(const std::string& team_uid, int limit = 50) const;
  // The same query for the analysis: equal matches, without building every record.
  // With `before_day` (YYYY-MM-DD), only matches dated before that day are read.
  std::shared_ptr<const TeamSample> find_team_sample(const std::string& team_name, int limit = 50,
                                                     const std::string& league = "",
                                                     const std::string& before_day = "");
  // The scored matches of one competition (`competition_name`, else
  // `league_name`), in node order.
  std::vector<PastMatch> scored_matches_in(const std::string& competition) const;
  // Team records sorted by name; the same list while the caches are clean.
  std::shared_ptr<const std::vector<ojson>> get_all_teams();
  bool delete_match(const std::string& match_id);
  // Removes the Team node of `uid` when no match is linked to it any more (its
  // club moved to another name); false when there is none or it still has matches.
  bool delete_unlinked_team(const std::string& uid);
  // {nodes: {label: n}, total_nodes, relationships: {type: n}, total_relationships}
  ojson get_stats() const;
  // The match record of a Match node (see GraphMatch).
  GraphMatch match_record(const std::string& node_id) const;
  // normalize_team_name, remembered for the store's life (the index build
  // has met the name of every team that plays in a listed match).
  const std::string& canonical_of(const std::string& name);

 private:
  // What only the tests ask of a store: reached through store_detail::StoreAccess.
  friend struct store_detail::StoreAccess;
  bool is_connected() const { return connected_; }
  bool holds_write_lock() const { return write_lock_.has_value(); }
  // Whether a writer changed the graph since it was loaded or last saved.
  bool modified() const { return modified_; }
  int64_t next_node_id() const { return next_node_id_; }
  // "<LocalGraphStorage MultiDigraph 节点=N League=1, Team=2, ...>"
  std::string to_string() const;
  // --- persistence and primitives ---
  void load();
  // Writes the graph to the data file. Without the writer lock it takes it for
  // the save and refuses (std::runtime_error) when the file was replaced since
  // this store read it: saving then would drop the other writer's matches.
  void save();
  void build_indexes();
  std::string make_node_id(const std::vector<std::string>& labels, const ojson& props);
  std::string merge_node_id(const std::string& label, const std::string& match_key, const ojson& match_value,
                            const ojson& props);
  void add_relation(const std::string& from_id, const std::string& to_id, const std::string& type,
                    const ojson& props = ojson::object());
  // (from id, to id, attributes) in container order; empty filters are ignored.
  std::vector<std::tuple<std::string, std::string, ojson>> find_relations(const std::string& from_id = "",
                                                                          const std::string& to_id = "",
                                                                          const std::string& type = "") const;
  ojson save_odds(const ojson& match_id, const ojson& odds);    // throws "比赛不存在: {id}"
  ojson save_analysis(const ojson& match_id, ojson& analysis);  // sets analysis["timestamp"] if absent
  int save_matches_batch(const std::vector<ojson>& matches);
  std::vector<GraphMatch> find_matches_by_date(const std::string& date_str, const std::string& play_type = "") const;
  // The same name and limit return the same record while the caches are clean.
  // With `league` (the competition of the match asked about), a club found only
  // through a part of the name is left out unless it fits that competition.
  std::shared_ptr<const TeamHistory> find_matches_by_team_name(const std::string& team_name, int limit = 50,
                                                               const std::string& league = "");
  std::vector<GraphMatch> find_matches_between_teams(const std::string& home_uid, const std::string& away_uid,
                                                     int limit = 20) const;
  std::vector<ojson> get_odds_for_match(const std::string& match_id) const;
  int clean_old_matches(const std::string& before_date);

  // What the name query needs of a match, without building its record; small,
  // so a team's matches are gathered from cache rather than memory.
  struct MatchBrief {
    uint32_t day = 0;           // yyyymmdd + 1 when the date reads "YYYY-MM-DD" (orders like the text), else 0
    NodeIndex home = NO_INDEX;  // team nodes (the last such relation)
    NodeIndex away = NO_INDEX;
    bool has_date = false;
    bool scored = false;
  };
  static uint32_t day_code(std::string_view date);
  // The date and score part of a brief; `date` gets the match's date ("" when
  // absent or null), `texts` keeps dates that were not text.
  void read_date_and_score(NodeIndex m, MatchBrief& b, std::string_view& date, std::deque<std::string>& texts) const;
  // The whole brief, read from the graph.
  MatchBrief brief_of(NodeIndex m, std::string_view& date, std::deque<std::string>& texts) const;
  const std::string& canonical_of_team(NodeIndex team);
  // What the name query keeps: the canonical name, the matched UIDs and the
  // kept match nodes, newest first.
  struct NameQuery {
    std::string canonical;
    std::set<std::string> uids;
    std::vector<NodeIndex> kept;
    std::vector<std::string> partial_taken, partial_refused;
    bool short_name = false;
  };
  NameQuery run_name_query(const std::string& team_name, int limit, const std::string& league,
                           const std::string& before_day = "");
  // UIDs whose team names match a candidate: equal to an exact one (`exact`), or
  // only through a partial candidate or a name that holds, or is held by, a
  // candidate (`partial`). `exact_only`: no look-up by parts at all.
  struct FoundUids {
    std::set<std::string> exact, partial;
  };
  // The steps of the name query: the UIDs whose team names match a candidate
  // spelling, through the name indexes or (while they are stale) by reading
  // every team; then the UIDs' matches, newest first, each match once.
  FoundUids uids_by_index(const std::vector<NameCandidate>& candidates, bool exact_only) const;
  FoundUids uids_by_scan(const std::vector<NameCandidate>& candidates, bool exact_only);
  // Whether a club has a match in `league` (same), or is of the kind that can
  // play in it, `league` being a cup or an international tournament (could).
  enum class LeagueFit { none, could, same };
  LeagueFit club_fit(const std::string& uid, const std::string& league) const;
  std::string team_display_name(const std::string& uid) const;
  // `before`: a day code; only matches dated before it are kept (0: no cut).
  std::vector<NodeIndex> newest_distinct_matches(const std::set<std::string>& uids, int limit, uint32_t before = 0);
  static std::string name_query_key(const std::string& team_name, int limit, const std::string& league);
  GraphMatch match_dict(NodeIndex n) const;
  PastMatch past_match(NodeIndex n) const;
  // `days`, when given, gets the day codes beside the returned nodes when they
  // come from the index (else null).
  std::vector<NodeIndex> team_match_nodes(const std::string& team_uid, size_t limit,
                                          const uint32_t** days = nullptr) const;
  // The first node (node order) with the label whose property `key` is the
  // text `text`; through the property index.
  std::optional<NodeIndex> first_node_with(std::string_view label, KeyId key, std::string_view text) const;
  // The same for a JSON value, compared as stored (texts through the index).
  std::optional<NodeIndex> first_node_equal(std::string_view label, const std::string& key, const ojson& value) const;
  NodeIndex merge_node(const std::string& label, const std::string& match_key, const ojson& match_value,
                       const ojson& props);
  NodeIndex make_node(const std::vector<std::string>& labels, const ojson& props);
  void mark_dirty() { cache_dirty_ = true; }

  // Nodes by the text of one property of one label (Match/match_id, Team/uid,
  // League/code, ...), so that find-or-create and the lookups by match id do
  // not walk the graph: made on first use, kept up by every node write.
  struct PropIndex {
    std::string label;
    KeyId key = NO_INDEX;
    // Texts point into the graph's values, which stay until the graph is cleared.
    std::unordered_map<std::string_view, NodeIndex> first;              // lowest slot with the text
    std::unordered_map<std::string_view, std::vector<NodeIndex>> more;  // further slots, ascending
  };
  PropIndex* prop_index(std::string_view label, KeyId key) const;
  std::optional<std::string_view> indexed_text(const PropIndex& idx, NodeIndex n) const;
  static void index_add(PropIndex& idx, std::string_view text, NodeIndex n);
  static void index_remove(PropIndex& idx, std::string_view text, NodeIndex n);
  // A node write: the indexed texts before it, then the indexes brought up to date.
  using IndexedTexts = std::vector<std::optional<std::string_view>>;
  IndexedTexts indexed_texts(NodeIndex n) const;
  void reindex(NodeIndex n, const IndexedTexts& before);
  // The first PLAYED_AGAINST relation of a home -> away pair, made on first use.
  std::optional<EdgeIndex> played_against(NodeIndex home, NodeIndex away);
  void drop_write_indexes();

  // What the data file was when this store read it (or learned it by saving).
  struct FileStamp {
    bool exists = false;
    uint64_t dev = 0, ino = 0, size = 0;
    int64_t mtime_ns = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp stamp_of(const std::filesystem::path& file);

  struct Keys {
    KeyId uid, name, name_zh, match_id, date, home_score, play_type, match_num, code, timestamp, total;
    KeyId away_score, home_team_name, away_team_name, competition_name, league_name;
  };

  ojson config_;
  bool connected_ = false;
  MultiDigraph graph_;
  int64_t next_node_id_ = 0;
  std::filesystem::path data_file_;
  std::shared_ptr<const std::vector<ojson>> all_teams_cache_;
  std::unordered_map<std::string, ojson> team_uid_cache_;
  std::unordered_map<std::string, std::vector<std::string>> team_name_idx_;
  std::unordered_map<std::string, std::vector<std::string>> team_zhname_idx_;
  std::unordered_map<std::string, std::vector<NodeIndex>> team_to_matches_idx_;
  // The day codes of each index list's matches, in list order: the name query
  // orders a team's matches without reading their briefs from all over memory.
  std::unordered_map<std::string, std::vector<uint32_t>> team_match_days_;
  std::unordered_map<std::string, std::shared_ptr<const TeamHistory>> find_matches_by_name_cache_;
  std::unordered_map<std::string, std::shared_ptr<const TeamSample>> team_sample_cache_;
  bool cache_dirty_ = false;
  bool load_failed_ = false;
  bool modified_ = false;
  std::optional<GraphWriteLock> write_lock_;
  FileStamp loaded_stamp_;
  mutable std::vector<std::unique_ptr<PropIndex>> prop_indexes_;
  std::unordered_map<uint64_t, EdgeIndex> played_against_;
  bool played_against_built_ = false;
  // Index keys joined by NUL bytes so one substring search finds every key holding a
  // candidate; offsets mark where each key starts.
  struct KeyText {
    std::string text;
    std::vector<size_t> starts;
    std::vector<const std::vector<std::string>*> uids;
    size_t longest = 0;  // bytes of the longest key
  };
  KeyText en_keys_, zh_keys_;
  std::unordered_map<std::string, std::string> canonical_memo_;
  // Built with the indexes and valid while the caches are clean: the briefs of
  // every indexed match by node slot, the canonical name of each team node.
  std::vector<MatchBrief> match_briefs_;
  std::vector<std::string_view> match_dates_;
  std::vector<const std::string*> team_canonical_;
  std::deque<std::string> brief_texts_;  // dates that were not text
  Keys k_{};
};

namespace store_scope {
template <class Connect, class F>
auto run(LocalGraphStorage& store, Connect&& connect, F&& fn) -> decltype(fn(store)) {
  connect();
  if constexpr (std::is_void_v<decltype(fn(store))>) {
    try {
      fn(store);
    } catch (...) {
      try {
        store.close();
      } catch (...) {
      }
      throw;
    }
    store.close();
  } else {
    std::optional<decltype(fn(store))> result;
    try {
      result.emplace(fn(store));
    } catch (...) {
      try {
        store.close();
      } catch (...) {
      }
      throw;
    }
    store.close();
    return std::move(*result);
  }
}
}  // namespace store_scope

// Connects the store, runs fn(store) and closes it (saving what fn wrote) also
// when fn throws.
template <class F>
auto with_connected(LocalGraphStorage& store, F&& fn) -> decltype(fn(store)) {
  return store_scope::run(
      store, [&] { store.connect(); }, std::forward<F>(fn));
}

// The same for a writer: the writer lock is taken before the load (see
// connect_for_writing; GraphLockTimeout leaves the file untouched) and held
// until the graph is saved.
template <class F>
auto with_connected_for_writing(LocalGraphStorage& store, F&& fn) -> decltype(fn(store)) {
  return store_scope::run(
      store, [&] { store.connect_for_writing(); }, std::forward<F>(fn));
}

}  // namespace corvane
