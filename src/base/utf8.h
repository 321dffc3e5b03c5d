#pragma once
// Whether bytes are UTF-8, as the JSON library and every text of the program take it.
#include <string_view>

namespace corvane {

// Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool is_valid_utf8(std::string_view s);

}  // namespace corvane
