/*
 * Turns the analysis records (raw Poisson rates, score grids, whole results) into JSON and back,
 * and runs the match analysis that fills them. analyze_matches calls _ensure_connected first, then
 * reads each side's cached history, computes attack and defence rates with recipe_raw_poisson,
 * rescales them by competition tier, builds a score grid, and reads the market from the chosen
 * odds. It then blends model and market rates, draws a second grid from the blend, and passes both
 * grids to the signal steps and the final prediction. The analyzer keeps a history cache keyed by
 * canonical name and limit, a name memo and possibly its own storage, and close() clears the cache
 * and releases only storage it created.
 */
#include "graph/enhanced_analyzer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "base/json_values.h"
#include "base/numbers.h"
#include "graph/final_prediction.h"
#include "graph/market_blend.h"
#include "graph/market_signals.h"
#include "graph/match_context.h"
#include "graph/match_scores.h"

namespace corvane {

namespace {

// Each pair becomes a two-element array rather than an object member, so order and repeated keys
// survive; e.g. {"1:0", 12.3} is written as ["1:0", 12.3].
ojson pairs_to_json(const std::vector<std::pair<std::string, double>>& pairs) {
  ojson out = ojson::array();
  for (const auto& [k, v] : pairs) out.push_back(ojson::array({k, v}));
  return out;
}

// Anything other than an array gives an empty list, and an element that is not exactly a [string,
// number] pair is skipped rather than failing the whole read.
std::vector<std::pair<std::string, double>> pairs_from_json(const ojson& j) {
  std::vector<std::pair<std::string, double>> out;
  if (!j.is_array()) return out;
  for (const auto& p : j)
    if (p.is_array() && p.size() == 2 && p[0].is_string() && p[1].is_number())
      out.emplace_back(p[0].get<std::string>(), p[1].get<double>());
  return out;
}

// An odds value of a feed record (number or text); anything unreadable is 0.
double odds_value(const ojson& odds, std::initializer_list<const char*> names) {
  // Names are tried in order and the first nonzero reading wins, so {"win": "0", "w": 2.1} gives
  // 2.1 because the zero from "win" falls through to "w".
  for (const char* name : names) {
    auto it = odds.find(name);
    if (it == odds.end()) continue;
    double v = 0;
    if (it->is_number())
      v = it->get<double>();
    else if (it->is_string())
      v = parse_number(it->get<std::string>()).value_or(0);
    if (v != 0) return v;
  }
  return 0;
}

// Missing keys and non-objects both yield a reference to one static empty object, so callers can
// chain lookups without checks and the reference outlives any temporary.
const ojson& field_or_empty(const ojson& j, const char* key) {
  static const ojson empty = ojson::object();
  if (!j.is_object()) return empty;
  auto it = j.find(key);
  return it == j.end() ? empty : *it;
}

}  // namespace

// ---------------------------------------------------------------- records

ojson to_json(const RawPoisson& r) {
  // These keys are the ones raw_poisson_from_json reads back; renaming one on only one side would
  // make that field load as json_num_or's default.
  ojson j = json_object(11);
  j["home_lambda"] = r.home_lambda;
  j["away_lambda"] = r.away_lambda;
  j["home_attack_index"] = r.home_attack_index;
  j["home_defense_index"] = r.home_defense_index;
  j["away_attack_index"] = r.away_attack_index;
  j["away_defense_index"] = r.away_defense_index;
  j["home_match_count"] = r.home_match_count;
  j["away_match_count"] = r.away_match_count;
  j["league_avg_goals"] = r.league_avg_goals;
  j["ha_factor"] = r.ha_factor;
  j["dominant_league"] = r.dominant_league;
  return j;
}

// Input that is not an object yields a default-constructed RawPoisson, and each missing field
// takes the default of its reader.
RawPoisson raw_poisson_from_json(const ojson& j) {
  RawPoisson r;
  if (!j.is_object()) return r;
  r.home_lambda = json_num_or(j, "home_lambda");
  r.away_lambda = json_num_or(j, "away_lambda");
  r.home_attack_index = json_num_or(j, "home_attack_index");
  r.home_defense_index = json_num_or(j, "home_defense_index");
  r.away_attack_index = json_num_or(j, "away_attack_index");
  r.away_defense_index = json_num_or(j, "away_defense_index");
  r.home_match_count = json_int_or(j, "home_match_count");
  r.away_match_count = json_int_or(j, "away_match_count");
  r.league_avg_goals = json_num_or(j, "league_avg_goals");
  r.ha_factor = json_num_or(j, "ha_factor");
  r.dominant_league = json_str(j, "dominant_league");
  return r;
}

ojson to_json(const ScoreGrid& g) {
  ojson j = json_object(8);
  j["home_lambda"] = g.home_lambda;
  j["away_lambda"] = g.away_lambda;
  // Probabilities are written as a nested object of three percentages, the form _poisson_probs
  // leaves them in.
  j["probabilities"] = {{"home", g.probabilities.home}, {"draw", g.probabilities.draw}, {"away", g.probabilities.away}};
  j["top_scores"] = pairs_to_json(g.top_scores);
  j["over_25_prob"] = g.over_25_prob;
  j["over_35_prob"] = g.over_35_prob;
  j["expected_total_goals"] = g.expected_total_goals;
  ojson matrix = ojson::object();
  // Grid keys are distinct scores, so entries go straight in.
  auto& cells = matrix.get_ref<ojson::object_t&>();
  // Reserving and appending skips the per-key lookup that indexing would do, and the cells keep
  // the grid's row-major order.
  cells.reserve(g.score_matrix.size());
  for (const auto& [k, v] : g.score_matrix) cells.emplace_back(k, v);
  j["score_matrix"] = std::move(matrix);
  return j;
}

// Missing parts stay at their defaults: probabilities are read only from an object, and any matrix
// cell whose value is not a number is dropped.
ScoreGrid score_grid_from_json(const ojson& j) {
  ScoreGrid g;
  if (!j.is_object()) return g;
  g.home_lambda = json_num_or(j, "home_lambda");
  g.away_lambda = json_num_or(j, "away_lambda");
  const ojson& p = field_or_empty(j, "probabilities");
  if (p.is_object()) g.probabilities = {json_num_or(p, "home"), json_num_or(p, "draw"), json_num_or(p, "away")};
  g.top_scores = pairs_from_json(field_or_empty(j, "top_scores"));
  g.over_25_prob = json_num_or(j, "over_25_prob");
  g.over_35_prob = json_num_or(j, "over_35_prob");
  g.expected_total_goals = json_num_or(j, "expected_total_goals");
  const ojson& m = field_or_empty(j, "score_matrix");
  if (m.is_object())
    for (const auto& [k, v] : m.items())
      if (v.is_number()) g.score_matrix.emplace_back(k, v.get<double>());
  return g;
}

ojson to_json(const AnalysisResult& r) {
  // Only the five matches at the front of each side's list are written, so a round trip through
  // analysis_result_from_json keeps at most five; home_total and away_total still carry the full
  // counts.
  auto first5 = [](const std::vector<GraphMatch>& ms) {
    ojson out = ojson::array();
    for (size_t i = 0; i < ms.size() && i < 5; ++i) out.push_back(ms[i]);
    return out;
  };
  ojson j = json_object(20);
  j["home_team"] = r.home_team;
  j["away_team"] = r.away_team;
  j["home_original_name"] = r.home_original_name;
  j["away_original_name"] = r.away_original_name;
  j["data_quality"] = {{"home", to_json(r.home_quality)}, {"away", to_json(r.away_quality)}};
  j["opponent_strength"] = {{"home", to_json(r.home_strength)}, {"away", to_json(r.away_strength)}};
  j["raw_poisson"] = to_json(r.raw_poisson);
  j["adjusted_poisson"] = to_json(r.adjusted_poisson);
  j["market"] = r.market;
  j["blended"] = r.blended;
  j["blended_probs"] = to_json(r.blended_probs);
  j["handicap_sim"] = r.handicap_sim;
  j["handicap_intent"] = r.handicap_intent;
  j["league_trap"] = r.league_trap;
  j["half_full"] = r.half_full;
  j["total_tactics"] = r.total_tactics;
  j["psychology"] = r.psychology;
  j["context"] = r.context;
  j["final_prediction"] = r.final_prediction;
  j["data"] = {{"home_matches", first5(r.home_matches)},
               {"away_matches", first5(r.away_matches)},
               {"home_total", r.home_total},
               {"away_total", r.away_total}};
  return j;
}

AnalysisResult analysis_result_from_json(const ojson& j) {
  AnalysisResult r;
  if (!j.is_object()) return r;
  // A field that is missing or not an object becomes an empty object, so every record member holds
  // an object after loading.
  auto record = [&](const char* key) {
    const ojson& v = field_or_empty(j, key);
    return v.is_object() ? v : ojson::object();
  };
  r.home_team = json_str(j, "home_team");
  r.away_team = json_str(j, "away_team");
  r.home_original_name = json_str(j, "home_original_name");
  r.away_original_name = json_str(j, "away_original_name");
  const ojson dq = record("data_quality");
  r.home_quality = data_quality_from_json(field_or_empty(dq, "home"));
  r.away_quality = data_quality_from_json(field_or_empty(dq, "away"));
  const ojson os = record("opponent_strength");
  // The 2.5 and 未知 defaults apply only when the side's object exists but lacks the field;
  // need_adjustment is true only for a stored boolean true, not for a truthy string or number.
  for (auto [key, target] : {std::pair{"home", &r.home_strength}, std::pair{"away", &r.away_strength}}) {
    const ojson& s = field_or_empty(os, key);
    if (!s.is_object()) continue;
    target->avg_tier = json_num_or(s, "avg_tier", 2.5);
    target->tier_label = json_str(s, "tier_label", "未知");
    auto it = s.find("need_adjustment");
    target->need_adjustment = it != s.end() && it->is_boolean() && it->get<bool>();
  }
  r.raw_poisson = raw_poisson_from_json(field_or_empty(j, "raw_poisson"));
  r.adjusted_poisson = score_grid_from_json(field_or_empty(j, "adjusted_poisson"));
  r.market = record("market");
  r.blended = record("blended");
  r.blended_probs = score_grid_from_json(field_or_empty(j, "blended_probs"));
  r.handicap_sim = record("handicap_sim");
  r.handicap_intent = record("handicap_intent");
  r.league_trap = record("league_trap");
  r.half_full = record("half_full");
  r.total_tactics = record("total_tactics");
  r.psychology = record("psychology");
  r.context = record("context");
  r.final_prediction = record("final_prediction");
  const ojson data = record("data");
  for (auto [key, target] : {std::pair{"home_matches", &r.home_matches}, std::pair{"away_matches", &r.away_matches}}) {
    const ojson& list = field_or_empty(data, key);
    if (list.is_array()) target->assign(list.begin(), list.end());
  }
  r.home_total = json_int_or(data, "home_total");
  r.away_total = json_int_or(data, "away_total");
  return r;
}

// ---------------------------------------------------------------- helpers

std::optional<ojson> _select_match_odds(const ojson& odds_data, const ojson& match_data) {
  // Explicit odds_data is returned as it stands. Otherwise spf_odds of match_data is used, or odds
  // when spf_odds is empty. For example, spf_odds {"w":"2.10","d":"3.2","l":"3.5"} gives
  // {"win":2.1,"draw":3.2,"lose":3.5}, while a missing or zero price gives nullopt.
  if (!json_is_empty_value(odds_data)) return odds_data;
  if (json_is_empty_value(match_data) || !match_data.is_object()) return std::nullopt;
  const ojson* source = &field_or_empty(match_data, "spf_odds");
  if (json_is_empty_value(*source)) source = &field_or_empty(match_data, "odds");
  if (!source->is_object()) return std::nullopt;
  double win = odds_value(*source, {"win", "w"});
  double draw = odds_value(*source, {"draw", "d"});
  double lose = odds_value(*source, {"lose", "l"});
  if (win > 0 && draw > 0 && lose > 0) return ojson{{"win", win}, {"draw", draw}, {"lose", lose}};
  return std::nullopt;
}

// ---------------------------------------------------------------- analyzer

EnhancedAnalyzer::EnhancedAnalyzer(LocalGraphStorage* storage) : _storage(storage), _owns_storage(storage == nullptr) {}

// Storage is created and connected only on first use when none was passed in; the normalizer
// pointer is fetched once and reused.
void EnhancedAnalyzer::_ensure_connected() {
  if (!_storage) {
    _own_storage = std::make_unique<LocalGraphStorage>();
    _own_storage->connect();
    _storage = _own_storage.get();
    _owns_storage = true;
  }
  if (!_normalizer) _normalizer = &get_normalizer();
}

// The cache is cleared on every close because its samples came from the storage. Only storage this
// analyzer created is closed and dropped, and borrowed storage stays set in _storage.
void EnhancedAnalyzer::close() {
  _team_match_cache.clear();
  if (_owns_storage && _own_storage) {
    _own_storage->close();
    _own_storage.reset();
    _storage = nullptr;
  }
}

// With storage, the storage's own canonical form is used; without it, each name is normalised once
// and then served from _canon_memo.
const std::string& EnhancedAnalyzer::canonical(const std::string& name) {
  if (_storage) return _storage->canonical_of(name);
  if (!_normalizer) _normalizer = &get_normalizer();
  auto it = _canon_memo.find(name);
  if (it == _canon_memo.end()) it = _canon_memo.emplace(name, _normalizer->normalize(name)).first;
  return it->second;
}

// The key joins the canonical name and the limit, so two spellings of one club share an entry,
// while the same club at another limit is fetched again. The shared pointer lets callers keep a
// sample after the cache is cleared.
std::shared_ptr<const TeamSample> EnhancedAnalyzer::_cached_find_team_matches(const std::string& team_name,
                                                                              int limit) {
  std::string key = canonical(team_name) + "|" + std::to_string(limit);
  if (auto it = _team_match_cache.find(key); it != _team_match_cache.end()) {
    ++_cache_hits;
    return it->second;
  }
  ++_cache_misses;
  _ensure_connected();
  // The storage is queried with the name as given; only the cache key uses the canonical form.
  auto history = _storage->find_team_sample(team_name, limit);
  _team_match_cache.emplace(std::move(key), history);
  return history;
}

RawPoisson EnhancedAnalyzer::_simple_poisson(const std::vector<PastMatch>& home_matches,
                                             const std::vector<PastMatch>& away_matches,
                                             const std::string& home_canon, const std::string& away_canon) {
  // Binds the generic recipe to this analyzer's name canonicalisation and the league goal and
  // home-advantage tables.
  return recipe_raw_poisson(
      home_matches, away_matches, home_canon, away_canon,
      [this](const std::string& name) -> const std::string& { return canonical(name); },
      [](const std::string& league) { return LeagueScale{get_league_avg_goals(league), get_league_ha_factor(league)}; });
}

// Builds each side's attack and defence indexes from its own sample, measured against the dominant
// league's per-side goal average. Each λ is then the product of one side's attack, the other
// side's defence and the side average; the home λ also takes the home-advantage factor. Both λ are
// clamped to the LAMBDA_MIN and LAMBDA_MAX bounds.
RawPoisson recipe_raw_poisson(const std::vector<PastMatch>& home_matches, const std::vector<PastMatch>& away_matches,
                              const std::string& home_canon, const std::string& away_canon,
                              const CanonicalFn& canonical, const LeagueScaleFn& scale) {
  // Dominant league: most frequent competition over both samples, first met on ties.
  std::vector<std::pair<std::string_view, int>> counts;
  // Matches with an empty league are skipped. If no match names a league, dominant stays empty and
  // scale("") decides the averages.
  for (const auto* list : {&home_matches, &away_matches})
    for (const auto& m : *list) {
      const std::string& name = m.league;
      if (name.empty()) continue;
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == name; });
      if (it == counts.end())
        counts.emplace_back(name, 1);
      else
        ++it->second;
    }
  std::string dominant;
  int best = 0;
  // The strict > keeps the first league met on a tie: home leagues A, A, B and away league B give
  // A 2, B 2, so A is dominant.
  for (const auto& [name, n] : counts)
    if (n > best) {
      best = n;
      dominant = name;
    }

  const LeagueScale league = scale(dominant);
  const double avg = league.avg_goals;
  const double ha = league.ha_factor;
  // Indexes are relative to one side's share of the league's total goals, so an
  // average side sits at 1.0 like the prior and an unknown team.
  const double side_avg = avg / 2.0;

  struct Sample {
    int n = 0;
    long long scored = 0;
    long long conceded = 0;
  };
  // A match counts only when both scores are present, and it is read from the home side's view
  // only when the canonical home name equals canon; every other counted match is read from the
  // away side's view.
  auto sample = [&](const std::vector<PastMatch>& matches, const std::string& canon) {
    Sample s;
    for (const auto& m : matches) {
      if (!has_both_scores(m)) continue;
      long long hs = read_whole_score(m.home_score);
      long long as = read_whole_score(m.away_score);
      bool at_home = canonical(m.home_team_name) == canon;
      s.scored += at_home ? hs : as;
      s.conceded += at_home ? as : hs;
      ++s.n;
    }
    return s;
  };
  Sample h = sample(home_matches, home_canon);
  Sample a = sample(away_matches, away_canon);

  // For example, 15 goals in 10 matches with a side average of 1.3 gives 1.5 / 1.3 ≈ 1.15; an
  // empty sample gives 1.0. regularize_index then adjusts each rate by its sample size.
  auto rate = [&](long long goals, int n) { return n > 0 ? (static_cast<double>(goals) / n) / side_avg : 1.0; };
  double home_attack = regularize_index(rate(h.scored, h.n), h.n);
  double home_defense = regularize_index(rate(h.conceded, h.n), h.n);
  double away_attack = regularize_index(rate(a.scored, a.n), a.n);
  double away_defense = regularize_index(rate(a.conceded, a.n), a.n);

  // For example, home attack 1.2, away defence 1.1, side average 1.3 and home factor 1.1 give 1.2
  // × 1.1 × 1.3 × 1.1 ≈ 1.89 before the clamp. The away λ has no home factor.
  double home_lambda = std::clamp(home_attack * away_defense * side_avg * ha, LAMBDA_MIN, LAMBDA_MAX);
  double away_lambda = std::clamp(away_attack * home_defense * side_avg, LAMBDA_MIN, LAMBDA_MAX);

  RawPoisson r;
  // Rounding to two places comes after the clamp, and each λ is computed from the unrounded
  // indexes.
  r.home_lambda = round_to(home_lambda, 2);
  r.away_lambda = round_to(away_lambda, 2);
  r.home_attack_index = round_to(home_attack, 2);
  r.home_defense_index = round_to(home_defense, 2);
  r.away_attack_index = round_to(away_attack, 2);
  r.away_defense_index = round_to(away_defense, 2);
  r.home_match_count = h.n;
  r.away_match_count = a.n;
  r.league_avg_goals = avg;
  r.ha_factor = ha;
  r.dominant_league = dominant;
  return r;
}

