/*
 * Converts a FeedMatch to and from a JSON object. Text fields map through TEXT_KEYS and pools
 * through pool(). Any key that is neither lands in extra, and to_json writes extra back after the
 * known fields.
 */
#include "feeds/feed_match.h"

namespace corvane {

namespace {

// Must stay in the same order as the texts arrays in to_json and from_json, which are paired with
// it by index.
const char* const TEXT_KEYS[] = {"match_num", "league",    "match_date", "match_time", "match_datetime",
                                 "home_team", "away_team", "home_rank",  "away_rank"};

}  // namespace

ojson* FeedMatch::pool(std::string_view key) {
  // Shares the key lookup with the const overload; the result points into this non-const object,
  // so writing through it is allowed.
  return const_cast<ojson*>(static_cast<const FeedMatch*>(this)->pool(key));
}

const ojson* FeedMatch::pool(std::string_view key) const {
  if (key == "had") return &had;
  if (key == "hhad") return &hhad;
  if (key == "ttg") return &ttg;
  if (key == "crs") return &crs;
  if (key == "hafu") return &hafu;
  return nullptr;
}

bool FeedMatch::has_pool(std::string_view key) const {
  const ojson* p = pool(key);
  // An empty pool counts as not offered, just as a null one does.
  return p && !p->is_null() && !p->empty();
}

ojson FeedMatch::to_json() const {
  const std::string* texts[] = {&match_num, &league,    &match_date, &match_time, &match_datetime,
                                &home_team, &away_team, &home_rank,  &away_rank};
  ojson j = ojson::object();
  for (size_t i = 0; i < std::size(TEXT_KEYS); ++i) j[TEXT_KEYS[i]] = *texts[i];
  j["single_had"] = single_had;
  j["single_hhad"] = single_hhad;
  for (auto key : POOL_KEYS) {
    const ojson* p = pool(key);
    // pool() never returns nullptr here because every POOL_KEYS entry is mapped; pools left null
    // are not written.
    if (!p->is_null()) j[std::string(key)] = *p;
  }
  // Extra keys are written last, so one that equals a field name replaces that field's value.
  if (extra.is_object())
    for (const auto& [k, v] : extra.items()) j[k] = v;
  return j;
}

FeedMatch FeedMatch::from_json(const ojson& j) {
  FeedMatch m;
  if (!j.is_object()) return m;
  std::string* texts[] = {&m.match_num, &m.league,    &m.match_date, &m.match_time, &m.match_datetime,
                          &m.home_team, &m.away_team, &m.home_rank,  &m.away_rank};
  for (size_t i = 0; i < std::size(TEXT_KEYS); ++i) *texts[i] = json_str(j, TEXT_KEYS[i]);
  auto flag = [&](const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
  };
  m.single_had = flag("single_had");
  m.single_hhad = flag("single_hhad");
  for (const auto& [k, v] : j.items()) {
    // A pool key with an empty or non-object value is dropped, not put in extra.
    if (ojson* p = m.pool(k)) {
      if (v.is_object() && !v.empty()) *p = v;
      continue;
    }
    bool known = k == "single_had" || k == "single_hhad";
    for (const char* t : TEXT_KEYS) known = known || k == t;
    if (!known) m.extra[k] = v;
  }
  return m;
}

}  // namespace corvane
