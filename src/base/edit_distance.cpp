#include "base/edit_distance.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "base/text.h"

namespace corvane {

size_t edit_distance(std::u32string_view a, std::u32string_view b) {
  if (a.size() < b.size()) std::swap(a, b);
  // One row over the shorter text.
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

size_t edit_distance_utf8(std::string_view a, std::string_view b) {
  return edit_distance(utf8_to_u32(a), utf8_to_u32(b));
}

std::vector<std::string> nearest_names(std::string_view query, const std::vector<NameCandidate>& candidates,
                                       size_t limit) {
  const std::u32string q = utf8_to_u32(to_lower_unicode(strip_unicode(query)));
  if (q.empty() || limit == 0) return {};
  const size_t max_distance = std::max<size_t>(1, q.size() / 4);
  struct Hit {
    size_t distance;
    size_t order;
    const std::string* shown;
  };
  std::vector<Hit> hits;
  for (size_t i = 0; i < candidates.size(); ++i) {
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
