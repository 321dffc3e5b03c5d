#pragma once
// One canonical Chinese name (and a UID derived from it) for every spelling of a
// club: lottery short names, full Chinese names, English names with club affixes.
// Built once per process from the built-in alias table and the optional name files
// of the resource folder; read-only afterwards, so any thread may use it.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/json_fwd.h"

namespace corvane {

struct AliasEntry {
  std::string_view alias;
  std::string_view canonical;
};

// Built-in aliases; table order decides ties in `normalize` and variant order.
extern const std::array<AliasEntry, 214> CHINESE_NAME_ALIASES;
// Tried in list order; only the first that fits is removed.
extern const std::array<std::string_view, 17> CLUB_SUFFIXES;
extern const std::array<std::string_view, 5> CLUB_PREFIXES;
// Clubs that must never be merged although their names look alike (unordered pairs).
extern const std::array<std::pair<std::string_view, std::string_view>, 6> DIFFERENT_TEAMS_PAIRS;
// Stem -> the distinct clubs that share it.
extern const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> SHARED_STEM_TEAMS;

// The six English -> Chinese name files, in reading order.
extern const std::array<std::string_view, 6> TEAM_NAME_FILES;

// The Chinese names of the clubs of the football-data.co.uk divisions, shipped
// with the program (resource folder); read after the name files, which win.
inline constexpr std::string_view FOOTBALL_DATA_NAMES_FILE = "data/football_data_team_names.json";

// How a query name reached its canonical name.
struct NameMatch {
  std::string canonical;
  // Only through a prefix completion, a contained alias or a stripped club affix:
  // the club may be another one whose name shares a part with the query.
  bool partial = false;
  // Under two characters: only the exact tries ran (a letter completes to any club).
  bool short_name = false;
};

// canonical name -> distinct UIDs of the team nodes that are one club, in order of
// first appearance of the canonical name.
using UidMergeMap = std::vector<std::pair<std::string, std::vector<std::string>>>;

class TeamNameNormalizer {
 public:
  // Reads the name files of resource_dir().
  TeamNameNormalizer();
  // Reads the name files of `resource_root` (its data/team_name_mapping.json included).
  explicit TeamNameNormalizer(const std::filesystem::path& resource_root);

  // Canonical name of any spelling; the stripped input when nothing fits
  // (empty or all-blank input comes back unchanged).
  std::string normalize(std::string_view name) const;
  std::string get_canonical_name(std::string_view name) const { return normalize(name); }
  // The canonical name of a name someone asks for, and how it was reached; a
  // name under two characters is only looked up exactly (else it stays as given).
  NameMatch match_query(std::string_view name) const;
  // The exact tries alone (alias table, English map); nullopt when neither knows the name.
  std::optional<std::string> exact_canonical(std::string_view name) const;
  // 12 lower-case hex digits: MD5 of the canonical name of `name`.
  std::string make_uid(std::string_view name) const;
  // canonical_name, its alias keys (table order), its English keys (map order); no repeats.
  std::vector<std::string> get_all_variants(std::string_view canonical_name) const;
  // UIDs of every variant of the club of `name`, each variant hashed unchanged.
  std::vector<std::string> get_all_uids(std::string_view name) const;
  bool is_known_team(std::string_view name) const;

  // Groups of team records (`name`/`name_zh`/`uid`, sorted by name as the store
  // lists them) that are one club; blacklisted pairs never merge.
  UidMergeMap compute_uid_merge_map(const std::vector<ojson>& teams) const;
  // manual_aliases, en_to_zh_mappings, canonical_names.
  ojson get_stats() const;
  // ... plus teams_to_merge, total_duplicate_uids, merge_details.
  ojson get_stats(const std::vector<ojson>& teams) const;

  std::string strip_club_affixes(std::string_view name) const;
  static bool alias_swallows_other_club(std::string_view name, std::string_view alias);

  bool loaded() const { return loaded_; }

 private:
  void load_en_mappings(const std::filesystem::path& resource_root);
  // The shipped football-data names; returns the Chinese names it made canonical.
  std::vector<std::string> load_football_data_names(const std::filesystem::path& resource_root);
  std::string normalize_noting_partial(std::string_view name, bool* partial) const;
  bool add_alias(const std::string& alias, const std::string& canonical);
  bool add_en(const std::string& key, const std::string& zh);
  void build_lookups();

  struct Alias {
    std::string key;
    std::string canonical;
    size_t length = 0;  // code points
  };
  std::vector<Alias> zh_aliases_;
  std::unordered_map<std::string, size_t> alias_index_;
  std::vector<std::pair<std::string, std::string>> en_to_zh_;
  std::unordered_map<std::string, size_t> en_index_;
  std::unordered_set<std::string> canonical_set_;
  bool loaded_ = false;

  // Derived at the end of construction.
  std::vector<size_t> aliases_by_text_;  // alias indexes sorted by key bytes (prefix ranges)
  size_t max_alias_length_ = 0;
  std::unordered_map<std::string, std::vector<size_t>> aliases_of_canonical_;
  std::unordered_map<std::string, std::vector<size_t>> en_of_canonical_;
};

// Fewer than two characters once stripped.
bool is_short_team_name(std::string_view name);

// MD5 of the UTF-8 bytes, first 12 hex digits.
std::string team_uid_of(std::string_view text);

// The process-wide instance, made on first use.
const TeamNameNormalizer& get_normalizer();
std::string normalize_team_name(std::string_view name);
std::string make_team_uid(std::string_view name);

}  // namespace corvane
