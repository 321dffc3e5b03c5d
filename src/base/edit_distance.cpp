#include "base/edit_distance.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "base/outside_text.h"
#include "base/text.h"

namespace corvane {

size_t edit_distance(std::u32string_view a, std::u32string_view b) {
  // Three rows: the swap of two neighbours looks two rows back.
  std::vector<size_t> before(b.size() + 1), prev(b.size() + 1), row(b.size() + 1);
  std::iota(prev.begin(), prev.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
    }
    std::swap(before, prev);
    std::swap(prev, row);
  }
  return prev[b.size()];
}

size_t edit_distance_utf8(std::string_view a, std::string_view b) {
  return edit_distance(utf8_to_u32(a), utf8_to_u32(b));
}

std::vector<std::string> nearest_names(std::string_view query, const std::vector<NameCandidate>& candidates,
                                       size_t limit) {
  // The distance costs query × candidate steps: a query past any real name's
  // length is cut, and a candidate far longer than the query is ruled out by
  // its byte length before it is decoded.
  const std::u32string q = utf8_to_u32(to_lower_unicode(strip_unicode(cut_utf8(query))));
  if (q.empty() || limit == 0) return {};
  const size_t max_distance = std::max<size_t>(1, q.size() / 4);
  const size_t max_bytes = 4 * (q.size() + max_distance) + 64;  // four bytes a code point, room for blanks
  struct Hit {
    size_t distance;
    size_t order;
    const std::string* shown;
  };
  std::vector<Hit> hits;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].text.size() > max_bytes) continue;
    const std::u32string c = utf8_to_u32(to_lower_unicode(strip_unicode(candidates[i].text)));
    if (c.empty()) continue;
    // Lengths alone already rule most names out.
    size_t gap = c.size() > q.size() ? c.size() - q.size() : q.size() - c.size();
    if (gap > max_distance) continue;
    size_t d = edit_distance(q, c);
    if (d <= max_distance) hits.push_back({d, i, &candidates[i].shown});
  }
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) { return x.distance < y.distance; });
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const Hit& h : hits) {
    if (out.size() >= limit) break;
    if (seen.insert(*h.shown).second) out.push_back(*h.shown);
  }
  return out;
}

}  // namespace corvane
