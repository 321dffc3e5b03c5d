// The graph store's name search: one club's recent matches under every spelling of its name.
#include "graph/local_graph_storage.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "base/json_values.h"
#include "base/logging.h"
#include "base/outside_text.h"
#include "base/text.h"
#include "graph/competition_kind.h"
#include "graph/local_graph_storage_detail.h"
#include "names/team_name_normalizer.h"

namespace corvane {

using namespace store_detail;

std::string LocalGraphStorage::name_query_key(const std::string& team_name, int limit, const std::string& league) {
  return to_lower_unicode(strip_unicode(team_name)) + "|" + std::to_string(limit) + "|" + strip_unicode(league);
}

namespace {

// Every spelling of the club to look for: the normalizer's variants of its
// canonical name, the canonical name, the name as given (stripped); no repeats.
// The variants are exact spellings only when the normalizer knew the name exactly.
std::vector<LocalGraphStorage::NameCandidate> name_candidates(const std::string& team_name, const NameMatch& how) {
  std::vector<LocalGraphStorage::NameCandidate> candidates;
  auto add_candidate = [&](const std::string& c, bool exact) {
    for (auto& have : candidates)
      if (have.text == c) {
        have.exact = have.exact || exact;
        return;
      }
    candidates.push_back({c, exact});
  };
  for (const std::string& v : get_normalizer().get_all_variants(how.canonical)) add_candidate(v, !how.partial);
  add_candidate(how.canonical, !how.partial);
  add_candidate(strip_unicode(team_name), true);
  return candidates;
}

}  // namespace

LocalGraphStorage::NameQuery LocalGraphStorage::run_name_query(const std::string& raw_name, int limit,
                                                               const std::string& raw_league,
                                                               const std::string& before_day) {
  // The substring look-ups grow with the square of the name: a name past any
  // real one's length is cut first.
  const std::string team_name = cut_utf8(raw_name);
  const std::string league = strip_unicode(cut_utf8(raw_league));
  NameQuery q;
  const NameMatch how = get_normalizer().match_query(team_name);
  q.canonical = how.canonical;
  q.short_name = how.short_name;
  const std::vector<NameCandidate> candidates = name_candidates(team_name, how);
  // The name indexes leave out one-character names: a short name reads every team.
  FoundUids found = (!cache_dirty_ && !team_uid_cache_.empty() && !how.short_name)
                        ? uids_by_index(candidates, false)
                        : uids_by_scan(candidates, how.short_name);
  for (const std::string& uid : found.exact) found.partial.erase(uid);
  q.uids = found.exact;
  // A club found by a part of the name is taken for a league only when it plays
  // there; for a cup, the clubs that played in it, or else every club that could.
  std::vector<std::string> taken;
  // Nodes without matches (a club moved to another name) give nothing to take or turn away.
  std::erase_if(found.partial, [&](const std::string& uid) {
    if (!team_match_nodes(uid, 1).empty()) return false;
    q.uids.insert(uid);
    return true;
  });
  if (league.empty()) {
    taken.assign(found.partial.begin(), found.partial.end());
  } else {
    std::vector<std::string> same, could;
    for (const std::string& uid : found.partial) {
      const LeagueFit fit = club_fit(uid, league);
      (fit == LeagueFit::same ? same : fit == LeagueFit::could ? could : q.partial_refused).push_back(uid);
    }
    taken = same.empty() ? could : same;
    if (!same.empty()) q.partial_refused.insert(q.partial_refused.end(), could.begin(), could.end());
  }
  for (std::string& uid : q.partial_refused) uid = team_display_name(uid);
  for (const std::string& uid : taken) {
    q.uids.insert(uid);
    q.partial_taken.push_back(team_display_name(uid));
  }
  const bool partial_kept = !taken.empty();
  // The normalizer's answer came from a part of the name, and nothing was taken
  // through it: the club is the one named, not the one the part pointed to.
  if (how.partial && !partial_kept) q.canonical = strip_unicode(team_name);
  q.kept = newest_distinct_matches(q.uids, limit, before_day.empty() ? 0 : day_code(before_day));
  return q;
}

LocalGraphStorage::LeagueFit LocalGraphStorage::club_fit(const std::string& uid, const std::string& league) const {
  const CompetitionKind wanted = competition_kind(league);
  LeagueFit fit = LeagueFit::none;
  for (NodeIndex m : team_match_nodes(uid, 1000)) {
    const AttrMap& attrs = graph_.node_attrs(m);
    std::string comp = text_of(graph_, attrs.find(k_.competition_name));
    if (comp.empty()) comp = text_of(graph_, attrs.find(k_.league_name));
    if (comp == league) return LeagueFit::same;
    if (comp.empty()) continue;
    const CompetitionKind kind = competition_kind(comp);
    // A cup takes clubs of several leagues, an international tournament national teams.
    if ((wanted == CompetitionKind::club_cup && kind != CompetitionKind::international) ||
        (wanted == CompetitionKind::international && kind == CompetitionKind::international))
      fit = LeagueFit::could;
  }
  return fit;
}

std::string LocalGraphStorage::team_display_name(const std::string& uid) const {
  std::string zh, name;
  if (auto it = team_uid_cache_.find(uid); !cache_dirty_ && it != team_uid_cache_.end()) {
    zh = json_text(it->second.value("name_zh", ojson()));
    name = json_text(it->second.value("name", ojson()));
  } else if (auto node = first_node_with("Team", k_.uid, uid)) {
    const AttrMap& attrs = graph_.node_attrs(*node);
    zh = text_of(graph_, attrs.find(k_.name_zh));
    name = text_of(graph_, attrs.find(k_.name));
  }
  return !zh.empty() ? zh : !name.empty() ? name : uid;
}

LocalGraphStorage::FoundUids LocalGraphStorage::uids_by_index(const std::vector<NameCandidate>& candidates,
                                                              bool exact_only) const {
  FoundUids found;
  for (const NameCandidate& cand : candidates) {
    std::string cs = strip_unicode(cand.text);
    if (cs.empty() || (codepoint_count(cs) < 2 && !exact_only)) continue;
    std::set<std::string>& uids = cand.exact ? found.exact : found.partial;
    std::string c = to_lower_unicode(cs);
    for (auto* idx : {&team_name_idx_, &team_zhname_idx_})
      if (auto it = idx->find(c); it != idx->end()) uids.insert(it->second.begin(), it->second.end());
    if (exact_only || codepoint_count(c) < 4) continue;
    for (auto [idx, keys] : {std::pair{&team_name_idx_, &en_keys_}, std::pair{&team_zhname_idx_, &zh_keys_}}) {
      // Keys that hold c: every hit in the joined key text. memmem, as most
      // Chinese names share their first byte.
      const std::string& text = keys->text;
      size_t pos = 0;
      while (const void* hit = memmem(text.data() + pos, text.size() - pos, c.data(), c.size())) {
        pos = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
        size_t at = std::upper_bound(keys->starts.begin(), keys->starts.end(), pos) - keys->starts.begin() - 1;
        found.partial.insert(keys->uids[at]->begin(), keys->uids[at]->end());
        pos = text.find('\0', pos);  // on to the next key
      }
      // Keys that c holds: look up each of its substrings of two or more code
      // points, up to the longest key.
      std::string enc;
      std::vector<size_t> cuts{0};
      for (char32_t ch : utf8_to_u32(c)) {
        enc += u32_to_utf8(std::u32string_view(&ch, 1));
        cuts.push_back(enc.size());
      }
      std::string sub;
      for (size_t b = 0; b + 2 < cuts.size(); ++b) {
        for (size_t e = b + 2; e < cuts.size(); ++e) {
          size_t len = cuts[e] - cuts[b];
          if (len > keys->longest) break;
          if (len == c.size()) continue;  // c itself is done
          sub.assign(enc, cuts[b], len);
          if (auto it = idx->find(sub); it != idx->end()) found.partial.insert(it->second.begin(), it->second.end());
        }
      }
    }
  }
  return found;
}

LocalGraphStorage::FoundUids LocalGraphStorage::uids_by_scan(const std::vector<NameCandidate>& candidates,
                                                             bool exact_only) {
  FoundUids found;
  for (const ojson& t : *get_all_teams()) {
    std::string name = json_text(t.value("name", ojson()));
    std::string zh = json_text(t.value("name_zh", ojson()));
    if (name.empty() && zh.empty()) continue;
    const std::string uid = json_text(t.value("uid", ojson()));
    bool exact = false, partial = false;
    for (const NameCandidate& c : candidates) {
      if (c.text.empty()) continue;
      if (c.text == name || c.text == zh) {
        (c.exact ? exact : partial) = true;
      } else if (!exact_only && codepoint_count(c.text) >= 2 &&
                 (name.find(c.text) != std::string::npos || zh.find(c.text) != std::string::npos)) {
        partial = true;
      }
    }
    if (exact) found.exact.insert(uid);
    if (partial) found.partial.insert(uid);
  }
  return found;
}

std::vector<NodeIndex> LocalGraphStorage::newest_distinct_matches(const std::set<std::string>& uids, int limit,
                                                                  uint32_t before) {
  // Briefs first, newest first per UID and then over all; only the kept
  // matches become full records.
  struct Ref {
    NodeIndex node;
    uint32_t day;
    const MatchBrief* brief;  // read only for the matches the walk below reaches
    const std::string_view* date;
  };
  std::deque<std::string> texts;
  std::deque<std::string_view> dates;  // of briefs read from the graph
  std::deque<MatchBrief> briefs;
  std::vector<Ref> gathered;
  // Date text order; the day codes decide whenever both dates have one.
  auto newer = [](const Ref& a, const Ref& b) {
    if (a.day && b.day) return a.day > b.day;
    return *a.date > *b.date;
  };
  // With a cut, a match counts only when its date reads and lies before the cut
  // day: an undated match cannot be shown to have been played by then.
  auto dated_before = [](const Ref& r, uint32_t cut) {
    uint32_t day = r.day ? r.day : (r.date->size() > 10 ? day_code(r.date->substr(0, 10)) : 0);
    return day != 0 && day < cut;
  };
  bool all_days = true;
  for (const std::string& uid : uids) {
    const uint32_t* days = nullptr;
    std::vector<NodeIndex> nodes = team_match_nodes(uid, 1000, &days);
    gathered.reserve(gathered.size() + nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
      NodeIndex m = nodes[i];
      if (days) {
        gathered.push_back(Ref{m, days[i], &match_briefs_[m], &match_dates_[m]});
      } else {
        std::string_view& date = dates.emplace_back();
        const MatchBrief& brief = briefs.emplace_back(brief_of(m, date, texts));
        gathered.push_back(Ref{m, brief.day, &brief, &date});
      }
      if (before && !dated_before(gathered.back(), before)) {
        gathered.pop_back();
        continue;
      }
      all_days = all_days && gathered.back().day != 0;
    }
  }
  // Newest first; equal dates keep UID order, then the index's order. Usually
  // every date has a day code: then (day, position) packs into one number and
  // only the head of the list, which the walk below reads, is sorted up front.
  const size_t want = static_cast<size_t>(std::max(limit, 0));
  std::vector<uint64_t> order;
  size_t sorted = gathered.size();
  if (all_days && gathered.size() <= UINT32_MAX) {
    order.reserve(gathered.size());
    for (size_t k = 0; k < gathered.size(); ++k)
      order.push_back(static_cast<uint64_t>(gathered[k].day) << 32 | (UINT32_MAX - static_cast<uint32_t>(k)));
    // Selecting the head first is linear; the heap of a partial sort is not when
    // the index lists run oldest first, as they usually do.
    sorted = std::min(order.size(), want + 32);
    auto head = order.begin() + static_cast<std::ptrdiff_t>(sorted);
    std::nth_element(order.begin(), head, order.end(), std::greater<>());
    std::sort(order.begin(), head, std::greater<>());
  } else {
    std::stable_sort(gathered.begin(), gathered.end(), newer);
  }
  auto at = [&](size_t k) -> const Ref& {
    if (order.empty()) return gathered[k];
    if (k >= sorted) {
      std::sort(order.begin() + static_cast<std::ptrdiff_t>(k), order.end(), std::greater<>());
      sorted = order.size();
    }
    return gathered[UINT32_MAX - static_cast<uint32_t>(order[k])];
  };

  // One match stored twice (a club under two nodes) is kept once; a played copy
  // beats an unplayed one. Copies share their date, so the walk ends once the
  // list is full and the dates have moved past its last entry.
  std::vector<const Ref*> kept;
  std::unordered_map<std::string, size_t> slot;
  // A side without a team relation keeps the match's own name field, as its record does.
  auto side_name = [&](NodeIndex m, NodeIndex team, KeyId own) -> const std::string& {
    if (team != NO_INDEX) return canonical_of_team(team);
    return canonical_of(text_of(graph_, graph_.node_attrs(m).find(own)));
  };
  for (size_t k = 0; k < gathered.size(); ++k) {
    const Ref& r = at(k);
    if (kept.size() >= want && (want == 0 || newer(*kept.back(), r))) break;
    std::string key = (r.brief->has_date ? std::string(*r.date) : std::string("\x01")) + "|" +
                      side_name(r.node, r.brief->home, k_.home_team_name) + "|" +
                      side_name(r.node, r.brief->away, k_.away_team_name);
    auto [it, fresh] = slot.emplace(std::move(key), kept.size());
    if (fresh && kept.size() < want)
      kept.push_back(&r);
    else if (fresh)
      slot.erase(it);  // past the limit: it would be cut off anyway
    else if (r.brief->scored && !kept[it->second]->brief->scored)
      kept[it->second] = &r;
  }

  std::vector<NodeIndex> nodes;
  nodes.reserve(kept.size());
  for (const Ref* r : kept) nodes.push_back(r->node);
  return nodes;
}

std::shared_ptr<const TeamHistory> LocalGraphStorage::find_matches_by_team_name(const std::string& team_name, int limit,
                                                                                const std::string& league) {
  std::string key = name_query_key(team_name, limit, league);
  if (!cache_dirty_) {
    auto it = find_matches_by_name_cache_.find(key);
    if (it != find_matches_by_name_cache_.end()) return it->second;
  }
  NameQuery q = run_name_query(team_name, limit, league);
  auto history = std::make_shared<TeamHistory>();
  history->matches.reserve(q.kept.size());
  for (NodeIndex n : q.kept) history->matches.push_back(match_dict(n));
  history->total = static_cast<int>(history->matches.size());
  history->canonical_name = std::move(q.canonical);
  history->uids_found.assign(q.uids.begin(), q.uids.end());
  history->uid_count = static_cast<int>(q.uids.size());
  history->data_quality = make_quality(history->total);
  if (!cache_dirty_) find_matches_by_name_cache_[key] = history;
  return history;
}

std::shared_ptr<const TeamSample> LocalGraphStorage::find_team_sample(const std::string& team_name, int limit,
                                                                      const std::string& league,
                                                                      const std::string& before_day) {
  std::string key = name_query_key(team_name, limit, league) + "|" + before_day;
  if (!cache_dirty_) {
    auto it = team_sample_cache_.find(key);
    if (it != team_sample_cache_.end()) return it->second;
  }
  NameQuery q = run_name_query(team_name, limit, league, before_day);
  auto sample = std::make_shared<TeamSample>();
  sample->matches.reserve(q.kept.size());
  for (NodeIndex n : q.kept) sample->matches.push_back(past_match(n));
  for (size_t k = 0; k < q.kept.size() && k < TeamSample::FULL_RECORDS; ++k)
    sample->newest.push_back(match_dict(q.kept[k]));
  sample->total = static_cast<int>(sample->matches.size());
  sample->canonical_name = std::move(q.canonical);
  sample->data_quality = make_quality(sample->total);
  sample->partial_taken = std::move(q.partial_taken);
  sample->partial_refused = std::move(q.partial_refused);
  sample->short_name = q.short_name;
  if (!cache_dirty_) team_sample_cache_[key] = sample;
  return sample;
}

}  // namespace corvane
