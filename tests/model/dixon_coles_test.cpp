/*
 * Tests the Dixon-Coles fitting code at three levels. First the objective and its derivatives, the
 * bound on ρ and the Cholesky solver. Then whole fits on seasons simulated from known parameters
 * by draw_score, which samples a 0–10 goal grid with the low-score τ corrections. Then
 * DixonColesModel, with its cutoff at the given day, its down-weighting of older matches and its
 * ridge, plus day_number and DcLambdaSource reading one competition's scored matches from a graph
 * file.
 */
#include "model/dixon_coles.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "graph/graph_fixture.h"
#include "graph/local_graph_storage.h"
#include "model/dc_lambda_source.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

// Every low score with its own τ branch, and others.
std::vector<DcMatch> small_league() {
  // Each entry is home team, away team, home goals, away goals and weight, with scores 0:0, 0:1,
  // 1:0 and 1:1 among them.
  return {{0, 1, 0, 0, 1.0}, {1, 2, 0, 1, 0.9}, {2, 0, 1, 0, 0.8}, {0, 2, 1, 1, 1.0},
          {1, 0, 3, 1, 0.7}, {2, 1, 2, 2, 1.0}, {0, 1, 4, 0, 0.5}, {2, 0, 0, 2, 1.0}};
}

TEST(DixonColesFit, DerivativesMatchFiniteDifferences) {
  const int n = 3;
  const std::vector<DcMatch> m = small_league();
  for (double rho : {-0.2, 0.0, 0.15}) {
    // x has 3 + 2n = 9 entries; the third is ρ, set by the loop, and the six after it are per-team
    // values.
    std::vector<double> x = {0.1, 0.25, rho, 0.2, -0.1, 0.05, -0.15, 0.1, 0.3};
    std::vector<double> g, h;
    // 2.0 is the ridge weight kappa; h comes back as a p × p matrix stored row by row, read as
    // h[j·p + k].
    dc_objective(m, n, x, 2.0, &g, &h);
    const int p = static_cast<int>(x.size());
    // Central differences have error of order e², so a step of 1e-5 allows the tolerances of 1e-6
    // for the gradient and 1e-5 for the Hessian.
    const double e = 1e-5;
    for (int k = 0; k < p; ++k) {
      std::vector<double> up = x, down = x;
      up[k] += e;
      down[k] -= e;
      std::vector<double> gu, gd;
      double fu = dc_objective(m, n, up, 2.0, &gu, nullptr);
      double fd = dc_objective(m, n, down, 2.0, &gd, nullptr);
      EXPECT_NEAR(g[k], (fu - fd) / (2 * e), 1e-6) << "gradient " << k << " rho " << rho;
      for (int j = 0; j < p; ++j)
        EXPECT_NEAR(h[static_cast<size_t>(j) * p + k], (gu[j] - gd[j]) / (2 * e), 1e-5)
            << "hessian " << j << "," << k << " rho " << rho;
    }
  }
}

TEST(DixonColesFit, ObjectiveRefusesNonPositiveFactor) {
  // λ主·λ客·ρ above 1 makes the 0:0 factor negative.
  std::vector<DcMatch> m = {{0, 1, 0, 0, 1.0}};
  std::vector<double> x = {1.2, 0.0, 0.25, 0, 0, 0, 0};
  // A non-positive τ factor makes the objective infinite instead of taking the log of a negative
  // number.
  EXPECT_TRUE(std::isinf(dc_objective(m, 2, x, 2.0)));
}

TEST(DixonColesFit, CholeskySolvesAndRefusesIndefinite) {
  // The system [[4,2],[2,3]]·x = (10,8) has solution (1.75, 1.5): 4·1.75 + 2·1.5 = 10 and 2·1.75 +
  // 3·1.5 = 8. The result is written back into b.
  std::vector<double> a = {4, 2, 2, 3};
  std::vector<double> b = {10, 8};
  ASSERT_TRUE(cholesky_solve(a, b, 2));
  EXPECT_NEAR(b[0], 1.75, 1e-12);
  EXPECT_NEAR(b[1], 1.5, 1e-12);
  // [[1,2],[2,1]] has eigenvalues 3 and −1, so it is indefinite and the solve must report failure.
  std::vector<double> c = {1, 2, 2, 1};
  std::vector<double> d = {1, 1};
  EXPECT_FALSE(cholesky_solve(c, d, 2));
}

