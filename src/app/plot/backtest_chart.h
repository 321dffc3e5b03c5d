#pragma once
// The backtest as a picture: the calibration parameters in force over time and
// each month's RPS, drawn with Qt's painter (as the window's accuracy chart is)
// into a PNG. Qt Gui only, no widgets: a command-line tool may link it.
#include <filesystem>
#include <vector>

#include "review/backtest.h"

namespace corvane {

// Written as write_user_file writes a chosen path. Throws std::runtime_error
// with a Chinese message when the picture cannot be made or written.
void write_backtest_chart(const std::filesystem::path& file, const std::vector<BacktestRun>& runs);

}  // namespace corvane
