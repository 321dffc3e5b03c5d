/*
 * Runs a walk-forward backtest and reports on it. run_backtest sorts the matches by date and walks
 * them one day at a time. Each match with odds is predicted only from team histories of earlier
 * days, or from a fitted model when one answers. The recipe λ are calibrated, and the model,
 * blended and market probabilities are recorded. In loop mode, each day's rows are then judged and
 * may refit the calibration used for the next day. The formatting functions that follow read the
 * finished BacktestRun: they give tables per league and per month, calib_after's lookup of the
 * calibration by date, and a CSV with one line per prediction.
 */
#include "review/backtest.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>

#include <fmt/format.h>

#include "base/json_file.h"
#include "base/numbers.h"
#include "base/plain_files.h"
#include "lambda/score_model.h"
#include "model/recipe_lambda.h"
#include "review/calib_fit.h"
#include "review/result_comparison.h"

namespace corvane {

namespace {

// Each team's sample holds at most this many matches, newest first; newest() stops there.
constexpr int HISTORY_LIMIT = 50;  // the team sample of the daily run

// Outcome index in Probs3 order: 0 home win, 1 draw, 2 away win, so 2:2 gives 1 and 0:1 gives 2.
int outcome_of(const CsvMatch& m) { return m.home_goals > m.away_goals ? 0 : m.home_goals == m.away_goals ? 1 : 2; }

// League figures as the profiles table would hold them, from the seasons before one.
struct LeagueSeason {
  LeagueScale scale;
  Probs3 base{1.0 / 3, 1.0 / 3, 1.0 / 3};
};

// For each division and chosen season, counts only matches of strictly earlier seasons; "YYYY-YY"
// strings compare in year order. For example, 100 earlier matches with 150 home and 110 away goals
// give scale (2.6, 300/260 ≈ 1.154) and base shares of outcome counts over 100. With no earlier
// matches, the default scale and a uniform base remain.
std::map<std::pair<std::string, std::string>, LeagueSeason> league_figures(const std::vector<CsvMatch>& matches,
                                                                           const std::set<std::string>& seasons) {
  std::map<std::pair<std::string, std::string>, LeagueSeason> out;
  std::set<std::string> divs;
  for (const auto& m : matches) divs.insert(m.div);
  for (const auto& div : divs)
    for (const auto& season : seasons) {
      double n = 0, home = 0, away = 0;
      Probs3 counts{0, 0, 0};
      for (const auto& m : matches) {
        if (m.div != div || season_of(m.date) >= season) continue;
        ++n;
        home += m.home_goals;
        away += m.away_goals;
        counts[outcome_of(m)] += 1;
      }
      LeagueSeason fig;
      // Both counts must be positive, or the mean and the home share would divide by zero.
      if (n > 0 && home + away > 0) {
        fig.scale = {(home + away) / n, 2 * home / (home + away)};
        fig.base = {counts[0] / n, counts[1] / n, counts[2] / n};
      }
      out[{div, season}] = fig;
    }
  return out;
}

Probs3 probs_of(const Probs1x2& p) { return {p.home, p.draw, p.away}; }

// The calibration loop of the program, run on the backtest's days: each day's
// rows are judged, put in the ledger and refitted from by the same steps as
// `corvane --compare`; only the store is memory instead of files.
class CalibrationLoop {
 public:
  explicit CalibrationLoop(CalibParams start) : calib_(std::move(start)) {}
  const CalibParams& calib() const { return calib_; }
  const ojson& ledger() const { return ledger_; }

  // After the day's matches: true when the calibration was refitted.
  bool compare_day(const std::string& day, std::vector<MatchRow>& rows, const std::vector<HistoryMatch>& results) {
    // The day's rows are judged against the results, and the day's summary is added to the ledger
    // before any refit is tried.
    const ComparisonResult cmp = judge_rows(rows, results);
    add_to_ledger(ledger_, day, cmp.summary);
    // Marks where this day's fit items start, so they can be swapped for items read from the
    // rescored rows.
    const size_t first = compared_.size();
    std::vector<FitItem> items = fit_items_of_day(rows, cmp);
    compared_.insert(compared_.end(), items.begin(), items.end());
    // The callback hands the refit every compared item so far, this day's included.
    std::optional<CalibParams> fresh = refit_after_compare(calib_, items, [&] { return compared_; });
    if (!fresh) return false;
    calib_ = std::move(*fresh);
    // The archive keeps the day's rows rescored under the refit: later refits read those.
    for (auto& row : rows) rescore_row(row, calib_);
    // Drops the day's items built under the old scoring and rebuilds them from the rescored rows,
    // using the same judgement, so later refits see the day as it is archived.
    compared_.resize(first);
    items = fit_items_of_day(rows, cmp);
    compared_.insert(compared_.end(), items.begin(), items.end());
    return true;
  }