namespace {
// "{i}:{j}" for the grid's scores, made once.
std::string score_label(int i, int j) {
  // The 256 labels from 0:0 to 15:15 are built once, on first call, as a function-local static.
  // Index i × 16 + j finds a label, e.g. 2:1 at 33, and scores outside that square are formatted
  // on each call.
  constexpr int SIDE = 16;
  static const std::vector<std::string> labels = [] {
    std::vector<std::string> out;
    for (int a = 0; a < SIDE; ++a)
      for (int b = 0; b < SIDE; ++b) out.push_back(fmt::format("{}:{}", a, b));
    return out;
  }();
  if (i < 0 || j < 0 || i >= SIDE || j >= SIDE) return fmt::format("{}:{}", i, j);
  return labels[static_cast<size_t>(i * SIDE + j)];
}
}  // namespace

// Fills a (max_goals + 1)² grid of independent Poisson probabilities in row-major order (0:0, 0:1,
// …). Mass above max_goals on either side is not counted, so the three outcome percentages can sum
// to slightly under 100. Expected total goals comes from the λ, not the truncated grid.
ScoreGrid EnhancedAnalyzer::_poisson_probs(double home_lambda, double away_lambda, int max_goals) {
  ScoreGrid g;
  g.home_lambda = round_to(home_lambda, 2);
  g.away_lambda = round_to(away_lambda, 2);
  double home = 0, draw = 0, away = 0, over25 = 0, over35 = 0;
  double fact_i = 1;
  for (int i = 0; i <= max_goals; ++i) {
    // The factorials grow by one multiplication per row and column instead of being recomputed for
    // each cell.
    if (i > 0) fact_i *= i;
    double fact_j = 1;
    for (int j = 0; j <= max_goals; ++j) {
      if (j > 0) fact_j *= j;
      double p = (std::pow(home_lambda, i) * std::exp(-home_lambda) / fact_i) *
                 (std::pow(away_lambda, j) * std::exp(-away_lambda) / fact_j);
      g.score_matrix.emplace_back(score_label(i, j), p);
      if (i > j)
        home += p;
      else if (i == j)
        draw += p;
      else
        away += p;
      // "Over 2.5" means a total of at least 3 goals, and "over 3.5" at least 4.
      if (i + j > 2) over25 += p;
      if (i + j > 3) over35 += p;
    }
  }
  auto pct = [](double p) { return round_to(p * 100.0, 1); };
  g.probabilities = {pct(home), pct(draw), pct(away)};
  // Indexes are sorted instead of the pairs, leaving the matrix in grid order. The stable sort
  // keeps equal probabilities in grid order, so ties among the top five favour lower home scores.
  std::vector<size_t> sorted(g.score_matrix.size());
  for (size_t k = 0; k < sorted.size(); ++k) sorted[k] = k;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](size_t x, size_t y) { return g.score_matrix[x].second > g.score_matrix[y].second; });
  for (size_t k = 0; k < sorted.size() && k < 5; ++k)
    g.top_scores.emplace_back(g.score_matrix[sorted[k]].first, pct(g.score_matrix[sorted[k]].second));
  g.over_25_prob = pct(over25);
  g.over_35_prob = pct(over35);
  g.expected_total_goals = round_to(home_lambda + away_lambda, 2);
  return g;
}

