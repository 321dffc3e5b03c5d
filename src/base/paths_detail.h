#pragma once
// Internal to base/paths (and its tests).
#include <filesystem>

#include <sys/types.h>

namespace corvane::detail {

// `<tmp>/corvane-<uid>`, the home of an account with neither HOME nor a passwd
// entry. Made with mode 0700 when missing; an existing one is used only when it
// is a folder (not a link) owned by `uid` with mode 0700: anyone can make that
// name first in a shared temp folder. Throws std::runtime_error with a Chinese
// message otherwise.
std::filesystem::path private_temp_home(const std::filesystem::path& tmp, uid_t uid);

}  // namespace corvane::detail
