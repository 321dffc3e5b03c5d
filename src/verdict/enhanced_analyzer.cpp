/*
 * Writes an AnalysisResult as JSON through a table of fields, reads win/draw/lose prices from feed
 * records, and implements the analyzer. analyze_matches fetches both histories through a cache,
 * grades opponent strength, takes raw λ from the recipe, rescales it by tier (or applies an
 * override), and builds a score grid. It then reads the market from the win/draw/lose odds, blends
 * model and market (or uses the model alone), and derives the signals, context and final
 * prediction from the blended grid. The store is either borrowed or created lazily in
 * ensure_connected. The history cache is emptied by close and set_as_of; the name memo is used
 * only when there is no store.
 */
#include "verdict/enhanced_analyzer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "base/json_fields.h"
#include "base/json_values.h"
#include "base/numbers.h"
#include "base/odds.h"
#include "base/text.h"
#include "graph/match_scores.h"
#include "graph/team_suggestions.h"
#include "verdict/final_prediction.h"
#include "verdict/market_blend.h"
#include "verdict/market_signals.h"
#include "verdict/market_signals_detail.h"
#include "verdict/match_context.h"
#include "verdict/verdict_json_detail.h"

namespace corvane {

// ---------------------------------------------------------------- records

namespace {

using verdict_detail::EmptyWhenAbsent;

// The first five of a history (newest first).
struct FirstFive {
  // Takes up to the first five entries; a shorter history gives a shorter array, and an empty one
  // gives [].
  static ojson write(const std::vector<GraphMatch>& ms) {
    ojson out = ojson::array();
    for (size_t i = 0; i < ms.size() && i < 5; ++i) out.push_back(ms[i]);
    return out;
  }
};

template <class T>
struct FreeRecord {
  // Writes a member through the free to_json overload for T, for entries that name a writer.
  static ojson write(const T& v) { return to_json(v); }
};

// One entry per output key. The three entries that carry a lambda fold paired home/away members,
// or the history extract, into one nested object under their key.
const JsonField<AnalysisResult> ANALYSIS_RESULT_FIELDS[] = {
    json_field<&AnalysisResult::home_team>("home_team"),
    json_field<&AnalysisResult::away_team>("away_team"),
    json_field<&AnalysisResult::home_original_name>("home_original_name"),
    json_field<&AnalysisResult::away_original_name>("away_original_name"),
    {"data_quality",
     [](const AnalysisResult& r, const char* key, ojson& out) {
       out[key] = {{"home", to_json(r.home_quality)}, {"away", to_json(r.away_quality)}};
     },
     nullptr},
    {"opponent_strength",
     [](const AnalysisResult& r, const char* key, ojson& out) {
       out[key] = {{"home", to_json(r.home_strength)}, {"away", to_json(r.away_strength)}};
     },
     nullptr},
    json_field<&AnalysisResult::raw_poisson, FreeRecord<RawPoisson>>("raw_poisson"),
    json_field<&AnalysisResult::adjusted_poisson, FreeRecord<ScoreGrid>>("adjusted_poisson"),
    json_field<&AnalysisResult::market>("market"),
    json_field<&AnalysisResult::blended>("blended"),
    json_field<&AnalysisResult::blended_probs, FreeRecord<ScoreGrid>>("blended_probs"),
    json_field<&AnalysisResult::handicap_sim, EmptyWhenAbsent<HandicapSim>>("handicap_sim"),
    json_field<&AnalysisResult::handicap_intent, EmptyWhenAbsent<HandicapIntent>>("handicap_intent"),
    json_field<&AnalysisResult::league_trap, EmptyWhenAbsent<LeagueTrap>>("league_trap"),
    json_field<&AnalysisResult::half_full>("half_full"),
    json_field<&AnalysisResult::total_tactics>("total_tactics"),
    json_field<&AnalysisResult::psychology, EmptyWhenAbsent<PsychologyGap>>("psychology"),
    json_field<&AnalysisResult::context>("context"),
    json_field<&AnalysisResult::final_prediction>("final_prediction"),
    {"data",
     [](const AnalysisResult& r, const char* key, ojson& out) {
       // The histories are cut to five matches, but the totals are the full history sizes.
       out[key] = {{"home_matches", FirstFive::write(r.home_matches)},
                   {"away_matches", FirstFive::write(r.away_matches)},
                   {"home_total", r.home_total},
                   {"away_total", r.away_total}};
     },
     nullptr},
};

// A price of a feed record (number or text); anything unreadable is 0.
double odds_value(const ojson& odds, std::initializer_list<const char*> names) {
  // The first name whose value reads as non-zero wins, so {"win":"abc","w":2.1} gives 2.1. A
  // missing, zero or unreadable value falls through to the next name.
  for (const char* name : names) {
    auto it = odds.find(name);
    if (it == odds.end()) continue;
    double v = json_number_or_text(*it).value_or(0);
    if (v != 0) return v;
  }
  return 0;
}

// The spread of the implied shares: how decisive the market is.
double market_confidence_of(const ImpliedProbs& p) {
  // Shares of 0.5, 0.3 and 0.2 give 0.3; equal shares give 0.
  return std::max({p.home, p.draw, p.away}) - std::min({p.home, p.draw, p.away});
}

}  // namespace

ojson to_json(const AnalysisResult& r) { return write_json_fields(r, ANALYSIS_RESULT_FIELDS); }

MatchOdds match_odds_from_feed(const ojson& odds_data, const ojson& match_data, const ojson& hhad_odds) {
  MatchOdds odds;
  // The handicap pool is read in every path, whichever source supplies the win/draw/lose prices.
  odds.hhad = read_odds_triple(hhad_odds);
  // A non-empty odds_data wins, and match_data is then ignored.
  if (!json_is_empty_value(odds_data)) {
    odds.had = read_odds_triple(odds_data);
    return odds;
  }
  if (!match_data.is_object() || match_data.empty()) return odds;
  const ojson* source = &json_member_or_empty(match_data, "spf_odds");
  // spf_odds is preferred; only when it is empty is the "odds" member tried.
  if (json_is_empty_value(*source)) source = &json_member_or_empty(match_data, "odds");
  if (!source->is_object()) return odds;
  OddsTriple t{odds_value(*source, {"win", "w"}), odds_value(*source, {"draw", "d"}),
               odds_value(*source, {"lose", "l"})};
  // Unless all three prices pass priced(), had stays empty and the analysis treats the match as
  // having no odds.
  if (t.priced()) odds.had = t;
  return odds;
}

// ---------------------------------------------------------------- analyzer

EnhancedAnalyzer::EnhancedAnalyzer(LocalGraphStorage* storage) : storage_(storage), owns_storage_(storage == nullptr) {}

// A borrowed store is used as given. Without one, a store is made and connected here, once. The
// normalizer is also fetched only once.
void EnhancedAnalyzer::ensure_connected() {
  if (!storage_) {
    own_storage_ = std::make_unique<LocalGraphStorage>();
    own_storage_->connect();
    storage_ = own_storage_.get();
    owns_storage_ = true;
  }
  if (!normalizer_) normalizer_ = &get_normalizer();
}

void EnhancedAnalyzer::close() {
  team_match_cache_.clear();
  // A borrowed store is never closed. After an owned store is closed, storage_ is null, so the
  // next ensure_connected makes a fresh one.
  if (owns_storage_ && own_storage_) {
    own_storage_->close();
    own_storage_.reset();
    storage_ = nullptr;
  }
}

const std::string& EnhancedAnalyzer::canonical(const std::string& name) {
  // With a store, the store's canonical lookup serves. Otherwise the result is memoised;
  // references into the unordered_map stay valid across later inserts, and the memo is never
  // cleared.
  if (storage_) return storage_->canonical_of(name);
  if (!normalizer_) normalizer_ = &get_normalizer();
  auto it = canon_memo_.find(name);
  if (it == canon_memo_.end()) it = canon_memo_.emplace(name, normalizer_->normalize(name)).first;
  return it->second;
}

std::shared_ptr<const TeamSample> EnhancedAnalyzer::cached_find_team_matches(const std::string& team_name, int limit,
                                                                             const std::string& league) {
  // One query per club: spellings the normalizer knows exactly share it; a
  // spelling matched by a part, or too short to complete, is a query of its own.
  if (!normalizer_) normalizer_ = &get_normalizer();
  const NameMatch how = normalizer_->match_query(team_name);
  // With canonical "X", limit 50 and no league, the key is "X|50|". Partial or short matches
  // append the stripped spelling, so they never share an entry with the exact name.
  std::string key = how.canonical + "|" + std::to_string(limit) + "|" + league;
  if (how.partial || how.short_name) key += "|" + strip_unicode(team_name);
  if (auto it = team_match_cache_.find(key); it != team_match_cache_.end()) {
    ++cache_hits_;
    return it->second;
  }
  ++cache_misses_;
  // The store is connected only on a miss, so cache hits need no store.
  ensure_connected();
  // The history is filtered by as_of_, which the key does not contain; this is why set_as_of
  // empties the cache.
  auto history = storage_->find_team_sample(team_name, limit, league, as_of_);
  team_match_cache_.emplace(std::move(key), history);
  return history;
}

RawPoisson EnhancedAnalyzer::simple_poisson(const std::vector<PastMatch>& home_matches,
                                            const std::vector<PastMatch>& away_matches, const std::string& home_canon,
                                            const std::string& away_canon) {
  // Team names are normalised through canonical, and each league's scale comes from its average
  // goals and home factor.
  return recipe_raw_poisson(
      home_matches, away_matches, home_canon, away_canon,
      [this](const std::string& name) -> const std::string& { return canonical(name); },
      [](const std::string& league) {
        return LeagueScale{get_league_avg_goals(league), get_league_ha_factor(league)};
      });
}

AnalysisResult EnhancedAnalyzer::analyze_matches(const std::string& home_name, const std::string& away_name,
                                                 const MatchOdds& odds, const std::string& match_date,
                                                 std::optional<double> handicap, const std::string& match_league) {
  ensure_connected();
  AnalysisResult r;
  r.home_original_name = home_name;
  r.away_original_name = away_name;

  // Histories of both sides.
  auto home_hist = cached_find_team_matches(home_name, 50, match_league);
  // Both sides use the same limit of 50 and the match's league, so repeat analyses of a club hit
  // the cache.
  auto away_hist = cached_find_team_matches(away_name, 50, match_league);
  r.home_name_note = partial_name_notice(home_name, *home_hist, match_league);
  r.away_name_note = partial_name_notice(away_name, *away_hist, match_league);
  const auto& home_matches = home_hist->matches;
  const auto& away_matches = away_hist->matches;
  r.home_team = home_hist->canonical_name;
  r.away_team = away_hist->canonical_name;
  r.home_quality = home_hist->data_quality;
  r.away_quality = away_hist->data_quality;
  r.home_matches = home_hist->newest;
  r.away_matches = away_hist->newest;
  r.home_total = home_hist->total;
  r.away_total = away_hist->total;

  // Strength of the competitions in each sample.
  r.home_strength = compute_opponent_strength(home_matches, r.home_team);
  r.away_strength = compute_opponent_strength(away_matches, r.away_team);

  // Raw λ, then rescaled to the baseline tier where the sample's tier is far from it.
  r.raw_poisson = simple_poisson(home_matches, away_matches, r.home_team, r.away_team);
  double adj_home = r.raw_poisson.home_lambda;
  double adj_away = r.raw_poisson.away_lambda;
  // Each side is rescaled independently, and only when its own strength reading asks for it.
  if (r.home_strength.need_adjustment) adj_home = normalize_lambda(adj_home, r.home_strength.avg_tier, 2.0);
  if (r.away_strength.need_adjustment) adj_away = normalize_lambda(adj_away, r.away_strength.avg_tier, 2.0);
  // An override that returns a pair replaces both adjusted λ, including any tier rescaling;
  // nullopt keeps them.
  if (lambda_override_) {
    if (auto pair = lambda_override_(r.raw_poisson.dominant_league, r.home_team, r.away_team, match_date))
      std::tie(adj_home, adj_away) = *pair;
  }
  r.adjusted_poisson = poisson_score_grid(adj_home, adj_away);

  // Market reading: real odds give a margin, the stand-in shares carry none.
  double water_rate = 0.08;
  if (ImpliedProbs probs = implied_probability_from_odds(odds.had); probs.water_rate) {
    water_rate = *probs.water_rate;
    r.market.implied_lambdas = implied_lambda_from_odds(probs);
    r.market.implied_probs = std::move(probs);
  }
  const bool market_usable = r.market.from_odds();
  // Computed even without odds, from the default shares, because both blend paths and the final
  // prediction take it.
  const double market_confidence = market_confidence_of(r.market.implied_probs);

  // Blend of model and market λ; without a market the model stands alone rather
  // than being pulled toward a made-up 1.0 / 1.0.
  r.blended = market_usable ? blend_lambdas(r.adjusted_poisson.home_lambda, r.adjusted_poisson.away_lambda,
                                            r.market.implied_lambdas.home_lambda, r.market.implied_lambdas.away_lambda,
                                            r.home_quality.tier, r.away_quality.tier, water_rate, market_confidence)
                            : model_only_blend(r.adjusted_poisson.home_lambda, r.adjusted_poisson.away_lambda,
                                               water_rate, market_confidence);
  // This grid, not the adjusted one, feeds every signal below.
  r.blended_probs = poisson_score_grid(r.blended.home_lambda, r.blended.away_lambda);
  const GridProbabilities& blended_pct = r.blended_probs.probabilities;

  // Signals, each absent when its step does not apply.
  if (handicap) r.handicap_sim = simulate_handicap_scores(r.blended_probs.score_matrix, *handicap);
  // The psychology reading compares model and market: nothing to compare without odds.
  if (market_usable) r.psychology = analyze_psychology_gap(blended_pct, r.market.implied_probs, water_rate);
  // Always called, even with both price sets empty; the function itself decides whether anything
  // applies.
  r.handicap_intent = analyze_handicap_intent(odds.had, odds.hhad, handicap);
  // Team names repeat across both samples: normalise each once.
  const NameNormalizeFn memo = [this](const std::string& name) { return canonical(name); };
  const std::string& league = r.raw_poisson.dominant_league;
  // The league-trap reading needs a dominant league, so an empty one leaves the entry absent.
  if (!league.empty()) {
    r.league_trap = analyze_league_trap(league, blended_pct, std::nullopt,
                                        signals_detail::profile_from_matches(home_matches, r.home_team, memo),
                                        signals_detail::profile_from_matches(away_matches, r.away_team, memo));
  }
  // The half/full reading takes the raw λ, not the adjusted or blended ones.
  r.half_full = predict_half_full(blended_pct, r.raw_poisson.home_lambda, r.raw_poisson.away_lambda);
  r.total_tactics = analyze_total_tactics(r.blended_probs.expected_total_goals, r.blended_probs.over_25_prob, league);
  r.context = extract_match_context(home_matches, away_matches, r.home_team, r.away_team,
                                    match_date.empty() ? std::nullopt : std::optional<std::string>(match_date), memo,
                                    as_of_, match_league);

  // Every part computed above is gathered here; the verdict draws only on these fields.
  r.final_prediction = make_final_prediction({.blended = r.blended_probs,
                                              .blend = r.blended,
                                              .market = r.market,
                                              .model = r.adjusted_poisson.probabilities,
                                              .context = r.context,
                                              .home_quality = r.home_quality,
                                              .away_quality = r.away_quality,
                                              .handicap_sim = r.handicap_sim,
                                              .psychology = r.psychology,
                                              .handicap_intent = r.handicap_intent,
                                              .league_trap = r.league_trap,
                                              .half_full = r.half_full,
                                              .total_tactics = r.total_tactics,
                                              .market_confidence = market_confidence});
  return r;
}

}  // namespace corvane