 private:
  CalibParams calib_;
  std::vector<FitItem> compared_;
  ojson ledger_ = ojson::object();
};

}  // namespace

// A mode missing from CALIBRATION_MODES falls back to the key "loop".
std::string_view calibration_mode_key(CalibrationMode mode) {
  for (const auto& info : CALIBRATION_MODES)
    if (info.mode == mode) return info.key;
  return "loop";
}

std::optional<CalibrationMode> parse_calibration_mode(std::string_view key) {
  for (const auto& info : CALIBRATION_MODES)
    if (info.key == key) return info.mode;
  return std::nullopt;
}

// Seasons start in July. "2023-03-15" gives start 2022 and "2022-23"; "2023-08-01" gives
// "2023-24". std::stoi throws when the first characters are not digits.
std::string season_of(const std::string& date) {
  int y = std::stoi(date.substr(0, 4));
  int m = std::stoi(date.substr(5, 2));
  int start = m >= 7 ? y : y - 1;
  return fmt::format("{}-{:02d}", start, (start + 1) % 100);
}

// Only digits, '-' and '/' are allowed, and the digits are joined. "2223" becomes 2022 and 23;
// "2022/23" becomes 2022 and 23. The four-digit form always lands in the 2000s, and "2224" fails
// the consecutive-year check.
std::optional<std::string> parse_season(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9')
      digits += c;
    else if (c != '-' && c != '/')
      return std::nullopt;
  int start = 0, end = 0;
  if (digits.size() == 4) {
    start = 2000 + std::stoi(digits.substr(0, 2));
    end = std::stoi(digits.substr(2, 2));
  } else if (digits.size() == 6) {
    start = std::stoi(digits.substr(0, 4));
    end = std::stoi(digits.substr(4, 2));
  } else {
    return std::nullopt;
  }
  if ((start + 1) % 100 != end) return std::nullopt;
  return fmt::format("{}-{:02d}", start, end);
}

// Three ordered outcomes need only two cumulative gaps, because the third is always zero. For p =
// {0.5, 0.3, 0.2} and outcome 2, c1 = 0.5 and c2 = 0.8, giving 0.445; for outcome 0, c1 = -0.5 and
// c2 = -0.2, giving 0.145.
double rps(const Probs3& p, int outcome) {
  double c1 = p[0] - (outcome == 0 ? 1.0 : 0.0);
  double c2 = p[0] + p[1] - (outcome <= 1 ? 1.0 : 0.0);
  return (c1 * c1 + c2 * c2) / 2.0;
}

// The 1e-6 floor turns a zero probability into a loss of about 13.8 instead of infinity.
double log_loss(const Probs3& p, int outcome) { return -std::log(std::max(1e-6, p[outcome])); }

BacktestRun run_backtest(const std::vector<CsvMatch>& input, const BacktestOptions& opt) {
  // A stable sort on the date string keeps the input order within a day; YYYY-MM-DD strings sort
  // chronologically.
  std::vector<CsvMatch> matches = input;
  std::stable_sort(matches.begin(), matches.end(),
                   [](const CsvMatch& a, const CsvMatch& b) { return a.date < b.date; });

  BacktestRun run;
  run.model = lambda_model_name(opt.model);
  run.calibration = opt.calibration;
  run.start_calib = opt.calib;
  CalibrationLoop loop(opt.calib);
  std::set<std::string> seasons = opt.seasons;
  // With no seasons chosen, the two latest distinct seasons found in the data are used.
  if (seasons.empty()) {
    std::set<std::string> all;
    for (const auto& m : matches) all.insert(season_of(m.date));
    for (auto it = all.rbegin(); it != all.rend() && seasons.size() < 2; ++it) seasons.insert(*it);
  }
  run.seasons.assign(seasons.begin(), seasons.end());
  // Figures are built for every division with every chosen season, so the lookup by a scored
  // match's division and season always finds an entry.
  const auto figures = league_figures(matches, seasons);
  // A match is scored only when it has odds, is in a chosen season and passes the league filter,
  // if one is set.
  auto evaluated = [&](const CsvMatch& m) {
    return m.odds && seasons.count(season_of(m.date)) && (opt.leagues.empty() || opt.leagues.count(m.div));
  };

  // Per competition, every played match for the fit (the fit reads only earlier days).
  std::map<std::string, std::vector<PlayedMatch>> played;
  // The lists hold matches of every date; separating earlier from later rests on the day number
  // passed to lambdas().
  for (const auto& m : matches)
    played[m.div].push_back({*day_number(m.date), m.home, m.away, m.home_goals, m.away_goals});
  FitPlan plan;
  plan.dc = opt.dc;
  plan.refit_days = opt.weekly_refit ? 7 : 1;
  plan.warm_start = true;
  const std::vector<PlayedMatch> none;
  // May return null, in which case every match keeps the recipe λ.
  std::unique_ptr<FittedLambdaModel> fitted_model = make_fitted_model(
      opt.model,
      [&](const std::string& competition) -> const std::vector<PlayedMatch>& {
        auto it = played.find(competition);
        return it == played.end() ? none : it->second;
      },
      plan);

  // Team histories, oldest first; grown after each day is read.
  std::unordered_map<std::string, std::vector<PastMatch>> history;
  // Team names are used exactly as the files spell them.
  const CanonicalFn same = [](const std::string& name) -> const std::string& { return name; };

  // Counted before the walk so the progress callback can report a total.
  size_t days_total = 0;
  for (size_t i = 0; i < matches.size(); ++i)
    if (evaluated(matches[i]) && (i == 0 || matches[i].date != matches[i - 1].date || !evaluated(matches[i - 1])))
      ++days_total;
  size_t days_done = 0;

  auto newest = [&](const std::string& team) {
    std::vector<PastMatch> out;
    auto it = history.find(team);
    if (it == history.end()) return out;
    const auto& all = it->second;
    // Walks from the end of the oldest-first history, so the sample comes out newest first.
    for (size_t k = all.size(); k > 0 && out.size() < HISTORY_LIMIT; --k) out.push_back(all[k - 1]);
    return out;
  };

  for (size_t begin = 0; begin < matches.size();) {
    size_t end = begin;
    while (end < matches.size() && matches[end].date == matches[begin].date) ++end;
    const std::string& date = matches[begin].date;
    const int day = *day_number(date);
    // Tracks whether the day scored anything, so progress is reported only for such days.
    bool any = false;
    std::vector<MatchRow> rows;
    std::vector<HistoryMatch> results;
    for (size_t i = begin; i < end; ++i) {
      const CsvMatch& m = matches[i];
      if (!evaluated(m)) continue;
      any = true;
      const std::string season = season_of(m.date);
      const LeagueSeason& fig = figures.at({m.div, season});
      const std::vector<PastMatch> home_sample = newest(m.home);
      const std::vector<PastMatch> away_sample = newest(m.away);
      RawPoisson raw =
          recipe_raw_poisson(home_sample, away_sample, m.home, m.away, same, [&](const std::string& league) {
            auto f = figures.find({league, season});
            return f == figures.end() ? LeagueScale{} : f->second.scale;
          });

      BacktestPrediction p;
      p.match = m;
      p.season = season;
      p.model = lambda_model_name(LambdaModel::recipe);
      // A copy, so a fitted ρ set below stays with this match and never reaches the loop's
      // calibration.
      CalibParams calib = loop.calib();
      // The tier of these leagues is unknown, so the sample is not rescaled (the
      // default tier asks for no adjustment), as in the daily run.
      double lh = raw.home_lambda, la = raw.away_lambda;
      p.raw_home_lambda = lh;
      p.raw_away_lambda = la;
      bool fitted = false;
      if (fitted_model) {
        // The competition is the sample's dominant league, or the match's division when the sample
        // names none.
        const std::string competition = raw.dominant_league.empty() ? m.div : raw.dominant_league;
        if (std::optional<FittedLambda> fit = fitted_model->lambdas(competition, m.home, m.away, day)) {
          // The analyzer's grid keeps λ to 2 decimals; the row reads it from there.
          lh = round_to(fit->home_lambda, 2);
          la = round_to(fit->away_lambda, 2);
          p.raw_home_lambda = lh;
          p.raw_away_lambda = la;
          p.rho = fit->rho;
          calib.dc_rho = p.rho;
          fitted = true;
          p.model = lambda_model_name(opt.model);
        }
      }
      // Only recipe λ are calibrated; fitted λ are used as rounded.
      if (!fitted && opt.calibration != CalibrationMode::none)
        std::tie(lh, la) = calibrate_lambdas(lh, la, calib, m.div);
      if (!fitted) p.rho = calib_value(calib.dc_rho, 0.0);
      p.home_lambda = lh;
      p.away_lambda = la;

      // The on-sale odds texts: the closing prices with 2 decimals.
      ojson had = {{"win", format_fixed((*m.odds)[0], 2)},
                   {"draw", format_fixed((*m.odds)[1], 2)},
                   {"lose", format_fixed((*m.odds)[2], 2)}};
      // `alone` is the model without odds; `shown` blends in the had odds as the summary shows
      // them.
      LambdaSummary alone = summarize_lambda_with(calib, lh, la, std::nullopt, nullptr);
      LambdaSummary shown = summarize_lambda_with(calib, lh, la, std::nullopt, had);
      p.model_p = probs_of(alone.p_1x2);
      p.blend_p = probs_of(shown.p_1x2);
      auto market = had_1x2(had);
      // When no market probabilities can be read from the odds, the market column repeats the
      // model.
      p.market_p = market ? probs_of(*market) : p.model_p;
      p.base_p = fig.base;
      p.model_dir = direction_key(alone.dir);
      p.blend_dir = direction_key(shown.dir);
      const std::string score = std::to_string(m.home_goals) + ":" + std::to_string(m.away_goals);
      // The score text "h:a" is matched against the reasonable scores and the first three of the
      // top list.
      for (const auto& s : alone.reasonable) p.in_reasonable = p.in_reasonable || s.score == score;
      for (size_t k = 0; k < alone.top.size() && k < 3; ++k) p.in_top3 = p.in_top3 || alone.top[k].score == score;
      if (opt.calibration == CalibrationMode::loop) {
        // The day's row as the daily run archives it, and its result as the results database holds it.
        MatchRow row;
        // Numbers "001", "002", … by position among the day's rows; results share the number,
        // which pairs them when fit items are built.
        row.match_num = fmt::format("{:03d}", rows.size() + 1);
        row.league = m.div;
        row.home = m.home;
        row.away = m.away;
        row.date = m.date;
        row.had = had;
        row.raw_home_lambda = p.raw_home_lambda;
        row.raw_away_lambda = p.raw_away_lambda;
        row.home_lambda = shown.home_lambda;
        row.away_lambda = shown.away_lambda;
        row.gd = shown.gd;
        row.total = shown.total;
        row.who = shown.who;
        row.summary = std::move(shown);
        if (fitted) {
          row.lambda_model = opt.model;
          row.model_rho = p.rho;
        } else {
          // The source records the smaller of the two teams' sample counts.
          row.lambda_source = LambdaSource::graph(std::min(raw.home_match_count, raw.away_match_count));
        }
        HistoryMatch result;
        result.match_date = m.date;
        result.match_num = row.match_num;
        result.league = m.div;
        result.home_team = m.home;
        result.away_team = m.away;
        result.score = score;
        rows.push_back(std::move(row));
        results.push_back(std::move(result));
      }
      p.calib = std::move(calib);
      run.predictions.push_back(std::move(p));
    }
    // The hook sees the rows before compare_day may rescore them in place.
    if (!rows.empty() && opt.before_compare) opt.before_compare(date, rows, results);
    // A refit is stored under the compared day and first used by the next day's matches.
    if (!rows.empty() && loop.compare_day(date, rows, results)) run.refits.push_back({date, loop.calib()});
    // The day's results become history only after the whole day is read.
    for (size_t i = begin; i < end; ++i) {
      const CsvMatch& m = matches[i];
      // Every match of the day enters both teams' histories, including those without odds.
      PastMatch pm{m.date, m.home, m.away, m.div, m.home_goals, m.away_goals, {}};
      history[m.home].push_back(pm);
      history[m.away].push_back(std::move(pm));
    }
    if (any && opt.progress) opt.progress(++days_done, days_total);
    begin = end;
  }
  if (opt.calibration == CalibrationMode::loop) run.ledger = loop.ledger();
  return run;
}

namespace {

// Order matches the outcome index, so a label's position is its outcome.
const char* DIR_LABELS[3] = {"主", "平", "客"};

// Running sums give the mean and its standard error from the sample variance. Values 1 and 3 give
// mean 2, sq 10 and (10 − 8)/1 = 2, so se = √(2/2) = 1. The clamp at zero absorbs rounding below
// zero.
struct Stats {
  double sum = 0, sq = 0;
  size_t n = 0;
  void add(double v) {
    sum += v;
    sq += v * v;
    ++n;
  }
  double mean() const { return n ? sum / n : 0; }
  double se() const {
    if (n < 2) return 0;
    double m = mean();
    return std::sqrt(std::max(0.0, (sq - n * m * m) / (n - 1)) / n);
  }
};

// Ties go to the lower index: equal home and draw calls home.
int argmax(const Probs3& p) {
  int best = 0;
  for (int k = 1; k < 3; ++k)
    if (p[k] > p[best]) best = k;
  return best;
}

// Each source gets mean RPS and log loss, paired differences from the market with standard errors,
// the direction hit rate and mean probabilities. The market's own differences are zero and shown
// as a dash.
std::string table_of(const std::string& title, const std::vector<const BacktestPrediction*>& rows) {
  struct Source {
    const char* name;
    Probs3 BacktestPrediction::*probs;
  };
  const Source sources[] = {{"模型", &BacktestPrediction::model_p},
                            {"展示混合", &BacktestPrediction::blend_p},
                            {"市场", &BacktestPrediction::market_p},
                            {"基准频率", &BacktestPrediction::base_p}};
  std::string out = title + fmt::format("（{} 场）\n", rows.size());
  if (rows.empty()) return out;
  out += fmt::format("  {:<8} {:>7} {:>18} {:>8} {:>18} {:>7} {:>16}\n", "", "RPS", "对市场差 ± 标准误", "对数损失",
                     "对市场差 ± 标准误", "方向命中", "主/平/客 均值");
  for (const Source& s : sources) {
    Stats r, l, dr, dl, hit;
    Probs3 mean{0, 0, 0};
    for (const auto* p : rows) {
      int o = outcome_of(p->match);
      const Probs3& q = p->*s.probs;
      double rv = rps(q, o), lv = log_loss(q, o);
      r.add(rv);
      l.add(lv);
      dr.add(rv - rps(p->market_p, o));
      dl.add(lv - log_loss(p->market_p, o));
      int call = argmax(q);
      // Model and blend hits use the summary's stored direction, which the draw gap decides,
      // rather than the largest probability. A label not found gives index 3, which never matches
      // and counts as a miss.
      if (s.probs == &BacktestPrediction::model_p)
        call = std::find(DIR_LABELS, DIR_LABELS + 3, p->model_dir) - DIR_LABELS;
      if (s.probs == &BacktestPrediction::blend_p)
        call = std::find(DIR_LABELS, DIR_LABELS + 3, p->blend_dir) - DIR_LABELS;
      hit.add(call == o ? 1.0 : 0.0);
      for (int k = 0; k < 3; ++k) mean[k] += q[k] / rows.size();
    }
    bool is_market = s.probs == &BacktestPrediction::market_p;
    std::string d1 = is_market ? "—" : fmt::format("{:+.4f} ± {:.4f}", dr.mean(), dr.se());
    std::string d2 = is_market ? "—" : fmt::format("{:+.4f} ± {:.4f}", dl.mean(), dl.se());
    out += fmt::format("  {:<8} {:>7.4f} {:>18} {:>8.4f} {:>18} {:>7.1f}% {:>6.2f}/{:.2f}/{:.2f}\n", s.name, r.mean(),
                       d1, l.mean(), d2, hit.mean() * 100, mean[0], mean[1], mean[2]);
  }
  Probs3 actual{0, 0, 0};
  Stats reasonable, top3, lambda_total, goals;
  for (const auto* p : rows) {
    actual[outcome_of(p->match)] += 1.0 / rows.size();
    reasonable.add(p->in_reasonable);
    top3.add(p->in_top3);
    lambda_total.add(p->home_lambda + p->away_lambda);
    goals.add(static_cast<double>(p->match.home_goals) + p->match.away_goals);
  }
  out += fmt::format(
      "  实际主/平/客 {:.2f}/{:.2f}/{:.2f}；比分落在合理 {:.1f}%，前三 {:.1f}%；λ 总量均值 {:.2f}，进球均值 {:.2f}\n",
      actual[0], actual[1], actual[2], reasonable.mean() * 100, top3.mean() * 100, lambda_total.mean(), goals.mean());
  return out;
}

std::string join(const std::vector<std::string>& v, const char* sep) {
  std::string out;
  for (size_t k = 0; k < v.size(); ++k) out += (k ? sep : "") + v[k];
  return out;
}

// Quotes a field holding a comma, quote or newline and doubles its quotes, so a"b,c becomes
// "a""b,c".
std::string csv_field(const std::string& s) {
  if (s.find_first_of(",\"\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

std::string format_backtest_table(const BacktestRun& run) {
  std::map<std::string, std::vector<const BacktestPrediction*>> by_league;
  std::vector<const BacktestPrediction*> all;
  size_t fallback = 0;
  for (const auto& p : run.predictions) {
    by_league[p.match.div].push_back(&p);
    all.push_back(&p);
    // Counts predictions whose λ came from another model than the run's, which the header reports
    // as recipe fallbacks.
    if (p.model != run.model) ++fallback;
  }
  std::string out = fmt::format("λ 模型 {} · 校准 {} · 赛季 {}\n", run.model, calibration_mode_key(run.calibration),
                                join(run.seasons, ", "));
  if (fallback) out += fmt::format("  （{} 场无可拟合的更早场次，沿用配方 λ）\n", fallback);
  for (const auto& [league, rows] : by_league) out += table_of("联赛 " + league, rows);
  // The total table appears only when there are at least two leagues.
  if (by_league.size() > 1) out += table_of("合计", all);
  return out;
}

// Refits are in date order; the last one on or before `date` wins, by string comparison. With
// refits on 2023-01-10 and 2023-02-03, "2023-01-31" gives the first.
const CalibParams& calib_after(const BacktestRun& run, const std::string& date) {
  const CalibParams* out = &run.start_calib;
  for (const auto& step : run.refits) {
    if (step.date > date) break;
    out = &step.calib;
  }
  return *out;
}

std::vector<MonthFigures> month_figures(const BacktestRun& run) {
  std::map<std::string, MonthFigures> months;
  for (const auto& p : run.predictions) {
    // The map keys months as YYYY-MM, so the output ascends by month, and every entry has n of at
    // least 1 before the division.
    MonthFigures& f = months[p.match.date.substr(0, 7)];
    const int o = outcome_of(p.match);
    ++f.n;
    f.rps_model += rps(p.model_p, o);
    f.rps_blend += rps(p.blend_p, o);
    f.rps_market += rps(p.market_p, o);
    f.lambda_total += p.home_lambda + p.away_lambda;
    f.goals += p.match.home_goals + p.match.away_goals;
    for (int k = 0; k < 3; ++k) f.mean_p[k] += p.model_p[k];
    f.actual[o] += 1;
  }
  std::vector<MonthFigures> out;
  for (auto& [month, f] : months) {
    f.month = month;
    const double n = static_cast<double>(f.n);
    for (double* v : {&f.rps_model, &f.rps_blend, &f.rps_market, &f.lambda_total, &f.goals}) *v /= n;
    for (int k = 0; k < 3; ++k) {
      f.mean_p[k] /= n;
      f.actual[k] /= n;
    }
    out.push_back(f);
  }
  return out;
}

std::string format_backtest_months(const BacktestRun& run) {
  const bool loop = run.calibration == CalibrationMode::loop;
  std::string out = fmt::format("逐月（λ 模型 {} · 校准 {}）\n", run.model, calibration_mode_key(run.calibration));
  out += fmt::format("  {:<7} {:>4} {:>7} {:>8} {:>7} {:>7} {:>14} {:>14}", "月份", "场次", "模型RPS", "混合RPS",
                     "市场RPS", "λ总量", "模型主/平/客", "实际主/平/客");
  if (loop) out += "   月末校准 总量× gd_shrink 主场 fav_fade dir_gap";
  out += "\n";
  for (const MonthFigures& f : month_figures(run)) {
    out +=
        fmt::format("  {:<7} {:>6} {:>9.4f} {:>9.4f} {:>9.4f} {:>7.2f} {:>6.3f}/{:.3f}/{:.3f} {:>6.3f}/{:.3f}/{:.3f}",
                    f.month, f.n, f.rps_model, f.rps_blend, f.rps_market, f.lambda_total, f.mean_p[0], f.mean_p[1],
                    f.mean_p[2], f.actual[0], f.actual[1], f.actual[2]);
    if (loop) {
      // "-31" as a string bound covers every day of any month, shorter months included.
      const CalibParams& c = calib_after(run, f.month + "-31");
      // Parameters never set are shown at these default values.
      out += fmt::format("   {:>14.3f} {:>9.3f} {:>+5.3f} {:>8.3f} {:>7.3f}", calib_value(c.total_scale, 1.0),
                         calib_value(c.gd_shrink, 1.0), calib_value(c.home_shift, 0.0), calib_value(c.fav_fade, 0.0),
                         calib_value(c.dir_gap, 0.07));
    }
    out += "\n";
  }
  return out;
}

// One line per prediction of every run, in run order. Odds are always present, because only
// matches with odds are predicted.
void write_backtest_csv(const std::filesystem::path& file, const std::vector<BacktestRun>& runs) {
  std::string out =
      "model,div,season,date,home,away,fthg,ftag,odds_home,odds_draw,odds_away,raw_home_lambda,raw_away_lambda,"
      "home_lambda,away_lambda,rho,model_home,model_draw,model_away,blend_home,blend_draw,blend_away,market_home,"
      "market_draw,market_away,base_home,base_draw,base_away,model_dir,blend_dir,in_reasonable,in_top3,rps_model,"
      "rps_blend,rps_market,rps_base,calibration,total_scale,gd_shrink,home_shift,fav_fade,dir_gap,dc_rho\n";
  // The numbers use format_shortest's shortest text.
  auto num = [](double v) { return format_shortest(v); };
  for (const auto& run : runs)
    for (const auto& p : run.predictions) {
      const CsvMatch& m = p.match;
      int o = outcome_of(m);
      std::vector<std::string> f = {p.model,
                                    csv_field(m.div),
                                    p.season,
                                    m.date,
                                    csv_field(m.home),
                                    csv_field(m.away),
                                    std::to_string(m.home_goals),
                                    std::to_string(m.away_goals)};
      for (double v : *m.odds) f.push_back(num(v));
      for (double v : {p.raw_home_lambda, p.raw_away_lambda, p.home_lambda, p.away_lambda, p.rho}) f.push_back(num(v));
      for (const Probs3* q : {&p.model_p, &p.blend_p, &p.market_p, &p.base_p})
        for (double v : *q) f.push_back(num(v));
      f.push_back(p.model_dir);
      f.push_back(p.blend_dir);
      f.push_back(p.in_reasonable ? "1" : "0");
      f.push_back(p.in_top3 ? "1" : "0");
      for (const Probs3* q : {&p.model_p, &p.blend_p, &p.market_p, &p.base_p}) f.push_back(num(rps(*q, o)));
      f.emplace_back(calibration_mode_key(run.calibration));
      const CalibParams& c = p.calib;
      // An unset parameter leaves its field empty.
      for (const auto* v : {&c.total_scale, &c.gd_shrink, &c.home_shift, &c.fav_fade, &c.dir_gap, &c.dc_rho})
        f.push_back(*v ? num(**v) : "");
      out += join(f, ",") + "\n";
    }
  write_user_file(file, out);
}

}  // namespace corvane
