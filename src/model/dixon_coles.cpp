/*
 * Fits a Dixon-Coles goal model by maximising a penalised, time-weighted log-likelihood with
 * damped Newton steps. DixonColesModel::fit keeps only matches dated before the run day and turns
 * them into indexed, weighted DcMatch rows. It can seed the parameters from a warm model by club
 * name, then hands them to fit_dixon_coles. That loop asks dc_objective for value, gradient and
 * Hessian, solves for a step with cholesky_solve on the negated Hessian, and halves the step until
 * the objective does not fall. Parameters travel as one flat vector whose slot layout every index
 * here must agree with.
 */
#include "model/dixon_coles.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane {

namespace {

// Fixed slots of the flat parameter vector; club strengths begin at DcParams::FIRST_TEAM, so these
// must stay below it.
constexpr int IDX_INTERCEPT = 0;
constexpr int IDX_HOME = 1;
constexpr int IDX_RHO = 2;

// Sparse gradient of a linear predictor: (parameter index, coefficient).
struct Term {
  int idx;
  double coef;
};

}  // namespace

// The round trip with from_vector holds only when attack and defence both have n_teams entries,
// because from_vector expects defence right after exactly n_teams attack values.
std::vector<double> DcParams::to_vector() const {
  std::vector<double> x(FIRST_TEAM + attack.size() + defence.size());
  x[IDX_INTERCEPT] = intercept;
  x[IDX_HOME] = home;
  x[IDX_RHO] = rho;
  std::copy(attack.begin(), attack.end(), x.begin() + FIRST_TEAM);
  std::copy(defence.begin(), defence.end(), x.begin() + FIRST_TEAM + static_cast<long>(attack.size()));
  return x;
}

// `x` must hold at least FIRST_TEAM + 2·n_teams values; the size is not checked here.
DcParams DcParams::from_vector(const std::vector<double>& x, int n_teams) {
  DcParams p;
  p.intercept = x[IDX_INTERCEPT];
  p.home = x[IDX_HOME];
  p.rho = x[IDX_RHO];
  p.attack.assign(x.begin() + FIRST_TEAM, x.begin() + FIRST_TEAM + n_teams);
  p.defence.assign(x.begin() + FIRST_TEAM + n_teams, x.begin() + FIRST_TEAM + 2 * n_teams);
  return p;
}

std::pair<double, double> DcParams::lambdas(int home_team, int away_team) const {
  // Any index outside the vector, including −1 from team_index, reads strength 0. Example:
  // intercept 0.3, home 0.2, both clubs unknown gives λ主 = e^0.5 ≈ 1.65 and λ客 = e^0.3 ≈ 1.35.
  auto at = [](const std::vector<double>& v, int i) { return i >= 0 && i < static_cast<int>(v.size()) ? v[i] : 0.0; };
  double lh = std::exp(intercept + home + at(attack, home_team) - at(defence, away_team));
  double la = std::exp(intercept + at(attack, away_team) - at(defence, home_team));
  return {lh, la};
}

