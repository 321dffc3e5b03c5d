/*
 * Builds the process-wide list of Jingcai football matches on sale. One client fetches the mix
 * pool, and falls back to had when mix yields nothing. When fewer than a third of the matches
 * carry crs odds, it also fetches the had, crs, ttg and hafu pools and copies their odds into
 * pools that are still empty. The list and its wall-clock time go into the shared cache, which is
 * served for up to JC_CACHE_TTL seconds unless forced. cache_mutex guards both the cache and the
 * stored reason of the last empty fetch, which jczq_fetch_problem reads.
 */
#include "feeds/jczq_mix_matches.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

#include "base/logging.h"
#include "feeds/jczq_mix_matches_detail.h"

namespace corvane {

namespace {

// Passed as the time window in hours (about 416 days), so the time filter keeps matches across
// that whole span.
constexpr int NO_TIME_LIMIT_HOURS = 9999;

std::shared_ptr<spdlog::logger> logger() { return get_logger("ctzc_jc_odds_bridge"); }

double wall_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Two overlapping fetches (the window's worker and another caller) may store at once.
std::mutex cache_mutex;
std::string fetch_problem;  // under cache_mutex

size_t count_with_crs(const std::vector<FeedMatch>& matches) {
  return std::count_if(matches.begin(), matches.end(), [](const FeedMatch& m) { return m.has_pool("crs"); });
}

}  // namespace

JcCache& jc_cache() {
  static JcCache cache;
  return cache;
}

std::vector<FeedMatch> parse_play(LotteryOnSaleClient& client, const std::string& play_type) {
  auto answer = client.fetch_via_api(play_type);
  if (!answer) return {};
  auto matches = client.parse_match_data(*answer);
  if (matches.empty()) return {};
  return client.filter_matches_by_time(matches, NO_TIME_LIMIT_HOURS);
}

void merge_pools(std::vector<FeedMatch>& base, const std::vector<FeedMatch>& extra,
                 const std::vector<std::string>& keys) {
  std::map<std::string, const FeedMatch*> index;
  // Only pools that are empty in base and non-empty in extra are copied, so odds already present
  // are never overwritten. For example, an empty base hhad takes extra's hhad, while a filled base
  // crs stays as it is.
  for (const auto& m : extra)
    if (!m.match_num.empty()) index[m.match_num] = &m;  // a later record with the same number wins
  for (auto& m : base) {
    auto it = index.find(m.match_num);
    if (it == index.end()) continue;
    for (const auto& key : keys) {
      const ojson* from = it->second->pool(key);
      ojson* to = m.pool(key);
      if (!from || !to) continue;
      if (!json_is_empty_value(*from) && json_is_empty_value(*to)) *to = *from;
    }
  }
}

std::vector<FeedMatch> fetch_jczq_mix_matches(bool force, const OnSaleClientOptions& options) {
  JcCache& cache = jc_cache();
  double now = wall_seconds();
  if (!force) {
    std::lock_guard lock(cache_mutex);
    // An empty cache is never served, so a fetch that stored no matches is retried on the next
    // call. The lock is released before fetching, so two callers may fetch at once and the later
    // store wins.
    if (!cache.matches.empty() && now - cache.ts < JC_CACHE_TTL) return cache.matches;
  }
  try {
    LotteryOnSaleClient client(options);
    std::vector<FeedMatch> matches = parse_play(client, "mix");
    if (matches.empty()) matches = parse_play(client, "had");
    if (!matches.empty()) {
      // The threshold is one third, with a minimum of one: 10 matches need 3 with crs odds and 2
      // matches need 1. Fewer than that triggers the single-pool fills.
      size_t need = std::max<size_t>(1, matches.size() / 3);
      if (count_with_crs(matches) < need) {
        const std::pair<const char*, std::vector<std::string>> fills[] = {
            {"had", {"had", "hhad"}}, {"crs", {"crs"}}, {"ttg", {"ttg"}}, {"hafu", {"hafu"}}};
        for (const auto& [play, keys] : fills) {
          auto extra = parse_play(client, play);
          if (!extra.empty()) merge_pools(matches, extra, keys);
        }
      }
    }
    {
      std::lock_guard lock(cache_mutex);
      cache.ts = now;
      cache.matches = matches;
      // The client's reason is kept only when the list is empty; any match clears it.
      fetch_problem = matches.empty() ? client.last_fetch_problem() : "";
    }
    logger()->info("传统足彩对照竞彩足球: 取得 {} 场混合过关在售", matches.size());
    return matches;
  } catch (const std::exception& e) {
    logger()->warn("拉取竞彩足球对阵失败，图分析将沿用传统足彩自带赔率: {}", e.what());
    std::lock_guard lock(cache_mutex);
    fetch_problem = e.what();
    // After an exception the previous list is returned whatever its age, and ts keeps its old
    // value.
    return cache.matches;
  }
}

std::string jczq_fetch_problem() {
  std::lock_guard lock(cache_mutex);
  return fetch_problem;
}

std::vector<FeedMatch> fetch_jczq_had_matches(bool force, const OnSaleClientOptions& options) {
  return fetch_jczq_mix_matches(force, options);
}

}  // namespace corvane
