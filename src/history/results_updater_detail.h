#pragma once
// Internal readers of the results updater, named for tests.
// Included only by the unit and its tests.
#include <string>

#include "history/results_updater.h"

namespace corvane {

std::string fmt_odds(const ojson& value);

}  // namespace corvane