double dc_objective(const std::vector<DcMatch>& matches, int n_teams, const std::vector<double>& x, double kappa,
                    std::vector<double>* grad, std::vector<double>* hess) {
  // `att` and `def` are the offsets of the attack and defence blocks, so club i's attack is
  // x[att+i] and its defence x[def+i].
  const int p = DcParams::FIRST_TEAM + 2 * n_teams;
  const int att = DcParams::FIRST_TEAM;
  const int def = DcParams::FIRST_TEAM + n_teams;
  if (grad) grad->assign(p, 0.0);
  // A dense p × p matrix is zeroed on each call, so cost grows with the square of the club count.
  if (hess) hess->assign(static_cast<size_t>(p) * p, 0.0);
  const double rho = x[IDX_RHO];
  double f = 0;

  // Adds v·a·bᵀ for two sparse rows of coefficients; the likelihood depends on x only through η1,
  // η2 and ρ, so this chain rule yields the full Hessian.
  auto add_outer = [&](const Term* a, int na, const Term* b, int nb, double v) {
    for (int i = 0; i < na; ++i)
      for (int j = 0; j < nb; ++j) (*hess)[static_cast<size_t>(a[i].idx) * p + b[j].idx] += a[i].coef * b[j].coef * v;
  };

  for (const DcMatch& m : matches) {
    const double w = m.weight;
    // These lists must match eta1 and eta2 below term by term; changing the predictor means
    // changing both.
    const Term j1[4] = {{IDX_INTERCEPT, 1}, {IDX_HOME, 1}, {att + m.home, 1}, {def + m.away, -1}};
    const Term j2[3] = {{IDX_INTERCEPT, 1}, {att + m.away, 1}, {def + m.home, -1}};
    const Term jr[1] = {{IDX_RHO, 1}};
    const double eta1 = x[IDX_INTERCEPT] + x[IDX_HOME] + x[att + m.home] - x[def + m.away];
    const double eta2 = x[IDX_INTERCEPT] + x[att + m.away] - x[def + m.home];
    const double lh = std::exp(eta1);
    const double la = std::exp(eta2);
    const int hg = m.home_goals;
    const int ag = m.away_goals;

    // Poisson part, then log τ with its derivatives in η1, η2 and ρ.
    double ll = hg * eta1 - lh + ag * eta2 - la;
    // f1, f2 and fr are ∂ll/∂η1, ∂η2 and ∂ρ, and the f11… values are second derivatives. The
    // Poisson part of hg·η − e^η gives hg − λ and −λ.
    double f1 = hg - lh, f2 = ag - la, fr = 0;
    double f11 = -lh, f22 = -la, f12 = 0, f1r = 0, f2r = 0, frr = 0;
    // 0-0: τ = 1 − λ主λ客ρ. Since ∂L/∂η1 = L, ∂log τ/∂η1 = −Lρ/τ, and likewise for η2.
    if (hg == 0 && ag == 0) {
      const double L = lh * la;
      const double t = 1 - L * rho;
      // Returning −infinity at once lets the line search reject the trial; grad and hess may then
      // be only partly filled.
      if (t <= 0) return -std::numeric_limits<double>::infinity();
      const double u = L * rho;
      ll += std::log(t);
      f1 += -u / t;
      f2 += -u / t;
      fr += -L / t;
      const double s = -u / (t * t);
      f11 += s;
      f22 += s;
      f12 += s;
      f1r += -L / (t * t);
      f2r += -L / (t * t);
      frr += -L * L / (t * t);
    } else if (hg == 0 && ag == 1) {
      const double t = 1 + lh * rho;
      if (t <= 0) return -std::numeric_limits<double>::infinity();
      const double v = lh * rho;
      ll += std::log(t);
      f1 += v / t;
      fr += lh / t;
      f11 += v / (t * t);
      f1r += lh / (t * t);
      frr += -lh * lh / (t * t);
    } else if (hg == 1 && ag == 0) {
      const double t = 1 + la * rho;
      if (t <= 0) return -std::numeric_limits<double>::infinity();
      const double v = la * rho;
      ll += std::log(t);
      f2 += v / t;
      fr += la / t;
      f22 += v / (t * t);
      f2r += la / (t * t);
      frr += -la * la / (t * t);
    } else if (hg == 1 && ag == 1) {
      const double t = 1 - rho;
      if (t <= 0) return -std::numeric_limits<double>::infinity();
      ll += std::log(t);
      fr += -1 / t;
      frr += -1 / (t * t);
    }
    f += w * ll;
    if (grad) {
      for (const Term& t : j1) (*grad)[t.idx] += w * f1 * t.coef;
      for (const Term& t : j2) (*grad)[t.idx] += w * f2 * t.coef;
      (*grad)[IDX_RHO] += w * fr;
    }
    if (hess) {
      // Each cross term is added in both orders so the matrix stays symmetric.
      add_outer(j1, 4, j1, 4, w * f11);
      add_outer(j2, 3, j2, 3, w * f22);
      add_outer(j1, 4, j2, 3, w * f12);
      add_outer(j2, 3, j1, 4, w * f12);
      add_outer(j1, 4, jr, 1, w * f1r);
      add_outer(jr, 1, j1, 4, w * f1r);
      add_outer(j2, 3, jr, 1, w * f2r);
      add_outer(jr, 1, j2, 3, w * f2r);
      (*hess)[static_cast<size_t>(IDX_RHO) * p + IDX_RHO] += w * frr;
    }
  }
  // Ridge on the club strengths only: intercept, home advantage and ρ are free.
  for (int k = att; k < p; ++k) {
    // Subtracting ½κx² adds κ to each strength's diagonal of −H. With κ = 2 this keeps the Newton
    // system solvable even for a club with one match.
    f -= 0.5 * kappa * x[k] * x[k];
    if (grad) (*grad)[k] -= kappa * x[k];
    if (hess) (*hess)[static_cast<size_t>(k) * p + k] -= kappa;
  }
  return f;
}