AnalysisResult EnhancedAnalyzer::analyze_matches(const std::string& home_name, const std::string& away_name,
                                                 const ojson& odds_data, const std::string& match_date,
                                                 const ojson& match_data, std::optional<double> handicap,
                                                 const ojson& hhad_odds) {
  _ensure_connected();
  AnalysisResult r;
  r.home_original_name = home_name;
  r.away_original_name = away_name;

  // Histories of both sides.
  auto home_hist = _cached_find_team_matches(home_name, 50);
  auto away_hist = _cached_find_team_matches(away_name, 50);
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
  r.raw_poisson = _simple_poisson(home_matches, away_matches, r.home_team, r.away_team);
  double adj_home = r.raw_poisson.home_lambda;
  double adj_away = r.raw_poisson.away_lambda;
  // Only a side whose sample's tier needs adjustment is rescaled toward tier 2.0, each side on its
  // own.
  if (r.home_strength.need_adjustment) adj_home = normalize_lambda(adj_home, r.home_strength.avg_tier, 2.0);
  if (r.away_strength.need_adjustment) adj_away = normalize_lambda(adj_away, r.away_strength.avg_tier, 2.0);
  // When set, the override replaces both λ after the tier rescaling, so its pair is used even
  // where a side was rescaled.
  if (_lambda_override) {
    if (auto pair = _lambda_override(r.raw_poisson.dominant_league, r.home_team, r.away_team, match_date))
      std::tie(adj_home, adj_away) = *pair;
  }
  r.adjusted_poisson = _poisson_probs(adj_home, adj_away);

  // Market reading. The odds record to read is chosen here; the market unit turns
  // it into implied probabilities and λ.
  ojson implied_probs = {{"home", 0.33}, {"draw", 0.34}, {"away", 0.33}};
  ojson implied_lambdas = {{"home_lambda", 1.0}, {"away_lambda", 1.0}};
  double water_rate = 0.08;
  // Odds are usable when they give a margin: the fallback probabilities carry none.
  bool market_usable = false;
  std::optional<ojson> odds = _select_match_odds(odds_data, match_data);
  if (odds) {
    ojson probs = implied_probability_from_odds(*odds);
    if (probs.contains("water_rate")) {
      market_usable = true;
      implied_probs = std::move(probs);
      implied_lambdas = implied_lambda_from_odds(implied_probs);
      water_rate = json_num(implied_probs, "water_rate").value_or(0.08);
    }
  }
  double market_confidence = 0;
  {
    // Confidence is the spread between the largest and smallest implied probability, e.g. 0.50 /
    // 0.28 / 0.22 gives 0.28, while the defaults give 0.34 − 0.33 = 0.01. A missing or non-numeric
    // value is read as 0.33.
    double hi = -1, lo = 2;
    for (const char* k : {"home", "draw", "away"}) {
      double v = implied_probs.contains(k) && implied_probs[k].is_number() ? implied_probs[k].get<double>() : 0.33;
      hi = std::max(hi, v);
      lo = std::min(lo, v);
    }
    market_confidence = hi - lo;
  }
  r.market = {{"implied_probs", implied_probs}, {"implied_lambdas", implied_lambdas}};

  // Blend of model and market λ; without a market the model stands alone rather
  // than being pulled toward a made-up 1.0 / 1.0.
  r.blended = market_usable
                  ? blend_lambdas(r.adjusted_poisson.home_lambda, r.adjusted_poisson.away_lambda,
                                  json_num(implied_lambdas, "home_lambda").value_or(1.0),
                                  json_num(implied_lambdas, "away_lambda").value_or(1.0), r.home_quality.tier,
                                  r.away_quality.tier, water_rate, market_confidence)
                  : model_only_blend(r.adjusted_poisson.home_lambda, r.adjusted_poisson.away_lambda, water_rate,
                                     market_confidence);
  // The second grid uses the blended λ, falling back to the adjusted ones when the blend record
  // lacks them.
  r.blended_probs = _poisson_probs(json_num(r.blended, "home_lambda").value_or(r.adjusted_poisson.home_lambda),
                                   json_num(r.blended, "away_lambda").value_or(r.adjusted_poisson.away_lambda));
  // The grid is converted once; its probabilities and score matrix feed every signal step below.
  const ojson blended_grid = to_json(r.blended_probs);
  const ojson& blended_pct = blended_grid["probabilities"];

  // Signals, each an empty record when its step does not apply.
  const ojson handicap_line = handicap ? ojson(*handicap) : ojson();
  // A handicap simulation needs both a handicap line and a non-empty grid; otherwise handicap_sim
  // keeps its default.
  if (handicap && !r.blended_probs.score_matrix.empty())
    r.handicap_sim = simulate_handicap_scores(blended_grid["score_matrix"], handicap_line);
  // The psychology reading compares model and market: nothing to compare without odds.
  if (market_usable && !json_is_empty_value(implied_probs) && !json_is_empty_value(blended_pct))
    r.psychology = analyze_psychology_gap(blended_pct, implied_probs, water_rate);
  // Handicap intent reads the caller's odds_data, not the odds chosen from match_data, so it runs
  // only when both odds_data and hhad_odds are given.
  if (!json_is_empty_value(odds_data) && !json_is_empty_value(hhad_odds))
    r.handicap_intent = analyze_handicap_intent(odds_data, hhad_odds, handicap_line);
  // Team names repeat across both samples: normalise each once.
  const NameNormalizeFn memo = [this](const std::string& name) { return canonical(name); };
  const std::string& league = r.raw_poisson.dominant_league;
  // The league trap needs a dominant league, so samples with no named competitions skip it.
  if (!league.empty() && !json_is_empty_value(blended_pct)) {
    r.league_trap = analyze_league_trap(league, blended_pct, std::nullopt,
                                        _profile_from_matches(home_matches, r.home_team, memo),
                                        _profile_from_matches(away_matches, r.away_team, memo));
  }
  const ojson raw = to_json(r.raw_poisson);
  r.half_full = predict_half_full(blended_grid, raw);
  r.total_tactics = analyze_total_tactics(blended_grid, raw, league);
  r.context = extract_match_context(home_matches, away_matches, r.home_team, r.away_team,
                                    match_date.empty() ? std::nullopt : std::optional<std::string>(match_date), memo);

  // The final step receives the blended grid together with the blend's divergence and weights.
  ojson blended_record = blended_grid;
  for (const char* key : {"divergence", "model_weight", "market_weight"}) blended_record[key] = r.blended[key];
  r.final_prediction = _make_final_prediction(to_json(r.adjusted_poisson), blended_record, r.market, r.context,
                                              to_json(r.home_quality), to_json(r.away_quality), handicap_line,
                                              water_rate, r.handicap_sim, r.psychology, r.handicap_intent,
                                              r.league_trap, r.half_full, r.total_tactics, market_confidence);
  return r;
}

}  // namespace corvane
