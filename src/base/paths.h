#pragma once
// Where the program's files lie. Never the current working directory.
#include <filesystem>
#include <optional>

namespace corvane {

// The file an install puts into <prefix>/share/corvane. The program's own data
// never has this name, so a data folder that is the same folder (a ~/.local
// prefix) is never taken for an install.
inline constexpr const char* INSTALL_MARKER = "installed-by-corvane";

// The program folder: CORVANE_ROOT when set (std::runtime_error with a Chinese
// message when that is not an existing folder); for an installed executable,
// and for any executable in a folder named bin outside a build tree, the
// per-user data folder (user_data_dir(), created on first use): a bin folder
// holds programs, never data; else the folder of the running executable (a run
// from the build folder).
std::filesystem::path root_dir();
// $XDG_DATA_HOME/corvane (an absolute XDG_DATA_HOME only), else ~/.local/share/corvane.
std::filesystem::path user_data_dir();
// The install prefix when the running executable is an installed one: it lies
// in <prefix>/bin and <prefix>/share/corvane holds INSTALL_MARKER.
std::optional<std::filesystem::path> install_prefix();
// Read-only shipped files: CORVANE_RESOURCES when set, else <prefix>/share/corvane
// of an installed executable, else ROOT.
std::filesystem::path resource_dir();
// True when a resource folder other than ROOT is in use (installed build or override).
bool has_resource_dir();
// ROOT/exports/lambda_reports (archives, ledger, calibration, layout, reports).
std::filesystem::path export_dir();
// Folder of the running executable.
std::filesystem::path executable_dir();

}  // namespace corvane
