// The λ model choice and the fitted models behind it.
#include "lambda/lambda_model.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

using namespace corvane;

// Keys ignore case and surrounding blanks; an unknown or empty key names no model. The setting
// falls back to recipe, and its callback is told only when a non-empty value names no model.
TEST(LambdaModelChoice, KeysParseAndTheSettingIsSaidWhenItNamesNoModel) {
  EXPECT_EQ(parse_lambda_model("dc"), LambdaModel::dc);
  EXPECT_EQ(parse_lambda_model(" DC "), LambdaModel::dc);
  EXPECT_EQ(parse_lambda_model("recipe"), LambdaModel::recipe);
  EXPECT_FALSE(parse_lambda_model("poisson"));
  EXPECT_FALSE(parse_lambda_model(""));
  // Every entry in LAMBDA_MODELS must parse back from its own name.
  for (const auto& info : LAMBDA_MODELS) EXPECT_EQ(parse_lambda_model(lambda_model_name(info.model)), info.model);
  EXPECT_EQ(lambda_model_keys(), (std::vector<std::string>{"recipe", "dc"}));
  EXPECT_EQ(lambda_model_choices(), "recipe（默认）或 dc（Dixon-Coles 拟合）");

  struct Case {
    const char* value;  // nullptr: unset
    LambdaModel want;
    bool said;
  } cases[] = {{nullptr, LambdaModel::recipe, false},
               {"", LambdaModel::recipe, false},
               {"dc", LambdaModel::dc, false},
               {" Recipe", LambdaModel::recipe, false},
               {"nonsense", LambdaModel::recipe, true}};
  for (const auto& c : cases) {
    // The variable is first set, possibly to empty; for the unset case it is then removed
    // outright, so unset and empty are tested separately.
    ScopedEnv env("CORVANE_LAMBDA_MODEL", c.value ? c.value : "");
    if (!c.value) ::unsetenv("CORVANE_LAMBDA_MODEL");
    std::vector<std::string> said;
    EXPECT_EQ(lambda_model_setting([&](const std::string& l) { said.push_back(l); }), c.want);
    ASSERT_EQ(said.size(), c.said ? 1u : 0u) << (c.value ? c.value : "unset");
    if (c.said) {
      // The single line the callback receives must quote the value that failed.
      EXPECT_NE(said[0].find("nonsense"), std::string::npos) << said[0];
    }
  }
}

namespace {

// Three clubs, a round every week of January 2024; A scores most.
std::vector<PlayedMatch> league() {
  // Fifteen matches, three per week on days 0, 1 and 2 of the week. A scores 3 at home and 2 or 3
  // away; B–C is always 1–1.
  std::vector<PlayedMatch> out;
  const int first = *day_number("2024-01-01");
  for (int week = 0; week < 5; ++week) {
    out.push_back({first + 7 * week, "A", "B", 3, week % 2});
    out.push_back({first + 7 * week + 1, "B", "C", 1, 1});
    out.push_back({first + 7 * week + 2, "C", "A", 0, 2 + week % 2});
  }
  return out;
}

}  // namespace