// Draws one score from the Dixon-Coles distribution of (lh, la, rho).
std::pair<int, int> draw_score(std::mt19937& rng, double lh, double la, double rho) {
  double grid[11][11];
  double sum = 0;
  // The Poisson probability is computed in log space with lgamma, which avoids large factorials.
  auto pois = [](int k, double l) { return std::exp(-l + k * std::log(l) - std::lgamma(k + 1.0)); };
  for (int i = 0; i <= 10; ++i)
    for (int j = 0; j <= 10; ++j) {
      // Only the four low scores get a τ factor different from 1.
      double tau = 1;
      if (i == 0 && j == 0) tau = 1 - lh * la * rho;
      if (i == 0 && j == 1) tau = 1 + lh * rho;
      if (i == 1 && j == 0) tau = 1 + la * rho;
      if (i == 1 && j == 1) tau = 1 - rho;
      grid[i][j] = pois(i, lh) * pois(j, la) * tau;
      sum += grid[i][j];
    }
  // Inverse-CDF sampling over the grid without normalising it: u is uniform up to the grid's sum,
  // and cells are taken off until u runs out.
  double u = std::uniform_real_distribution<double>(0, sum)(rng);
  for (int i = 0; i <= 10; ++i)
    for (int j = 0; j <= 10; ++j) {
      u -= grid[i][j];
      if (u <= 0) return {i, j};
    }
  // Reached only if rounding leaves u just above zero after the last cell.
  return {10, 10};
}

TEST(DixonColesFit, RecoversKnownParametersOfSimulatedSeasons) {
  const int n = 12;
  DcParams truth;
  truth.intercept = 0.25;
  truth.home = 0.22;
  truth.rho = -0.12;
  for (int k = 0; k < n; ++k) {
    // Attack rises evenly from −0.3 to 0.3; because 5 and 12 share no factor, (5k mod 12) visits
    // every value from 0 to 11, spreading defence over 0.25 down to −0.25 in shuffled order.
    truth.attack.push_back(-0.3 + 0.6 * k / (n - 1));
    truth.defence.push_back(0.25 - 0.5 * ((k * 5) % n) / (n - 1));
  }
  // Centre the truth as the ridge does not see a shift of all strengths.
  std::mt19937 rng(20);
  std::vector<DcMatch> matches;
  // Each round plays every ordered pair once: 20 × 12 × 11 = 2640 matches.
  for (int round = 0; round < 20; ++round)
    for (int h = 0; h < n; ++h)
      for (int a = 0; a < n; ++a) {
        if (h == a) continue;
        auto [lh, la] = truth.lambdas(h, a);
        auto [hg, ag] = draw_score(rng, lh, la, truth.rho);
        matches.push_back({h, a, hg, ag, 1.0});
      }
  DcOptions opt;
  // A small ridge keeps the estimates close to the bare likelihood optimum.
  opt.kappa = 1e-3;
  DcFit fit = fit_dixon_coles(matches, n, opt);
  ASSERT_TRUE(fit.converged);
  EXPECT_LT(fit.iterations, 12);
  EXPECT_NEAR(fit.params.home, truth.home, 0.04);
  EXPECT_NEAR(fit.params.rho, truth.rho, 0.07);
  auto mean = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return s / v.size();
  };
  const double fa = mean(fit.params.attack), fd = mean(fit.params.defence);
  const double ta = mean(truth.attack), td = mean(truth.defence);
  // Only centred quantities are compared, here the intercept adjusted by the mean attack and mean
  // defence.
  EXPECT_NEAR(fit.params.intercept + fa - fd, truth.intercept + ta - td, 0.04);
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(fit.params.attack[k] - fa, truth.attack[k] - ta, 0.12) << "attack " << k;
    EXPECT_NEAR(fit.params.defence[k] - fd, truth.defence[k] - td, 0.12) << "defence " << k;
  }
  // The optimum: the gradient vanishes there.
  std::vector<double> g;
  // The gradient is evaluated with the same kappa the fit used, so it must vanish at the returned
  // point.
  dc_objective(matches, n, fit.params.to_vector(), opt.kappa, &g);
  for (double v : g) EXPECT_NEAR(v, 0.0, 1e-4);
}

