/*
 * Declares the graph store's internal helpers: data-quality and data-file path functions,
 * StoreAccess, which forwards calls to members of a store, and small value helpers that turn
 * stored PropValues into text, compare them with JSON, stamp the local time and hash records. Each
 * StoreAccess forwarder takes the store by reference and forwards its arguments unchanged, so a
 * test reaches a member with exactly the arguments it would pass directly. text_of and prop_equals
 * both take the MultiDigraph that owns the value, because arrays, objects and numbers are
 * converted through its to_json.
 */
#pragma once
// Inside the graph store: shared by its units (files, indexes, name search,
// records and writers) and their tests only.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/json_file.h"
#include "base/local_time.h"
#include "base/logging.h"
#include "base/numbers.h"
#include "graph/local_graph_storage.h"

namespace corvane {

DataQuality make_quality(int match_count);

// Folder that holds the data file: ROOT (the program is a built executable).
std::filesystem::path resolve_base_dir();
std::filesystem::path resolve_data_file();
// Puts the shipped initial copy in place when the data file is missing.
void init_data_file_from_bundle(const std::filesystem::path& data_file);

namespace store_detail {

// What only the tests ask of a store, beside what the program asks: its state,
// the primitives, and the writers and queries nothing else calls.
struct StoreAccess {
  // The trailing decltype gives each forwarder the exact return type of the member call. It also
  // drops the forwarder from overload resolution when that call would not compile for the given
  // store type and arguments. Every forwarder below follows the same pattern.
  template <class S, class... A>
  static auto is_connected(S& store, A&&... args) -> decltype(store.is_connected(std::forward<A>(args)...)) {
    return store.is_connected(std::forward<A>(args)...);
  }
  template <class S, class... A>
  static auto holds_write_lock(S& store, A&&... args) -> decltype(store.holds_write_lock(std::forward<A>(args)...)) {
    return store.holds_write_lock(std::forward<A>(args)...);
  }
  template <class S, class... A>
  static auto modified(S& store, A&&... args) -> decltype(store.modified(std::forward<A>(args)...)) {
    return store.modified(std::forward<A>(args)...);
  }
  template <class S, class... A>
  static auto next_node_id(S& store, A&&... args) -> decltype(store.next_node_id(std::forward<A>(args)...)) {
    return store.next_node_id(std::forward<A>(args)...);
  }
  template <class S, class... A>
  static auto to_string(S& store, A&&... args) -> decltype(store.to_string(std::forward<A>(args)...)) {
    return store.to_string(std::forward<A>(args)...);
  }
  template <class S, class... A>
  static auto save(S& store, A&&... args) -> decltype(store.save(std::forward<A>(args)...)) {
    return store.save(std::forward<A>(args)...);
  }
  template <class S, class... A>
  static auto make_node_id(S& store, A&&... args) -> decltype(store.make_node_id(std::forward<A>(args)...)) {
    return store.make_node_id(std::forward<A>(args)...);
  }
  template <class S, class... A>
  static auto merge_node_id(S& store, A&&... args) -> decltype(store.merge_node_id(std::forward<A>(args)...)) {
    return store.merge_node_id(std::forward<A>(args)...);
  }
  template <class S, class... A>
  static auto find_relations(S& store, A&&... args) -> decltype(store.find_relations(std::forward<A>(args)...)) {
    return store.find_relations(std::forward<A>(args)...);
  }
  template <class S, class... A>
  static auto save_odds(S& store, A&&... args) -> decltype(store.save_odds(std::forward<A>(args)...)) {
    return store.save_odds(std::forward<A>(args)...);
  }
  template <class S, class... A>
  static auto save_analysis(S& store, A&&... args) -> decltype(store.save_analysis(std::forward<A>(args)...)) {
    return store.save_analysis(std::forward<A>(args)...);
  }
  template <class S, class... A>
  static auto save_matches_batch(S& store, A&&... args)
      -> decltype(store.save_matches_batch(std::forward<A>(args)...)) {
    return store.save_matches_batch(std::forward<A>(args)...);
  }
  template <class S, class... A>
  static auto find_matches_by_date(S& store, A&&... args)
      -> decltype(store.find_matches_by_date(std::forward<A>(args)...)) {
    return store.find_matches_by_date(std::forward<A>(args)...);
  }
  template <class S, class... A>
  static auto find_matches_by_team_name(S& store, A&&... args)
      -> decltype(store.find_matches_by_team_name(std::forward<A>(args)...)) {
    return store.find_matches_by_team_name(std::forward<A>(args)...);
  }
  template <class S, class... A>
  static auto find_matches_between_teams(S& store, A&&... args)
      -> decltype(store.find_matches_between_teams(std::forward<A>(args)...)) {
    return store.find_matches_between_teams(std::forward<A>(args)...);
  }
  template <class S, class... A>
  static auto get_odds_for_match(S& store, A&&... args)
      -> decltype(store.get_odds_for_match(std::forward<A>(args)...)) {
    return store.get_odds_for_match(std::forward<A>(args)...);
  }
  template <class S, class... A>
  static auto clean_old_matches(S& store, A&&... args) -> decltype(store.clean_old_matches(std::forward<A>(args)...)) {
    return store.clean_old_matches(std::forward<A>(args)...);
  }
};

// An inline variable, so all units share one definition; logger() looks the logger up by this
// name.
inline const char* LOGGER = "LocalGraphStorage";
// Prefix of team → matches keys for team nodes without a UID; no UID starts with it.
inline const char* NODE_KEY_PREFIX = "\x01node:";

// Looks the logger up by name on every call; nothing is cached here.
inline std::shared_ptr<spdlog::logger> logger() { return get_logger(LOGGER); }

// Python-like text of a value: absent and null read as "".
inline std::string text_of(const MultiDigraph& g, const PropValue* v) {
  // A missing property and a stored Null both read as the empty string, so callers cannot tell
  // them apart from this result.
  if (v == nullptr) return "";
  switch (v->kind) {
    case PropKind::Null:
      return "";
    case PropKind::String:
      return std::string(v->str());
    case PropKind::Bool:
      // Python spelling of booleans, matching the Python-like text this function promises.
      return v->b ? "True" : "False";
    case PropKind::Int:
      return std::to_string(v->i);
    case PropKind::UInt:
      return std::to_string(v->u);
    case PropKind::Double:
      // Doubles go through format_shortest rather than std::to_string, which would always print
      // six decimals.
      return format_shortest(v->d);
    default:
      // Arrays and objects have no scalar text, so they are serialised as JSON through the graph's
      // to_json.
      return dump_json(g.to_json(*v), -1);
  }
}

// True only for a stored, non-null value; a null pointer and a Null kind both count as absent.
inline bool present(const PropValue* v) { return v != nullptr && !v->is_null(); }

// Equality of a stored value with a JSON value (numbers compare by value).
inline bool prop_equals(const MultiDigraph& g, const PropValue* v, const ojson& j) {
  // An absent or null stored value equals only a JSON null.
  if (v == nullptr || v->is_null()) return j.is_null();
  switch (v->kind) {
    case PropKind::String:
      // Strings must match byte for byte; a JSON number never equals a stored string, even when it
      // prints the same.
      return j.is_string() && v->str() == j.get_ref<const std::string&>();
    case PropKind::Bool:
      // A stored bool never equals a JSON number, even 0 or 1.
      return j.is_boolean() && j.get<bool>() == v->b;
    case PropKind::Int:
    case PropKind::UInt:
    case PropKind::Double:
      // Any stored number kind compares by value with any JSON number kind, e.g. stored Int 3
      // equals JSON 3u and 3.0; the is_number check keeps strings and booleans out.
      return j.is_number() && g.to_json(*v) == j;
    default:
      // Arrays and objects compare deeply through their JSON form.
      return g.to_json(*v) == j;
  }
}

// Local time to the second, plus a six-digit microsecond fraction only when that fraction is
// non-zero.
inline std::string iso_now_micro() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  // The remainder of microseconds since the epoch; % keeps the sign, so a clock before the epoch
  // gives a negative remainder.
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  // Shifts a negative remainder into 0..999999 so the fraction printed is never negative.
  if (micros < 0) micros += 1000000;
  std::string s = format_local(t, "%Y-%m-%dT%H:%M:%S");
  // E.g. 123 µs gives ".000123"; a fraction of exactly zero is left off, so the text then ends at
  // the seconds.
  if (micros != 0) s += fmt::format(".{:06d}", micros);
  return s;
}

// Accepts 1 to 18 decimal digits, a range that always fits in a signed 64-bit integer. A leading
// zero is allowed only in "0" itself, so "007" is rejected and "0" is accepted.
inline bool is_decimal_id(std::string_view id) {
  if (id.empty() || id.size() > 18) return false;
  if (id.size() > 1 && id[0] == '0') return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// std::hash of the record's JSON text, printed in decimal; the value depends on the standard
// library, so it is comparable only within one build.
inline std::string hash_text(const ojson& record) { return std::to_string(std::hash<std::string>{}(record.dump())); }

}  // namespace store_detail

}  // namespace corvane
