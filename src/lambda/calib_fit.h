#pragma once
// Refits the calibration from compared results. Updates are damped (blend with
// the current values, small steps, clamps) so a few days cannot throw the model.
#include <filesystem>
#include <optional>

#include "base/json_fwd.h"
#include "lambda/calibration.h"

namespace corvane {

// `items`: a JSON array of comparison items ("actual", "gd", "total", and
// optionally "_p1x2"/"p_1x2" and "_dir"). Returns the new parameters, already
// saved, or nullopt (nothing saved) when fewer than 6 items are usable.
std::optional<CalibParams> fit_calib_from_items(const ojson& items);

// Fits from the comparison items of every archive lambda_YYYYMMDD.json in
// `archive_dir` (default: the export folder), with each row's probabilities.
// nullopt (nothing saved) when fewer than 12 items with a result are found.
// Unreadable or malformed archives are skipped.
std::optional<CalibParams> refit_from_all_archives(
    const std::optional<std::filesystem::path>& archive_dir = std::nullopt);

}  // namespace corvane
