#pragma once
// Nearest names for "did you mean" hints: edit distance over code points, so a
// Chinese character counts as one edit like a Latin letter.
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Edits to turn one text into the other: insert, delete, replace or swap two
// neighbours, each 1 (optimal string alignment). Takes |a| × |b| steps.
size_t edit_distance(std::u32string_view a, std::u32string_view b);
// The same over UTF-8 texts, compared by code point.
size_t edit_distance_utf8(std::string_view a, std::string_view b);

// One name that may be suggested: `text` is compared, `shown` is offered.
struct NameCandidate {
  std::string text;
  std::string shown;
};

// Up to `limit` distinct `shown` values whose `text` lies within max(1, n / 4)
// edits of `query` (n: code points of the query), nearest first, ties in the
// candidates' order. Both sides are compared trimmed and in lower case. The query
// is cut to MAX_NAME_BYTES first, so the work stays linear in the candidates.
std::vector<std::string> nearest_names(std::string_view query, const std::vector<NameCandidate>& candidates,
                                       size_t limit = 3);

}  // namespace corvane
