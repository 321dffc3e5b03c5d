/*
 * Answers Dixon-Coles λ pairs per competition and day, keeping fits in a per-competition map keyed
 * by day so that a walk forward in time reuses them. lambdas asks fit_for for the fit that is
 * valid on the day and returns nothing for an empty competition name or an empty fit. fit_for
 * reuses the newest fit at or before the day, or fits again from the supplier's matches,
 * warm-started when the plan says so.
 */
#include "lambda/dc_model.h"

#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace corvane {
namespace {

class DcModel final : public FittedLambdaModel {
 public:
  DcModel(PlayedMatchesFn matches, const FitPlan& plan) : matches_(std::move(matches)), plan_(plan) {}

  std::optional<FittedLambda> lambdas(const std::string& competition, const std::string& home, const std::string& away,
                                      int day) override {
    if (competition.empty()) return std::nullopt;
    const DixonColesModel& model = fit_for(competition, day);
    if (model.empty()) return std::nullopt;
    auto [lh, la] = model.lambdas(home, away);
    return FittedLambda{lh, la, model.rho(), model.match_count(), competition};
  }

 private:
  const DixonColesModel& fit_for(const std::string& competition, int day) {
    std::map<int, DixonColesModel>& fits = fits_[competition];
    auto after = fits.upper_bound(day);
    // upper_bound followed by prev gives the newest fit dated on or before the day; there is none
    // when every cached fit is later.
    const DixonColesModel* latest = after == fits.begin() ? nullptr : &std::prev(after)->second;
    if (latest) {
      const int latest_day = std::prev(after)->first;
      // Example: refit_days 3 and the latest fit on day 10 serve days 10 to 12, and day 13 fits
      // again. An empty fit is reused only on its own day.
      if (latest_day == day || (!latest->empty() && day - latest_day < plan_.refit_days)) return *latest;
    }
    const DixonColesModel* warm = plan_.warm_start && latest && !latest->empty() ? latest : nullptr;
    // The fit runs before the erase below, so the warm-start pointer into the map is still live
    // while it is read.
    DixonColesModel fresh = DixonColesModel::fit(matches_(competition), day, plan_.dc, warm);
    // Fits a week older than the newest are of no further use to a walk forward in time.
    fits.erase(fits.begin(), fits.lower_bound(day - 7));
    return fits.insert_or_assign(day, std::move(fresh)).first->second;
  }

  PlayedMatchesFn matches_;
  FitPlan plan_;
  std::map<std::string, std::map<int, DixonColesModel>> fits_;
};

}  // namespace

std::unique_ptr<FittedLambdaModel> make_dc_model(PlayedMatchesFn matches, const FitPlan& plan) {
  return std::make_unique<DcModel>(std::move(matches), plan);
}

}  // namespace corvane
