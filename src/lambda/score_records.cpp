#include "lambda/score_records.h"

#include <cmath>

#include "base/json_values.h"

namespace corvane {
namespace {

ojson score_list_json(const std::vector<ScoreProb>& list) {
  ojson a = ojson::array();
  for (const auto& s : list) a.push_back(s.to_json());
  return a;
}

std::vector<ScoreProb> score_list_from(const ojson& j, const char* key) {
  std::vector<ScoreProb> out;
  if (!j.is_object()) return out;
  auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return out;
  for (const auto& e : *it) {
    if (e.is_object()) out.push_back(ScoreProb::from_json(e));
  }
  return out;
}

}  // namespace

ojson ScoreProb::to_json() const {
  ojson j = ojson::object();
  j["score"] = score;
  j["home"] = home;
  j["away"] = away;
  j["p"] = p;
  j["gd"] = gd;
  j["total"] = total;
  return j;
}

ScoreProb ScoreProb::from_json(const ojson& j) {
  ScoreProb s;
  s.score = json_str(j, "score");
  s.home = json_int_or(j, "home");
  s.away = json_int_or(j, "away");
  s.p = json_num(j, "p").value_or(0.0);
  s.gd = json_int_or(j, "gd");
  s.total = json_int_or(j, "total");
  return s;
}

ojson TicketPick::to_json() const {
  ojson j = ojson::object();
  j["score"] = score;
  j["p"] = p;
  if (k) j["k"] = *k;
  return j;
}

TicketPick TicketPick::from_json(const ojson& j) {
  TicketPick t;
  t.score = json_str(j, "score");
  t.p = json_num(j, "p").value_or(0.0);
  if (auto k = json_num(j, "k")) t.k = static_cast<int>(std::lround(*k));
  return t;
}

ojson Probs1x2::to_json() const {
  ojson j = ojson::object();
  j["主"] = home;
  j["平"] = draw;
  j["客"] = away;
  return j;
}

Probs1x2 Probs1x2::from_json(const ojson& j) {
  Probs1x2 p;
  if (!j.is_object() || j.empty()) return p;
  p.present = true;
  p.home = json_num(j, "主").value_or(0.0);
  p.draw = json_num(j, "平").value_or(0.0);
  p.away = json_num(j, "客").value_or(0.0);
  return p;
}

ojson LambdaSummary::to_json() const {
  ojson j = ojson::object();
  j["home_lambda"] = json_opt(home_lambda);
  j["away_lambda"] = json_opt(away_lambda);
  j["gd"] = json_opt(gd);
  j["total"] = json_opt(total);
  j["who"] = who;
  j["dir"] = dir;
  j["p_1x2"] = p_1x2.to_json();
  j["top"] = score_list_json(top);
  j["reasonable"] = score_list_json(reasonable);
  j["secondary"] = score_list_json(secondary);
  j["unreasonable"] = score_list_json(unreasonable);
  j["handicap_note"] = handicap_note;
  j["all_scores"] = score_list_json(all_scores);
  return j;
}

LambdaSummary LambdaSummary::from_json(const ojson& j) {
  LambdaSummary s;
  s.home_lambda = json_num(j, "home_lambda");
  s.away_lambda = json_num(j, "away_lambda");
  s.gd = json_num(j, "gd");
  s.total = json_num(j, "total");
  s.who = json_str(j, "who");
  s.dir = json_str(j, "dir");
  if (j.is_object() && j.contains("p_1x2")) s.p_1x2 = Probs1x2::from_json(j["p_1x2"]);
  s.top = score_list_from(j, "top");
  s.reasonable = score_list_from(j, "reasonable");
  s.secondary = score_list_from(j, "secondary");
  s.unreasonable = score_list_from(j, "unreasonable");
  s.handicap_note = json_str(j, "handicap_note");
  s.all_scores = score_list_from(j, "all_scores");
  return s;
}

std::vector<TicketPick> to_picks(const std::vector<ScoreProb>& scores) {
  std::vector<TicketPick> out;
  out.reserve(scores.size());
  for (const auto& s : scores) out.push_back(TicketPick{s.score, s.p, std::nullopt});
  return out;
}

}  // namespace corvane
