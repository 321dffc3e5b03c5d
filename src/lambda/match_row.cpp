#include "lambda/match_row.h"

#include "base/json_values.h"

namespace corvane {
namespace {

ojson object_or_empty(const ojson& j, const char* key) {
  if (!j.is_object()) return ojson::object();
  auto it = j.find(key);
  if (it == j.end() || !it->is_object()) return ojson::object();
  return *it;
}

}  // namespace

ojson MatchRow::to_json() const {
  ojson j = ojson::object();
  j["match_num"] = match_num;
  j["league"] = league;
  j["home"] = home;
  j["away"] = away;
  j["date"] = date;
  j["time"] = time;
  j["goal_line"] = json_opt(goal_line);
  j["hhad"] = hhad.is_object() ? hhad : ojson::object();
  j["had"] = had.is_object() ? had : ojson::object();
  j["raw_home_lambda"] = json_opt(raw_home_lambda);
  j["raw_away_lambda"] = json_opt(raw_away_lambda);
  j["home_lambda"] = json_opt(home_lambda);
  j["away_lambda"] = json_opt(away_lambda);
  j["gd"] = json_opt(gd);
  j["total"] = json_opt(total);
  j["who"] = who;
  j["summary"] = summary ? summary->to_json() : ojson(nullptr);
  j["report"] = report;
  j["error"] = error;
  if (!lambda_model.empty()) {
    j["lambda_model"] = lambda_model;
    j["model_rho"] = json_opt(model_rho);
  }
  return j;
}

MatchRow MatchRow::from_json(const ojson& j) {
  MatchRow r;
  r.match_num = json_str(j, "match_num");
  r.league = json_str(j, "league");
  r.home = json_str(j, "home");
  r.away = json_str(j, "away");
  r.date = json_str(j, "date");
  r.time = json_str(j, "time");
  r.goal_line = json_num(j, "goal_line");
  r.hhad = object_or_empty(j, "hhad");
  r.had = object_or_empty(j, "had");
  r.raw_home_lambda = json_num(j, "raw_home_lambda");
  r.raw_away_lambda = json_num(j, "raw_away_lambda");
  r.home_lambda = json_num(j, "home_lambda");
  r.away_lambda = json_num(j, "away_lambda");
  r.gd = json_num(j, "gd");
  r.total = json_num(j, "total");
  r.who = json_str(j, "who");
  ojson s = object_or_empty(j, "summary");
  if (!s.empty()) r.summary = LambdaSummary::from_json(s);
  r.report = json_str(j, "report");
  r.error = json_str(j, "error");
  r.lambda_model = json_str(j, "lambda_model");
  r.model_rho = json_num(j, "model_rho");
  return r;
}

}  // namespace corvane
