#pragma once
// Where the program's files lie. Never the current working directory.
#include <filesystem>

namespace corvane {

// The program folder: CORVANE_ROOT when set, else the folder of the running executable.
std::filesystem::path root_dir();
// Read-only shipped files: CORVANE_RESOURCES when set, else <exe>/../share/corvane
// when that exists, else ROOT.
std::filesystem::path resource_dir();
// True when a resource folder other than ROOT is in use (installed build or override).
bool has_resource_dir();
// ROOT/exports/lambda_reports (archives, ledger, calibration, layout, reports).
std::filesystem::path export_dir();
// Folder of the running executable.
std::filesystem::path executable_dir();

}  // namespace corvane
