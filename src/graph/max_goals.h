#pragma once

namespace corvane {

// Score grids run from 0 to MAX_GOALS goals a side.
inline constexpr int MAX_GOALS = 6;

}  // namespace corvane
