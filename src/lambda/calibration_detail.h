#pragma once
// Internal steps of the calibration, named for tests.
// Included only by the unit and its tests.
#include <string_view>

#include "lambda/calibration.h"

namespace corvane {

// A copy of `c` with the league's non-null overrides applied (league trimmed).
CalibParams league_overlay(const CalibParams& c, std::string_view league);

}  // namespace corvane