// `a` is taken by value so the caller's matrix is untouched. The factor L overwrites the lower
// triangle of the copy, and only that triangle is read. `!(d > 0)` also rejects NaN.
bool cholesky_solve(std::vector<double> a, std::vector<double>& b, int n) {
  for (int j = 0; j < n; ++j) {
    double d = a[static_cast<size_t>(j) * n + j];
    for (int k = 0; k < j; ++k) d -= a[static_cast<size_t>(j) * n + k] * a[static_cast<size_t>(j) * n + k];
    if (!(d > 0)) return false;
    const double ljj = std::sqrt(d);
    a[static_cast<size_t>(j) * n + j] = ljj;
    for (int i = j + 1; i < n; ++i) {
      double s = a[static_cast<size_t>(i) * n + j];
      for (int k = 0; k < j; ++k) s -= a[static_cast<size_t>(i) * n + k] * a[static_cast<size_t>(j) * n + k];
      a[static_cast<size_t>(i) * n + j] = s / ljj;
    }
  }
  // Forward substitution; b now holds y.
  for (int i = 0; i < n; ++i) {  // L y = b
    double s = b[i];
    for (int k = 0; k < i; ++k) s -= a[static_cast<size_t>(i) * n + k] * b[k];
    b[i] = s / a[static_cast<size_t>(i) * n + i];
  }
  // Back substitution reads Lᵀ through L's column, a[k·n+i].
  for (int i = n - 1; i >= 0; --i) {  // Lᵀ x = y
    double s = b[i];
    for (int k = i + 1; k < n; ++k) s -= a[static_cast<size_t>(k) * n + i] * b[k];
    b[i] = s / a[static_cast<size_t>(i) * n + i];
  }
  return true;
}

DcFit fit_dixon_coles(const std::vector<DcMatch>& matches, int n_teams, const DcOptions& options,
                      const DcParams* start) {
  const int p = DcParams::FIRST_TEAM + 2 * n_teams;
  std::vector<double> x(p, 0.0);
  // A start is used only when both strength vectors have n_teams entries. Otherwise all start at
  // zero, with the intercept at the log of mean goals per side: weight 10 and weighted goals 27
  // give log(27/20) ≈ 0.30.
  if (start && static_cast<int>(start->attack.size()) == n_teams &&
      static_cast<int>(start->defence.size()) == n_teams) {
    x = start->to_vector();
  } else {
    double goals = 0, weight = 0;
    for (const DcMatch& m : matches) {
      goals += m.weight * (m.home_goals + m.away_goals);
      weight += m.weight;
    }
    // With no goals or no weight, the log is undefined, so the intercept stays 0 (λ = 1).
    x[IDX_INTERCEPT] = weight > 0 && goals > 0 ? std::log(goals / (2 * weight)) : 0.0;
  }
  const double bound = options.rho_bound;
  // A warm start may carry a ρ outside this fit's bound.
  x[IDX_RHO] = std::clamp(x[IDX_RHO], -bound, bound);

  DcFit fit;
  std::vector<double> grad, hess;
  double f = dc_objective(matches, n_teams, x, options.kappa, &grad, &hess);
  if (!std::isfinite(f)) {  // a start whose ρ breaks a factor: begin without correlation
    x[IDX_RHO] = 0;
    f = dc_objective(matches, n_teams, x, options.kappa, &grad, &hess);
  }
  for (int it = 0; it < options.max_iterations; ++it) {
    // Newton direction on −H; a matrix that is not positive definite (far from
    // the optimum, through the ρ terms) gets a growing diagonal shift.
    std::vector<double> neg(hess.size());
    // Near the maximum of this concave objective −H is positive definite, and solving (−H)·step =
    // grad gives the ascent step.
    for (size_t k = 0; k < hess.size(); ++k) neg[k] = -hess[k];
    std::vector<double> step = grad;
    double shift = 0;
    while (!cholesky_solve(neg, step, p)) {
      // The shift grows tenfold from 1e-6, so the tries run 1e-6 through 1e6 before the loop gives
      // up.
      shift = shift == 0 ? 1e-6 : shift * 10;
      if (shift > 1e6) break;
      // Only the diagonal is rewritten; the off-diagonal entries keep −H from the copy above.
      for (int k = 0; k < p; ++k) neg[static_cast<size_t>(k) * p + k] = -hess[static_cast<size_t>(k) * p + k] + shift;
      step = grad;
    }
    // Damping: halve the step until the objective does not fall.
    double alpha = 1.0, f_new = f;
    std::vector<double> trial(p);
    bool moved = false;
    // Thirty halvings end at α = 2⁻²⁹ ≈ 1.9e-9.
    for (int half = 0; half < 30; ++half) {
      for (int k = 0; k < p; ++k) trial[k] = x[k] + alpha * step[k];
      // ρ is clamped after stepping, so the trial can differ from x + α·step in that slot.
      trial[IDX_RHO] = std::clamp(trial[IDX_RHO], -bound, bound);
      f_new = dc_objective(matches, n_teams, trial, options.kappa);
      // A trial is accepted unless it lies below f by more than a relative 1e-12, which tolerates
      // rounding noise where the objective is flat.
      if (std::isfinite(f_new) && f_new >= f - 1e-12 * std::fabs(f)) {
        moved = true;
        break;
      }
      alpha *= 0.5;
    }
    // The count includes an iteration in which no step was accepted.
    fit.iterations = it + 1;
    // No acceptable step ends the fit with converged left false.
    if (!moved) break;
    double largest = 0;
    // Convergence is judged by the largest change of any parameter, measured after the ρ clamp.
    for (int k = 0; k < p; ++k) largest = std::max(largest, std::fabs(trial[k] - x[k]));
    x = trial;
    // Gradient and Hessian are refreshed at the new point for the next direction.
    f = dc_objective(matches, n_teams, x, options.kappa, &grad, &hess);
    if (largest < options.tolerance) {
      fit.converged = true;
      break;
    }
  }
  fit.params = DcParams::from_vector(x, n_teams);
  fit.objective = f;
  return fit;
}

