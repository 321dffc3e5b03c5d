#pragma once
// The program's JSON value type without the whole JSON library, for headers that
// only pass it by reference. The same alias as in base/json_file.h.
#include <nlohmann/json_fwd.hpp>

namespace corvane {

using ojson = nlohmann::ordered_json;

}  // namespace corvane
