#pragma once
// A Dixon-Coles goal model fitted by weighted maximum likelihood: per club an
// attack and a defence strength, one home advantage and one low-score
// correlation ρ for a competition. Older matches weigh less (exp(−ξ · days
// before the run day)) and a small ridge pulls the club strengths toward zero,
// so a club with few matches starts near the competition's average.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {

struct DcOptions {
  double xi = 0.0018;       // time decay per day
  double kappa = 2.0;       // ridge on attack and defence strengths
  double rho_bound = 0.25;  // ρ is kept inside [−bound, bound]
  int max_iterations = 50;
  double tolerance = 1e-7;  // largest parameter step at convergence
  // Matches whose weight falls below this are left out (about 7 years at ξ = 0.0018).
  double min_weight = 1e-2;
};

// One match of the fit, with clubs as indexes.
struct DcMatch {
  int home = 0;
  int away = 0;
  int home_goals = 0;
  int away_goals = 0;
  double weight = 1.0;
};

// Parameter vector layout: [intercept, home, ρ, attack 0..n−1, defence 0..n−1].
// log λ主 = intercept + home + attack[h] − defence[a]; log λ客 = intercept + attack[a] − defence[h].
struct DcParams {
  double intercept = 0;
  double home = 0;
  double rho = 0;
  std::vector<double> attack;
  std::vector<double> defence;
  static constexpr int FIRST_TEAM = 3;
  std::vector<double> to_vector() const;
  static DcParams from_vector(const std::vector<double>& x, int n_teams);
  // (λ主, λ客); an index of −1 is a club the fit does not know (strength 0).
  std::pair<double, double> lambdas(int home_team, int away_team) const;
};

// The penalised weighted log-likelihood (constants dropped) at `x`; with
// `grad` / `hess` (row-major p × p) also its first and second derivatives.
// −infinity where a Dixon-Coles factor is not positive.
double dc_objective(const std::vector<DcMatch>& matches, int n_teams, const std::vector<double>& x, double kappa,
                    std::vector<double>* grad = nullptr, std::vector<double>* hess = nullptr);

struct DcFit {
  DcParams params;
  int iterations = 0;
  bool converged = false;
  double objective = 0;
};

// Damped Newton steps with a Cholesky solve, from `start` or from zeros with the
// intercept at the mean goals.
DcFit fit_dixon_coles(const std::vector<DcMatch>& matches, int n_teams, const DcOptions& options = {},
                      const DcParams* start = nullptr);

// Solves A x = b for a symmetric positive definite A (row-major n × n) in place
// of b; false when A is not positive definite.
bool cholesky_solve(std::vector<double> a, std::vector<double>& b, int n);

// Days since 1970-01-01 of "YYYY-MM-DD"; nullopt for anything else.
std::optional<int> day_number(std::string_view day);

// A played match of one competition as the fit reads it.
struct PlayedMatch {
  int day = 0;  // day_number of its date
  std::string home;
  std::string away;
  int home_goals = 0;
  int away_goals = 0;
};

// The fit of one competition as of one day: only matches dated before the day
// take part, so nothing of that day or later can reach the strengths.
class DixonColesModel {
 public:
  DixonColesModel() = default;
  // `warm`: a nearby fit whose strengths start the Newton steps.
  static DixonColesModel fit(const std::vector<PlayedMatch>& matches, int day, const DcOptions& options = {},
                             const DixonColesModel* warm = nullptr);

  bool empty() const { return match_count_ == 0; }
  int match_count() const { return match_count_; }
  int iterations() const { return fit_.iterations; }
  bool converged() const { return fit_.converged; }
  double rho() const { return fit_.params.rho; }
  const DcParams& params() const { return fit_.params; }
  int team_index(const std::string& name) const;
  // (λ主, λ客) of two clubs by name; an unknown club plays at the average.
  std::pair<double, double> lambdas(const std::string& home, const std::string& away) const;

 private:
  std::unordered_map<std::string, int> teams_;
  DcFit fit_;
  int match_count_ = 0;
};

}  // namespace corvane
