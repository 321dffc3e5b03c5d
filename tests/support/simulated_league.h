#pragma once
// A made-up league for backtests: equal sides, a known home and away scoring
// rate, double round robins played one round a week, closing odds fair to the
// true rates with a bookmaker's margin. Deterministic for a seed.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "graph/football_data_csv.h"
#include "base/local_time.h"

namespace corvane {

struct SimulatedLeague {
  int teams = 12;
  double home_rate = 1.75;  // goals a match, every home side
  double away_rate = 1.05;
  std::uint64_t seed = 7;

  // P(home win), P(draw), P(away win) of the true rates.
  std::array<double, 3> true_shares() const {
    std::array<double, 3> p{0, 0, 0};
    for (int h = 0; h <= 15; ++h)
      for (int a = 0; a <= 15; ++a) {
        const double q = poisson(h, home_rate) * poisson(a, away_rate);
        p[h > a ? 0 : h == a ? 1 : 2] += q;
      }
    return p;
  }

  // `rounds` weekly rounds of the double round robin from the first day (a YYYY-MM-DD).
  std::vector<CsvMatch> season(const std::string& first_day, int rounds, std::uint64_t salt = 0) const {
    std::mt19937_64 rng(seed * 1000003 + salt);
    const auto shares = true_shares();
    std::array<double, 3> odds{};
    for (int k = 0; k < 3; ++k) odds[k] = std::round(100.0 / (shares[k] * 1.05)) / 100.0;
    std::vector<CsvMatch> out;
    for (int r = 0; r < rounds; ++r) {
      const std::string date = *add_days(first_day, 7 * r);
      // Circle method: team 0 fixed, the others turn; the second half swaps home and away.
      const int n = teams, half_round = r % (n - 1);
      for (int k = 0; k < n / 2; ++k) {
        int a = k == 0 ? 0 : 1 + (half_round + k - 1) % (n - 1);
        int b = 1 + (half_round + n - 2 - k) % (n - 1);
        if ((r / (n - 1)) % 2 == 1) std::swap(a, b);
        CsvMatch m;
        m.div = "X1";
        m.date = date;
        m.home = name(a);
        m.away = name(b);
        m.home_goals = draw(rng, home_rate);
        m.away_goals = draw(rng, away_rate);
        m.odds = odds;
        out.push_back(m);
      }
    }
    return out;
  }

  static std::string name(int k) { return "T" + std::to_string(10 + k); }

 private:
  static double poisson(int k, double l) { return std::exp(k * std::log(l) - l - std::lgamma(k + 1.0)); }
  // Inverse CDF on a uniform made from the raw generator: the same goals on every platform.
  static int draw(std::mt19937_64& rng, double l) {
    const double u = static_cast<double>(rng() >> 11) * 0x1.0p-53;
    double cdf = 0;
    for (int k = 0; k < 30; ++k) {
      cdf += poisson(k, l);
      if (u < cdf) return k;
    }
    return 30;
  }
};

}  // namespace corvane