TEST(DixonColesFit, RhoStaysInsideItsBound) {
  // Only 1:1 and 0:0 with λ low: the likelihood asks for ρ far below −0.25.
  std::vector<DcMatch> m;
  // Teams 0 and 1 alternate at home, and every third match ends 1:1 while the rest end 0:0 (10
  // against 20).
  for (int k = 0; k < 30; ++k) m.push_back({k % 2, 1 - k % 2, k % 3 == 0 ? 1 : 0, k % 3 == 0 ? 1 : 0, 1.0});
  DcFit fit = fit_dixon_coles(m, 2);
  EXPECT_GE(fit.params.rho, -0.25);
  EXPECT_LE(fit.params.rho, 0.25);
  // ρ ends exactly on the lower bound rather than beyond it.
  EXPECT_NEAR(fit.params.rho, -0.25, 1e-9);
}

TEST(DixonColesModel, MatchesOnOrAfterTheDayNeverEnterTheFit) {
  const int day = *day_number("2024-03-10");
  std::vector<PlayedMatch> past = {{day - 30, "A", "B", 2, 1},
                                   {day - 20, "B", "C", 0, 0},
                                   {day - 10, "C", "A", 1, 3},
                                   {day - 1, "A", "C", 1, 1},
                                   {day - 5, "B", "A", 0, 2}};
  std::vector<PlayedMatch> with_future = past;
  // Results of the day itself and later, extreme enough to move any strength they reach.
  with_future.push_back({day, "B", "A", 9, 0});
  with_future.push_back({day + 3, "C", "B", 8, 0});
  with_future.push_back({day, "D", "A", 7, 0});
  DixonColesModel clean = DixonColesModel::fit(past, day);
  DixonColesModel guarded = DixonColesModel::fit(with_future, day);
  // Only the five earlier matches are counted, and D, which plays only on the day itself, is
  // unknown (−1).
  EXPECT_EQ(guarded.match_count(), 5);
  EXPECT_EQ(guarded.team_index("D"), -1);
  // The parameter vectors must be exactly equal, not merely close.
  EXPECT_EQ(clean.params().to_vector(), guarded.params().to_vector());
  // Older matches weigh less: the same fit a year later is flatter.
  DixonColesModel later = DixonColesModel::fit(past, day + 365);
  EXPECT_LT(std::fabs(later.params().attack[0]), std::fabs(clean.params().attack[0]));
  // Fitted on day − 30, even the oldest match falls on the day and is excluded, leaving an empty
  // model.
  EXPECT_TRUE(DixonColesModel::fit(past, day - 30).empty());
}

TEST(DixonColesModel, RidgeKeepsAClubWithFewMatchesNearTheAverage) {
  std::vector<PlayedMatch> m;
  const int day = 20000;
  // A and B alternate at home: odd k is A at home winning 2:1, even k is B at home drawing 1:1.
  for (int k = 0; k < 40; ++k) m.push_back({day - 100 + k, k % 2 ? "A" : "B", k % 2 ? "B" : "A", 1 + k % 2, 1});
  m.push_back({day - 1, "New", "A", 5, 0});
  DixonColesModel model = DixonColesModel::fit(m, day);
  DcOptions no_ridge;
  // A near-zero ridge shows what the likelihood alone reads into the single 5:0.
  no_ridge.kappa = 1e-6;
  DixonColesModel loose = DixonColesModel::fit(m, day, no_ridge);
  int k = model.team_index("New");
  ASSERT_GE(k, 0);
  // One 5:0 win: the ridge keeps well under half of what the bare likelihood reads into it.
  EXPECT_GT(loose.params().attack[k], 1.5);
  EXPECT_LT(model.params().attack[k], 0.5 * loose.params().attack[k]);
  EXPECT_GT(model.params().attack[k], 0.0);
  // An unknown club plays at the competition's average.
  auto [lh, la] = model.lambdas("Nobody", "Elsewhere");
  // For two unknown clubs λ home / λ away equals exp(home) to 1e-12.
  EXPECT_NEAR(lh / la, std::exp(model.params().home), 1e-12);
}

