#pragma once
// A progress or warning line handed to the caller, who decides where it goes.
#include <functional>
#include <string>

namespace corvane {

using LogFn = std::function<void(const std::string&)>;

}  // namespace corvane
