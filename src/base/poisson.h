#pragma once
// The Poisson term every score grid is made of.
#include <cmath>

namespace corvane {

// Score grids run from 0 to MAX_GOALS goals a side.
inline constexpr int MAX_GOALS = 6;

// P(X = k) for X ~ Poisson(lambda), k >= 0. The factorial is the exact product
// of doubles, so every grid built from this term gives the same bits.
inline double poisson_pmf(double lambda, int k) {
  double fact = 1.0;
  for (int i = 2; i <= k; ++i) fact *= i;
  return std::pow(lambda, k) * std::exp(-lambda) / fact;
}

}  // namespace corvane
