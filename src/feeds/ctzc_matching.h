#pragma once
// Pairs traditional-pool (传统足彩) matches with the Jingcai matches on sale and
// copies the richer Jingcai odds into them. Tolerates other spellings of team
// names, missing kick-off times and official postponements; refuses ambiguous pairs.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.h"

namespace corvane {

// Largest distance between the two kick-off times of a timed match, in hours.
inline constexpr double MAX_HOURS = 48.0;
// Smallest kick-off change that counts as a postponement or advance, in hours.
inline constexpr double SHIFT_HOURS = 2.0;
extern const char* const DELAY_PURCHASE_RULE;

struct CtzcCounters {
  int matched = 0;
  int jc_total = 0;
  int delayed = 0;
};
ojson to_json(const CtzcCounters& c);

// The Jingcai on-sale list as FeedMatch records in JSON form.
using JcListFetch = std::function<std::vector<ojson>()>;

// Enriches `matches` (TraditionalMatch maps) in place. The Jingcai list is the
// mixed-pool list without `force` (a list of the last 180 s is reused), or what `fetch` gives.
CtzcCounters enrich_ctzc_matches_with_jc_odds(std::vector<ojson>& matches, bool overwrite_spf = true);
CtzcCounters enrich_ctzc_matches_with_jc_odds(std::vector<ojson>& matches, bool overwrite_spf,
                                              const JcListFetch& fetch);

// The Jingcai record of one traditional match (a marked copy when paired by names
// only), or nullopt when there is none or the pair is ambiguous.
std::optional<ojson> match_one_ctzc(const ojson& ctzc, const std::vector<ojson>& jc_list);
void apply_jc_odds(ojson& ctzc, const ojson& jc, bool overwrite_spf = true);
std::optional<std::string> detect_kickoff_shift(const ojson& ctzc, const ojson& jc, bool forced = false);

}  // namespace corvane
