#pragma once
// The λ models a run can use, and the one place that turns the choice into λ
// for the daily run, the one-match analyzer and the backtest: the recipe's own
// pair (which the analyzer makes), or a model fitted on the played matches of
// the competition dated before the match's day.
//
// A new model: a row in LAMBDA_MODELS, its unit (a FittedLambdaModel), and its
// line in make_fitted_model (lambda_model.cpp).
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_fn.h"
#include "model/dixon_coles.h"

namespace corvane {

enum class LambdaModel { recipe, dc };

struct LambdaModelInfo {
  LambdaModel model;
  std::string_view key;    // command line, CORVANE_LAMBDA_MODEL, archives, backtest files
  std::string_view title;  // in help texts and report lines
};
inline constexpr std::array<LambdaModelInfo, 2> LAMBDA_MODELS = {{
    {LambdaModel::recipe, "recipe", "默认"},
    {LambdaModel::dc, "dc", "Dixon-Coles 拟合"},
}};

const LambdaModelInfo& lambda_model_info(LambdaModel model);
std::string lambda_model_name(LambdaModel model);
// A key of the table (blanks and case ignored); nullopt for anything else.
std::optional<LambdaModel> parse_lambda_model(std::string_view text);
// Every key, in table order (for the command line's check).
std::vector<std::string> lambda_model_keys();
// "recipe（默认）或 dc（Dixon-Coles 拟合）" for help texts.
std::string lambda_model_choices();

// The setting CORVANE_LAMBDA_MODEL, read once where a program starts: the
// recipe when unset or empty; a value that names no model is said on `warn`
// and the recipe is used.
LambdaModel lambda_model_setting(const LogFn& warn);

// What a fitted model answers for one match.
struct FittedLambda {
  double home_lambda = 0;
  double away_lambda = 0;
  double rho = 0;
  int match_count = 0;      // matches in the fit
  std::string competition;  // the competition fitted
};

// Played matches of one competition, any order (a fit reads only those dated
// before its day); the reference stays valid while the supplier lives.
using PlayedMatchesFn = std::function<const std::vector<PlayedMatch>&(const std::string& competition)>;

// How often a model is fitted again, and with what.
struct FitPlan {
  DcOptions dc;
  // A fit stays in use for this many days, counting its own (1: a fit per day);
  // it saw only matches before its own day.
  int refit_days = 1;
  // A new fit starts from the competition's latest one.
  bool warm_start = false;
};

class FittedLambdaModel {
 public:
  virtual ~FittedLambdaModel() = default;
  // λ of two clubs (canonical names) in `competition` as of `day` (day_number);
  // nullopt when nothing of the competition before the day can be fitted.
  virtual std::optional<FittedLambda> lambdas(const std::string& competition, const std::string& home,
                                              const std::string& away, int day) = 0;
};

// The fitted model of a choice; nullptr for the recipe.
std::unique_ptr<FittedLambdaModel> make_fitted_model(LambdaModel model, PlayedMatchesFn matches,
                                                     const FitPlan& plan = {});

// The line under a fitted row's report: its ρ, and that it is not calibrated.
std::string fitted_model_note(LambdaModel model, double rho);
// The one-match analyzer's line: what the fit read, or that the recipe's pair stayed.
std::string fitted_model_line(LambdaModel model, const std::optional<FittedLambda>& fit);

}  // namespace corvane