TEST(FittedLambdaModel, TheRecipeHasNoneAndDcFitsOnlyTheMatchesBeforeTheDay) {
  const std::vector<PlayedMatch> matches = league();
  const std::vector<PlayedMatch> none;
  int asked = 0;
  // Counts the calls so the test can see a fit is reused; every competition other than L1 gets an
  // empty list.
  PlayedMatchesFn supply = [&](const std::string& competition) -> const std::vector<PlayedMatch>& {
    ++asked;
    return competition == "L1" ? matches : none;
  };
  // The recipe needs no fitted model, so none is made.
  EXPECT_EQ(make_fitted_model(LambdaModel::recipe, supply), nullptr);

  auto dc = make_fitted_model(LambdaModel::dc, supply);
  ASSERT_NE(dc, nullptr);
  const int day = *day_number("2024-01-20");
  std::optional<FittedLambda> got = dc->lambdas("L1", "A", "B", day);
  ASSERT_TRUE(got);
  // The wrapper must agree with a direct fit on the same matches and day.
  const DixonColesModel direct = DixonColesModel::fit(matches, day);
  EXPECT_DOUBLE_EQ(got->home_lambda, direct.lambdas("A", "B").first);
  EXPECT_DOUBLE_EQ(got->away_lambda, direct.lambdas("A", "B").second);
  EXPECT_EQ(got->rho, direct.rho());
  EXPECT_EQ(got->match_count, 9);  // three weeks before the 20th
  EXPECT_EQ(got->competition, "L1");
  EXPECT_GT(got->home_lambda, got->away_lambda);
  // One fit per competition and day.
  const int asked_once = asked;
  // A different pair on the same competition and day reuses the fit: supply is not called again.
  EXPECT_TRUE(dc->lambdas("L1", "B", "C", day));
  EXPECT_EQ(asked, asked_once);

  // The first match falls on this very day and is not counted, so there is nothing to fit.
  EXPECT_FALSE(dc->lambdas("L1", "A", "B", *day_number("2024-01-01")));  // nothing earlier
  EXPECT_FALSE(dc->lambdas("Nowhere", "A", "B", day));
  EXPECT_FALSE(dc->lambdas("", "A", "B", day));
}

TEST(FittedLambdaModel, AWeeklyPlanKeepsAFitForSevenDays) {
  const std::vector<PlayedMatch> matches = league();
  PlayedMatchesFn supply = [&](const std::string&) -> const std::vector<PlayedMatch>& { return matches; };
  FitPlan weekly;
  weekly.refit_days = 7;
  weekly.warm_start = true;
  auto daily = make_fitted_model(LambdaModel::dc, supply);
  auto kept = make_fitted_model(LambdaModel::dc, supply, weekly);
  const int day = *day_number("2024-01-15");
  // On the 15th (day 14) only weeks 0 and 1 are earlier, which is 6 matches. By the 17th the daily
  // fit has 8.
  const auto first = kept->lambdas("L", "A", "B", day);
  ASSERT_TRUE(first);
  // Matches of the 15th and 16th are known by the 17th: a daily fit moves, the weekly one stays.
  const auto same_week = kept->lambdas("L", "A", "B", day + 2);
  const auto moved = daily->lambdas("L", "A", "B", day + 2);
  ASSERT_TRUE(same_week && moved);
  EXPECT_EQ(same_week->home_lambda, first->home_lambda);
  EXPECT_EQ(same_week->match_count, first->match_count);
  EXPECT_GT(moved->match_count, first->match_count);
  // A week on, the fit is made again from its day's matches (warm start, same answer to fit accuracy).
  const auto next = kept->lambdas("L", "A", "B", day + 7);
  ASSERT_TRUE(next);
  // On the 22nd, weeks 0 to 2 are earlier, 9 matches, in both models.
  EXPECT_EQ(next->match_count, daily->lambdas("L", "A", "B", day + 7)->match_count);
  // A warm start may converge to a slightly different point, hence the 1e-4 tolerance instead of
  // equality.
  EXPECT_NEAR(next->home_lambda, daily->lambdas("L", "A", "B", day + 7)->home_lambda, 1e-4);
}

TEST(FittedLambdaModel, ReportLinesNameTheModel) {
  // ρ is printed signed with three decimals: −0.0456 shows as -0.046 and 0.05 as +0.050.
  EXPECT_EQ(fitted_model_note(LambdaModel::dc, -0.0456), "λ 模型：Dixon-Coles 拟合（ρ -0.046），不经校准");
  EXPECT_EQ(fitted_model_line(LambdaModel::dc, FittedLambda{1.2, 0.9, 0.05, 40, "英超"}),
            "λ 模型：Dixon-Coles 拟合（英超，40 场，ρ +0.050）");
  // Without a fit, the line says the recipe λ is kept.
  EXPECT_EQ(fitted_model_line(LambdaModel::dc, std::nullopt), "λ 模型：dc 在该赛事没有更早的场次可拟合，沿用配方 λ");
}
