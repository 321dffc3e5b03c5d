#pragma once
// The cache and the steps of the mixed-pool list, named for tests.
// Included only by the unit and its tests.
#include <string>
#include <vector>

#include "feeds/jczq_mix_matches.h"

namespace corvane {

constexpr double JC_CACHE_TTL = 180.0;

struct JcCache {
  double ts = 0.0;                 // wall-clock seconds of the last completed fetch
  std::vector<FeedMatch> matches;  // its list
};
// The process-wide cache. fetch_jczq_mix_matches guards its own reads and stores;
// direct access is for tests.
JcCache& jc_cache();

// One play type fetched and parsed by the given client, no time limit.
std::vector<FeedMatch> parse_play(LotteryOnSaleClient& client, const std::string& play_type);
// Fills pools of base (keys in order) from extra records with the same match_num.
void merge_pools(std::vector<FeedMatch>& base, const std::vector<FeedMatch>& extra,
                 const std::vector<std::string>& keys);

}  // namespace corvane
