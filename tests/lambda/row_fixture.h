#pragma once
// Hand-made rows for filter and ticket tests.
#include <optional>
#include <string>

#include "base/numbers.h"
#include "lambda/calibration.h"
#include "lambda/match_row.h"
#include "lambda/score_model.h"

namespace corvane::testing_rows {

// A row as the daily run builds it from graph λ (default calibration when the
// calibration file is absent).
inline MatchRow analysed(const std::string& num, const std::string& home, const std::string& away, double graph_h,
                         double graph_a, std::optional<double> line = std::nullopt,
                         const std::string& league = "英超") {
  MatchRow r;
  r.match_num = num;
  r.league = league;
  r.home = home;
  r.away = away;
  r.date = "2026-12-19";
  r.time = "23:00";
  r.goal_line = line;
  r.raw_home_lambda = round_to(graph_h, 2);
  r.raw_away_lambda = round_to(graph_a, 2);
  auto [h, a] = calibrate_lambdas(graph_h, graph_a, std::nullopt, league);
  LambdaSummary s = summarize_lambda(h, a, line, r.had);
  r.home_lambda = round_to(h, 2);
  r.away_lambda = round_to(a, 2);
  r.gd = s.gd;
  r.total = s.total;
  r.who = s.who;
  r.report = format_report(num, home, away, s);
  r.summary = s;
  return r;
}

// The row's win/draw/loss pool put on sale (as the feed passes it through); the
// reading already made is kept, so the odds are not folded into it.
inline MatchRow on_sale(MatchRow r) {
  r.had = ojson{{"win", "2.10"}, {"draw", "3.20"}, {"lose", "3.40"}};
  return r;
}

// A row with a hand-set reading (no score lists unless given), its win/draw/loss
// pool on sale.
inline MatchRow reading(double gd, double ph, double pd, double pa, const std::string& dir = "",
                        std::optional<double> line = std::nullopt, double total = 2.5, const std::string& note = "") {
  MatchRow r;
  r.match_num = "周一" + format_fixed(gd, 2);
  r.home = "主";
  r.away = "客";
  r.goal_line = line;
  r.gd = gd;
  r.total = total;
  LambdaSummary s;
  s.gd = gd;
  s.total = total;
  s.dir = parse_direction(dir).value();
  s.p_1x2 = Probs1x2{ph, pd, pa, true};
  s.handicap_note = note;
  r.summary = s;
  return on_sale(r);
}

inline MatchRow without_summary(const std::string& num) {
  MatchRow r;
  r.match_num = num;
  r.home = "甲";
  r.away = "乙";
  r.who = r.error = "图库样本不足，λ 不可用";
  return r;
}

}  // namespace corvane::testing_rows