// Only the first ten characters are checked, so a suffix such as " hh:mm" is ignored.
std::optional<int> day_number(std::string_view s) {
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  auto num = [&](size_t from, size_t len) {
    int v = 0;
    for (size_t k = from; k < from + len; ++k) {
      // −1 for a non-digit is caught by the range checks below.
      if (s[k] < '0' || s[k] > '9') return -1;
      v = v * 10 + (s[k] - '0');
    }
    return v;
  };
  int y = num(0, 4), m = num(5, 2), d = num(8, 2);
  if (y < 0 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  // Days from civil (proleptic Gregorian).
  y -= m <= 2;
  // Floor division for negative years, so era is never rounded toward zero.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

DixonColesModel DixonColesModel::fit(const std::vector<PlayedMatch>& matches, int day, const DcOptions& options,
                                     const DixonColesModel* warm) {
  DixonColesModel model;
  std::vector<DcMatch> rows;
  rows.reserve(matches.size());
  // Clubs get indexes in order of first appearance, and a repeat keeps its index. Only matches
  // that pass both filters create clubs.
  auto index_of = [&](const std::string& name) {
    auto [it, added] = model.teams_.emplace(name, static_cast<int>(model.teams_.size()));
    return it->second;
  };
  for (const PlayedMatch& m : matches) {
    if (m.day >= day) continue;  // the run day and later never enter the fit
    // At ξ = 0.0018, a match 365 days back weighs e^−0.657 ≈ 0.52. min_weight 0.01 drops matches
    // more than about ln 100 / 0.0018 ≈ 2558 days back.
    double w = std::exp(-options.xi * (day - m.day));
    if (w < options.min_weight) continue;
    rows.push_back({index_of(m.home), index_of(m.away), m.home_goals, m.away_goals, w});
  }
  model.match_count_ = static_cast<int>(rows.size());
  // With no rows the model is empty and its strength vectors are empty, so lambdas returns e^0 = 1
  // for both sides.
  if (rows.empty()) return model;
  const int n = static_cast<int>(model.teams_.size());
  std::optional<DcParams> start;
  // Intercept, home and ρ are copied, and strengths are carried by club name; clubs the warm fit
  // lacks start at 0.
  if (warm && !warm->empty()) {
    DcParams s;
    s.intercept = warm->fit_.params.intercept;
    s.home = warm->fit_.params.home;
    s.rho = warm->fit_.params.rho;
    s.attack.assign(n, 0.0);
    s.defence.assign(n, 0.0);
    for (const auto& [name, k] : model.teams_) {
      int w = warm->team_index(name);
      if (w < 0) continue;
      s.attack[k] = warm->fit_.params.attack[w];
      s.defence[k] = warm->fit_.params.defence[w];
    }
    start = std::move(s);
  }
  model.fit_ = fit_dixon_coles(rows, n, options, start ? &*start : nullptr);
  return model;
}

int DixonColesModel::team_index(const std::string& name) const {
  auto it = teams_.find(name);
  return it == teams_.end() ? -1 : it->second;
}

// A name the fit does not know maps to −1 and so plays at strength 0.
std::pair<double, double> DixonColesModel::lambdas(const std::string& home, const std::string& away) const {
  return fit_.params.lambdas(team_index(home), team_index(away));
}

}  // namespace corvane