TEST(DayNumber, ReadsDatesAndRefusesOthers) {
  // Day 0 is 1970-01-01; 2000 is a leap year, so Feb 28 to Mar 1 is 2 days, while 2023 has 365.
  EXPECT_EQ(day_number("1970-01-01"), 0);
  EXPECT_EQ(day_number("2000-03-01").value() - day_number("2000-02-28").value(), 2);
  EXPECT_EQ(day_number("2024-01-01").value() - day_number("2023-01-01").value(), 365);
  EXPECT_FALSE(day_number("2024-13-01"));
  EXPECT_FALSE(day_number("01/02/2024"));
  EXPECT_FALSE(day_number(""));
}

TEST(DcLambdaSource, ReadsTheScoredMatchesOfOneCompetition) {
  using namespace testing_graph;
  TempDir dir;
  ScopedEnv root("CORVANE_ROOT", dir.path().string());
  // The resources variable points at a path that is never created.
  ScopedEnv resources("CORVANE_RESOURCES", (dir.path() / "none").string());
  auto file = dir.path() / "graph.json";
  std::vector<Team> teams = {{"u1", "Alpha", "阿尔法"}, {"u2", "Beta", "贝塔"}, {"u3", "Gamma", "伽马"}};
  std::vector<Match> matches = {{"1", "2024-01-06", "u1", "u2", 3, 0, "L1"},
                                {"2", "2024-01-13", "u2", "u3", 1, 1, "L1"},
                                {"3", "2024-01-20", "u3", "u1", 0, 2, "L1"},
                                {"4", "2024-01-27", "u1", "u3", 2, 1, "L1"},
                                {"5", "2024-02-03", "u2", "u1", "0", "1", "L1"},
                                // Another competition and an unplayed match stay out.
                                {"6", "2024-02-10", "u2", "u1", 6, 0, "L1"},
                                {"7", "2024-01-10", "u2", "u1", 9, 0, "Cup"},
                                {"8", "2024-01-30", "u2", "u3", nullptr, nullptr, "L1"}};
  write_graph(file, teams, matches);
  LocalGraphStorage store(ojson::object(), file);
  store.connect();
  DcLambdaSource source(store);
  // Teams are compared by the store's canonical names, since that is what matches_of returns.
  const std::string alpha = store.canonical_of("Alpha"), beta = store.canonical_of("Beta"),
                    gamma = store.canonical_of("Gamma");
  // Another competition and an unplayed match stay out; every day is read (the fit leaves out later ones).
  std::vector<PlayedMatch> expected = {
      {*day_number("2024-01-06"), alpha, beta, 3, 0},  {*day_number("2024-01-13"), beta, gamma, 1, 1},
      {*day_number("2024-01-20"), gamma, alpha, 0, 2}, {*day_number("2024-01-27"), alpha, gamma, 2, 1},
      {*day_number("2024-02-03"), beta, alpha, 0, 1},  {*day_number("2024-02-10"), beta, alpha, 6, 0}};
  auto same = [](const PlayedMatch& a, const PlayedMatch& b) {
    return a.day == b.day && a.home == b.home && a.away == b.away && a.home_goals == b.home_goals &&
           a.away_goals == b.away_goals;
  };
  std::vector<PlayedMatch> got = source.matches_of("L1");
  // The order of matches_of is not checked, so results are sorted by day first.
  std::sort(got.begin(), got.end(), [](const PlayedMatch& a, const PlayedMatch& b) { return a.day < b.day; });
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(same(got[i], expected[i])) << i;
  // The cup match is read when its own competition is asked for.
  EXPECT_EQ(source.matches_of("Cup").size(), 1u);
  EXPECT_TRUE(source.matches_of("Nowhere").empty());
}

}  // namespace
}  // namespace corvane
