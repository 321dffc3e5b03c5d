#include "lambda/daily_run.h"

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>

#include "base/json_values.h"
#include "base/local_time.h"
#include "base/numbers.h"
#include "feeds/jczq_mix_matches.h"
#include "verdict/enhanced_analyzer.h"
#include "graph/local_graph_storage.h"
#include "graph/team_suggestions.h"
#include "lambda/analyzer_model.h"
#include "lambda/calibration.h"
#include "lambda/market_lambda.h"
#include "lambda/score_model.h"

namespace corvane {

namespace {

constexpr const char* NOTE_NO_LAMBDA = "图库样本不足，λ 不可用";

// First non-empty line text among the places a feed may carry it.
ojson line_source(const ojson& hhad, const ojson& extra) {
  const std::pair<const ojson*, const char*> places[] = {
      {&hhad, "goal_line"}, {&hhad, "goalLine"}, {&extra, "goal_line"}, {&extra, "handicap"}};
  for (const auto& [obj, key] : places) {
    if (!obj->is_object()) continue;
    auto it = obj->find(key);
    if (it != obj->end() && !json_is_empty_value(*it)) return *it;
  }
  return nullptr;
}

// The λ pair before calibration and where it came from.
struct RawPair {
  double home = 0;
  double away = 0;
  LambdaSource source;
  bool from_market() const { return source.kind == LambdaSourceKind::odds; }
};

RawPair raw_pair(const AnalysisResult& res, const MatchRow& row) {
  // Where the graph has no match of a side, the market prices the match better
  // than the defaults would; the other side's history is left out with it, so
  // the pair keeps the market's own balance of the two.
  const bool graph_silent = res.home_total == 0 || res.away_total == 0;
  if (graph_silent) {
    if (std::optional<MarketLambdas> m = market_lambdas(row.had, row.hhad, row.goal_line))
      return {m->home, m->away, m->source};
  }
  RawPair p{res.adjusted_poisson.home_lambda, res.adjusted_poisson.away_lambda,
            graph_silent ? LambdaSource::fallback() : LambdaSource::graph(std::min(res.home_total, res.away_total))};
  if (p.home <= 0 && p.away <= 0) {
    p.home = res.raw_poisson.home_lambda;
    p.away = res.raw_poisson.away_lambda;
  }
  return p;
}

}  // namespace

MatchRow extract_match_fields(const FeedMatch& m) {
  MatchRow row;
  row.hhad = json_object_or_empty(m.hhad);
  row.had = json_object_or_empty(m.had);
  row.goal_line = parse_goal_line(line_source(row.hhad, m.extra));
  row.match_num = m.match_num;
  row.league = m.league;
  row.home = m.home_team;
  row.away = m.away_team;
  row.date = m.match_date.substr(0, 10);
  row.time = m.match_time;
  return row;
}

std::vector<MatchRow> analyze_feed_matches(const std::vector<FeedMatch>& matches, const DayRunOptions& options) {
  auto say = [&](const std::string& line) {
    if (options.log) options.log(line);
  };
  if (matches.empty()) throw std::runtime_error("没有拉到在售场次（可能已停售或网络失败）");
  const size_t n = matches.size();
  say("共 " + std::to_string(n) + " 场，正在连接图库…");

  // The store is dropped, never closed: the daily run must not rewrite the graph file.
  auto storage = std::make_unique<LocalGraphStorage>();
  storage->connect();
  EnhancedAnalyzer analyzer(storage.get());
  // A fitted model replaces the recipe's λ pair; a match whose competition has
  // nothing to fit before its day keeps the recipe's.
  AnalyzerModel model(options.model, *storage, today_iso());
  model.attach(analyzer);

  std::set<std::string> warned;
  // A side whose partial-name candidates were turned away is said once, by that line alone.
  auto warn_unknown = [&](const std::string& name, int total, const std::string& name_note, std::string_view instead) {
    if (!options.warn || (total > 0 && name_note.empty()) || !warned.insert(name).second) return;
    options.warn(name_note.empty() ? unknown_team_notice(*storage, name, instead) : name_note);
  };

  std::vector<MatchRow> rows;
  rows.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    MatchRow row = extract_match_fields(matches[i]);
    std::string num = row.match_num.empty() ? "第" + std::to_string(i + 1) + "场" : row.match_num;
    say("[" + std::to_string(i + 1) + "/" + std::to_string(n) + "] " + num + " " + row.home + " vs " + row.away);
    if (row.home.empty() || row.away.empty()) continue;

    std::optional<LambdaSummary> summary;
    std::string note;
    double raw_h = 0, raw_a = 0, cal_h = 0, cal_a = 0;
    model.forget_last();
    try {
      AnalysisResult res = analyzer.analyze_matches(row.home, row.away, {}, row.date, row.goal_line, row.league);
      const RawPair pair = raw_pair(res, row);
      const std::string_view instead = pair.from_market() ? "按赔率分析" : "按默认值分析";
      warn_unknown(row.home, res.home_total, res.home_name_note, instead);
      warn_unknown(row.away, res.away_total, res.away_name_note, instead);
      raw_h = pair.home;
      raw_a = pair.away;
      row.lambda_source = pair.source;
      row.home_history = res.home_total;
      row.away_history = res.away_total;
      if (raw_h <= 0 || raw_a <= 0) {
        note = NOTE_NO_LAMBDA;
      } else if (pair.from_market()) {
        // The market's own reading: the calibration corrects the recipe's
        // biases, not the market's.
        cal_h = raw_h;
        cal_a = raw_a;
        summary = summarize_lambda(cal_h, cal_a, row.goal_line, row.had);
      } else if (const std::optional<FittedLambda>& fit = model.last()) {
        // Fitted on the goals themselves: the calibration, tuned on the recipe's
        // bias, would shrink it twice; its own ρ replaces the file's.
        CalibParams calib = load_calib();
        calib.dc_rho = round_to(fit->rho, 3);
        cal_h = raw_h;
        cal_a = raw_a;
        summary = summarize_lambda_with(calib, cal_h, cal_a, row.goal_line, row.had);
        row.lambda_model = model.model();
        row.model_rho = round_to(fit->rho, 3);
      } else {
        std::tie(cal_h, cal_a) = calibrate_lambdas(raw_h, raw_a, std::nullopt, row.league);
        summary = summarize_lambda(cal_h, cal_a, row.goal_line, row.had);
      }
    } catch (const std::exception& e) {
      summary.reset();
      row.lambda_model = LambdaModel::recipe;
      row.model_rho.reset();
      note = std::string("分析失败：") + e.what();
    }
    if (!summary) row.lambda_source.reset();

    if (summary) {
      std::string title = num + "  " + row.league + "  " + row.date + " " + row.time;
      row.report = format_report(title, row.home, row.away, *summary,
                                 row.lambda_model != LambdaModel::recipe
                                     ? fitted_model_note(row.lambda_model, row.model_rho.value_or(0.0))
                                     : "");
      row.raw_home_lambda = round_to(raw_h, 2);
      row.raw_away_lambda = round_to(raw_a, 2);
      row.home_lambda = round_to(cal_h, 2);
      row.away_lambda = round_to(cal_a, 2);
      row.gd = summary->gd;
      row.total = summary->total;
      row.who = summary->who;
      row.summary = std::move(summary);
      row.error = "";
    } else {
      row.report = num + " " + row.home + " vs " + row.away + "\n" + note;
      row.who = note;
      row.error = note;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<MatchRow> analyze_jingcai_matches(const DayRunOptions& options) {
  if (options.log) options.log("正在拉取竞彩在售对阵…");
  std::vector<FeedMatch> matches = fetch_jczq_mix_matches(true);
  // Say why, as the results update does, when the cause is known.
  if (matches.empty())
    if (std::string why = jczq_fetch_problem(); !why.empty())
      throw std::runtime_error("没有拉到在售场次（" + why + "）");
  return analyze_feed_matches(matches, options);
}

}  // namespace corvane
