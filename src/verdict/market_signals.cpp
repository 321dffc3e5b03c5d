/*
 * Turns the model's outcome shares, the two price triples, the competition name and club form into
 * market warnings. analyze_psychology_gap compares the market and model share of each outcome
 * against an 8-point band. analyze_handicap_intent compares the plain and handicap home prices and
 * shares. analyze_league_trap matches the league name against LEAGUE_TRAP_RULES, adds club-form
 * traps from detect_team_coldspots and drops repeats. Those club-form checks read TeamProfile
 * values built by profile_from_matches, so a caller builds the profiles first. Each result type
 * writes its JSON through its own field table in the anonymous namespace.
 */
#include "verdict/market_signals.h"
#include "verdict/market_signals_detail.h"

#include <algorithm>
#include <cmath>

#include "base/json_values.h"
#include "base/numbers.h"
#include "base/text.h"
#include "base/json_fields.h"
#include "verdict/market_blend.h"
#include "verdict/verdict_json_detail.h"

namespace corvane {

// Every rule with any key found as a substring of the league name adds its trap, so one name can
// hit several rules. This array order is also the order of the traps in the joined warning. Risk
// is one of 高, 中 or 低, which analyze_league_trap ranks in that order.
const std::array<LeagueTrapRule, 11> LEAGUE_TRAP_RULES = {{
    {{"韩职", "K联赛"}, "平局陷阱", "韩职平局概率偏高，排名接近时易出平局", "中"},
    {{"英联赛杯", "英联杯"}, "大轮换", "英联赛杯强队常大幅轮换，冷门频出", "高"},
    {{"意大利杯", "意杯"}, "大轮换", "意大利杯强队常轮换，弱旅爆冷概率高", "高"},
    {{"日联赛杯", "日联杯", "J联赛杯", "YBC卢万杯"}, "大轮换", "日联赛杯轮换大、战意不均，不宜当联赛盘口对待", "高"},
    {{"欧罗巴", "欧联", "欧会"}, "战意波动", "欧战小组赛球队战意差异大，谨防强队留力", "中"},
    {{"巴甲", "巴西甲"}, "主场优势弱", "巴甲主客场差距小，客场爆冷概率高", "中"},
    {{"日职"}, "强队客场不稳", "日职榜首客场面对中下游球队常爆冷", "中"},
    {{"荷甲"}, "大球属性", "荷甲进攻开放，总进球偏高，慎买小球", "低"},
    {{"法乙"}, "低比分平局", "法乙进球偏少，平局和1-0小球概率高", "中"},
    {{"挪超"}, "领头羊双线作战", "挪超领头羊(如博德闪耀)常面临欧战+联赛双线，客场可能因轮换/疲劳爆冷", "中"},
    {{"葡超"}, "豪门开局慢热", "葡超新赛季初豪门防线磨合不足，面对保级队可能爆冷", "中"},
}};

namespace {

// Percent figures in summary and trap text are shown with no decimals through format_fixed.
std::string whole(double x) { return format_fixed(x, 0); }

Trap trap_record(const std::string& trap, const std::string& desc, const std::string& risk) {
  return {trap, desc, risk};
}

// Each table lists member-to-key pairs in output order, and the to_json methods below pass the
// table to write_json_fields.
const JsonField<OutcomeGap> OUTCOME_GAP_FIELDS[] = {
    json_field<&OutcomeGap::outcome>("outcome"),
    json_field<&OutcomeGap::market_percent>("market_percent"),
    json_field<&OutcomeGap::model_percent>("model_percent"),
    json_field<&OutcomeGap::gap_percent>("gap_percent"),
    json_field<&OutcomeGap::status>("status"),
};

const JsonField<PsychologyGap> PSYCHOLOGY_FIELDS[] = {
    {"gaps",
     [](const PsychologyGap& r, const char* key, ojson& out) {
       // The three outcomes are nested under one "gaps" object keyed home, draw and away, each
       // written by its own OutcomeGap::to_json.
       out[key] = {{"home", r.home.to_json()}, {"draw", r.draw.to_json()}, {"away", r.away.to_json()}};
     },
     nullptr},
    json_field<&PsychologyGap::overheated, verdict_detail::StringListCodec>("overheated"),
    json_field<&PsychologyGap::undervalued, verdict_detail::StringListCodec>("undervalued"),
    json_field<&PsychologyGap::cold_risk>("cold_risk"),
    json_field<&PsychologyGap::summary>("summary"),
};

const JsonField<HandicapIntent> HANDICAP_INTENT_FIELDS[] = {
    json_field<&HandicapIntent::intent>("intent"),     json_field<&HandicapIntent::wear_score>("wear_score"),
    json_field<&HandicapIntent::gap_home>("gap_home"), json_field<&HandicapIntent::keep_rate>("keep_rate"),
    json_field<&HandicapIntent::detail>("detail"),     json_field<&HandicapIntent::risk>("risk"),
};

const JsonField<Trap> TRAP_FIELDS[] = {
    json_field<&Trap::trap>("trap"),
    json_field<&Trap::desc>("desc"),
    json_field<&Trap::risk>("risk"),
};

const JsonField<LeagueTrap> LEAGUE_TRAP_FIELDS[] = {
    json_field<&LeagueTrap::traps>("traps"),
    json_field<&LeagueTrap::trap_warning>("trap_warning"),
    json_field<&LeagueTrap::top_risk>("top_risk"),
};

}  // namespace

ojson OutcomeGap::to_json() const { return write_json_fields(*this, OUTCOME_GAP_FIELDS); }
ojson PsychologyGap::to_json() const { return write_json_fields(*this, PSYCHOLOGY_FIELDS); }
ojson HandicapIntent::to_json() const { return write_json_fields(*this, HANDICAP_INTENT_FIELDS); }
ojson Trap::to_json() const { return write_json_fields(*this, TRAP_FIELDS); }
ojson LeagueTrap::to_json() const { return write_json_fields(*this, LEAGUE_TRAP_FIELDS); }

PsychologyGap analyze_psychology_gap(const GridProbabilities& model_probs_pct, const ImpliedProbs& market_probs,
                                     double /*water_rate*/) {
  PsychologyGap r;
  struct Outcome {
    OutcomeGap* gap;
    const char* label;
    double model;
    double market;
  };
  const Outcome outcomes[] = {{&r.home, "主胜", model_probs_pct.home, market_probs.home},
                              {&r.draw, "平局", model_probs_pct.draw, market_probs.draw},
                              {&r.away, "客胜", model_probs_pct.away, market_probs.away}};

  std::vector<std::string> overheated, undervalued;
  double max_abs_all = 0.0, max_abs_under = 0.0;
  for (const auto& o : outcomes) {
    double model = o.model;
    // Market shares arrive as fractions and model shares as percent, so only the market side is
    // scaled.
    double market = o.market * 100.0;
    double gap = market - model;
    std::string status = "正常";
    double gap_pct = round_to(gap, 1);
    if (gap >= 8.0) {
      status = "过热";
      overheated.push_back(o.label);
    } else if (gap <= -8.0) {
      status = "过冷";
      undervalued.push_back(o.label);
      // Only undervalued gaps feed max_abs_under, which the undervalued summary quotes.
      max_abs_under = std::max(max_abs_under, std::fabs(gap_pct));
    }
    // This maximum covers all three outcomes, so the overheated summary quotes the largest
    // absolute gap of any outcome, including a negative one.
    max_abs_all = std::max(max_abs_all, std::fabs(gap_pct));
    *o.gap = {o.label, round_to(market, 1), round_to(model, 1), gap_pct, status};
  }

  std::string summary;
  // An overheated outcome takes the summary even when another outcome is undervalued; the
  // undervalued list then appears only in its own field.
  if (!overheated.empty()) {
    summary = "市场对" + join(overheated, "、") + "存在过热追捧（超出模型" + whole(max_abs_all) + "pt），防范冷门";
  } else if (!undervalued.empty()) {
    summary = "市场忽略" + join(undervalued, "、") + "（模型概率高于市场" + whole(max_abs_under) + "pt）";
  } else {
    summary = "市场与模型判断基本一致，无明显心理误差";
  }

  // cold_risk is set exactly when at least one outcome is overheated.
  r.cold_risk = !overheated.empty();
  r.overheated = std::move(overheated);
  r.undervalued = std::move(undervalued);
  r.summary = std::move(summary);
  return r;
}

std::optional<HandicapIntent> analyze_handicap_intent(const std::optional<OddsTriple>& odds,
                                                      const std::optional<OddsTriple>& hhad_odds,
                                                      std::optional<double> handicap) {
  // Any price that is missing, not a number or not above 0 makes the pool unreadable.
  if (!odds || !hhad_odds || !odds->priced() || !hhad_odds->priced()) return std::nullopt;
  // Both triples passed priced(), so every price here is a number above 0.
  const double w = odds->win, d = odds->draw, l = odds->lose;
  const double hw_o = hhad_odds->win, hd_o = hhad_odds->draw, hl_o = hhad_odds->lose;

  // Handicap home price minus plain home price. Shares come from implied_shares, so keep_rate is
  // the part of the plain home share that survives the line. Example: prices 1.50 and 2.10 give
  // gap_home 0.60. Shares 0.62 and 0.40 give keep_rate 0.645, so wear_score is clamp(19.5) = 19.5
  // and the branch below picks 谨慎穿盘.
  double gap_home = hw_o - w;
  double home_p = implied_shares(w, d, l).home;
  const ImpliedShares handicap_shares = implied_shares(hw_o, hd_o, hl_o);
  double hw = handicap_shares.home, hd = handicap_shares.draw, hl = handicap_shares.away;

  double keep_rate = hw / home_p;
  // Any keep_rate at or below 0.45 gives 0, and any at or above 1.45 gives 100.
  double wear_score = std::clamp((keep_rate - 0.45) * 100.0, 0.0, 100.0);

  std::string intent;
  std::optional<std::string> risk;
  // The branches are tried in order and either test is enough, so a price gap of 0.05 or less
  // gives 看好穿盘 whatever keep_rate is. Risk is set only in the last two branches.
  if (keep_rate >= 0.8 || gap_home <= 0.05) {
    intent = "看好穿盘";
  } else if (keep_rate >= 0.6 || gap_home <= 0.35) {
    intent = "谨慎穿盘";
  } else if (gap_home <= 0.8) {
    intent = "赢球输盘";
    risk = "赢球输盘";
  } else {
    intent = "难穿盘";
    risk = "赢球输盘";
  }
  std::string side_note;
  // Ties count: the note is added when the handicap away share is at least as high as both others.
  if (hl >= hd && hl >= hw) side_note = "，让球后客队(让负)概率最高，机构警惕主队难穿盘";
  std::string line_text;
  // The handicap value only prefixes the detail text and plays no part in the reading.
  if (handicap) line_text = "让球" + format_signed(*handicap, 0);

  std::string detail = line_text + "穿盘意图: 不让球主胜赔率" + format_fixed(w, 2) + " → 让球后主胜" +
                       format_fixed(hw_o, 2) + "（差" + format_signed(gap_home, 2) + "）→ " + intent + side_note;

  return HandicapIntent{intent, round_to(wear_score, 1), round_to(gap_home, 2), round_to(keep_rate, 2), detail, risk};
}

std::optional<LeagueTrap> analyze_league_trap(const std::string& league_name, const GridProbabilities& model_probs_pct,
                                              std::optional<double> draw_pct,
                                              const std::optional<TeamProfile>& home_profile,
                                              const std::optional<TeamProfile>& away_profile) {
  // An empty league name gives no reading at all, even when club profiles are present.
  if (league_name.empty()) return std::nullopt;

  std::vector<Trap> traps;
  bool draw_trap = false;
  for (const auto& rule : LEAGUE_TRAP_RULES) {
    bool hit = std::any_of(rule.keys.begin(), rule.keys.end(),
                           [&](const std::string& k) { return league_name.find(k) != std::string::npos; });
    if (!hit) continue;
    traps.push_back(trap_record(rule.trap, rule.desc, rule.risk));
    // Only the 平局陷阱 rule arms the extra draw check below.
    if (rule.trap == "平局陷阱") draw_trap = true;
  }
  if (draw_trap) {
    // A given draw_pct overrides the model draw share here, but the club checks below always use
    // the model share. A draw share of exactly 30 already adds the trap.
    double dp = draw_pct ? *draw_pct : model_probs_pct.draw;
    if (dp >= 30) {
      traps.push_back(
          trap_record("平局概率偏高", "模型平局概率" + whole(dp) + "%，配合联赛平局陷阱，平局需重点防范", "高"));
    }
  }
  for (auto& t : signals_detail::detect_team_coldspots(league_name, home_profile, away_profile, model_probs_pct.draw))
    traps.push_back(std::move(t));

  // Repeats are dropped by trap and desc only, keeping the first one met; risk is not compared.
  std::vector<Trap> kept;
  for (auto& t : traps) {
    bool seen =
        std::any_of(kept.begin(), kept.end(), [&](const Trap& k) { return k.trap == t.trap && k.desc == t.desc; });
    if (!seen) kept.push_back(t);
  }
  // With no rule, draw or club trap left, the reading is nullopt rather than an empty record.
  if (kept.empty()) return std::nullopt;

  auto any_risk = [&](const char* level) {
    return std::any_of(kept.begin(), kept.end(), [&](const Trap& t) { return t.risk == level; });
  };
  // The highest level among the kept traps wins; 低 is also the result when no risk matches any
  // level.
  std::string top_risk = any_risk("高") ? "高" : any_risk("中") ? "中" : "低";
  std::vector<std::string> parts;
  for (const auto& t : kept) parts.push_back("⚠️" + t.trap + "(" + t.risk + "):" + t.desc);

  LeagueTrap r;
  r.traps = std::move(kept);
  r.trap_warning = join(parts, "；");
  r.top_risk = top_risk;
  return r;
}

namespace signals_detail {

// A profile counts as strong at a win rate of 0.55 or more and weak below 0.3; a missing profile
// is neither. in_form needs at least three 胜 in form, which profile_from_matches fills from at
// most five matches.
std::vector<Trap> detect_team_coldspots(const std::string& league_name, const std::optional<TeamProfile>& home_profile,
                                        const std::optional<TeamProfile>& away_profile, double draw_percent) {
  using Profile = std::optional<TeamProfile>;
  auto strong = [](const Profile& p) { return p && p->win_rate >= 0.55; };
  auto weak = [](const Profile& p) { return p && p->win_rate < 0.3; };
  auto in_form = [](const Profile& p) { return p && std::count(p->form.begin(), p->form.end(), "胜") >= 3; };
  bool home_strong = strong(home_profile), home_weak = weak(home_profile);
  bool away_strong = strong(away_profile), away_weak = weak(away_profile);
  double dp = draw_percent;
  std::string dp_text = whole(dp);

  std::vector<Trap> out;
  // The first two traps exclude each other, and a strong home club has no effect unless it is also
  // in form.
  if (away_strong && home_weak) {
    out.push_back(trap_record(
        "领头羊客场爆冷",
        "客队为强队而主队偏弱，若客队双线作战/疲劳易被爆冷（模型平局概率" + dp_text + "%，建议关注平局/受让方）",
        dp >= 28 ? "高" : "中"));
  } else if (home_strong && in_form(home_profile)) {
    out.push_back(trap_record("主队状态极佳", "主队为强队且状态好(近5场3胜以上)，主场爆冷概率相对低", "低"));
  }
  // This repeats the first branch's club test with a draw floor of 25, so both traps can fire.
  // Example: draw 27 gives 领头羊客场爆冷 at 中 (below 28) plus this one at 高.
  if (home_weak && away_strong && dp >= 25) {
    out.push_back(
        trap_record("保级队主场死守", "主队偏弱但主场死守，面对强队易拖入平局(模型平局" + dp_text + "%)", "高"));
  }
  // The 芬超 and 瑞超 checks match the league name by substring, like the trap rules.
  if (league_name.find("芬超") != std::string::npos && away_strong && dp >= 22) {
    out.push_back(
        trap_record("强队客场闷平", "芬超防守保守，强队客场面对密集防守常打1-1闷平(平局" + dp_text + "%)", "中"));
  }
  // Fires only when neither club is strong and at least one is weak.
  if (league_name.find("瑞超") != std::string::npos && !home_strong && !away_strong && (home_weak || away_weak)) {
    out.push_back(
        trap_record("中游对保级易轻敌", "中游球队客场面对保级队易因轻敌/防守松懈丢分，建议关注平局/冷门", "中"));
  }
  return out;
}

// Takes the first five scored matches, which are the newest five when the list runs newest first.
// Unscored matches are skipped rather than counted as results.
std::optional<TeamProfile> profile_from_matches(const std::vector<PastMatch>& matches, const std::string& canonical,
                                                const NameNormalizeFn& normalize) {
  std::vector<const PastMatch*> scored;
  for (const auto& m : matches) {
    if (m.scored()) scored.push_back(&m);
    if (scored.size() == 5) break;
  }
  if (scored.empty()) return std::nullopt;

  std::vector<std::string> form;
  int wins = 0;
  // Walking backwards puts form oldest first.
  for (auto it = scored.rbegin(); it != scored.rend(); ++it) {
    const PastMatch& m = **it;
    // check_score runs before the goals are dereferenced; it throws on a score that does not read
    // as a whole number.
    m.check_score();
    long long hs = *m.home_goals;
    long long as = *m.away_goals;
    // The club is taken as home only when the normalised home name equals canonical. Every other
    // match is read from the away side, even when neither name matches.
    bool at_home = normalize_with(normalize, m.home_team_name) == canonical;
    long long own = at_home ? hs : as, other = at_home ? as : hs;
    if (own > other) {
      form.push_back("胜");
      ++wins;
    } else if (own < other) {
      form.push_back("负");
    } else {
      form.push_back("平");
    }
  }
  int count = static_cast<int>(scored.size());
  // Win rate is wins over scored matches, rounded to 2 places. Example: 3 wins in 5 give 0.6.
  return TeamProfile{count, round_to(static_cast<double>(wins) / count, 2), std::move(form), canonical};
}

}  // namespace signals_detail

}  // namespace corvane
