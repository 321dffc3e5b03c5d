/*
 * Turns lists of teams and matches into the JSON object a graph file holds, then writes it to
 * disk, so a test can start a store from a known graph. Each team becomes a Team node, and each
 * match becomes a Match node plus four relations to its two teams. graph_file builds the object;
 * write_graph only hands it to write_json_atomic.
 */
#pragma once
// A small graph_db_data.json written by hand in the store's file format.
#include <filesystem>
#include <string>
#include <vector>

#include "base/json_file.h"

namespace corvane::testing_graph {

struct Team {
  std::string uid;
  std::string name;
  std::string name_zh;
};

// The scores are JSON values, so a test can store a number, a digit text or null exactly as given.
struct Match {
  std::string id;
  std::string date;
  std::string home_uid;
  std::string away_uid;
  ojson home_score;
  ojson away_score;
  std::string competition;
};

// Team node ids are "t_" plus the uid and match node ids are "m_" plus the match id. Relations use
// these ids whether or not a team with that uid was passed.
inline ojson graph_file(const std::vector<Team>& teams, const std::vector<Match>& matches) {
  ojson nodes = ojson::array(), edges = ojson::array();
  for (const auto& t : teams)
    nodes.push_back({{"id", "t_" + t.uid},
                     {"labels", {"Team"}},
                     {"props", {{"uid", t.uid}, {"name", t.name}, {"name_zh", t.name_zh}}}});
  for (const auto& m : matches) {
    nodes.push_back({{"id", "m_" + m.id},
                     {"labels", {"Match"}},
                     {"props",
                      {{"match_id", m.id},
                       {"date", m.date},
                       {"home_score", m.home_score},
                       {"away_score", m.away_score},
                       {"home_uid", m.home_uid},
                       {"away_uid", m.away_uid},
                       {"competition_name", m.competition}}}});
    auto edge = [&](const std::string& from, const std::string& to, const char* type) {
      edges.push_back({{"from", from}, {"to", to}, {"type", type}, {"props", ojson::object()}});
    };
    edge("m_" + m.id, "t_" + m.home_uid, "HOME_TEAM");
    edge("m_" + m.id, "t_" + m.away_uid, "AWAY_TEAM");
    edge("t_" + m.home_uid, "m_" + m.id, "PREVIOUS_MATCH");
    edge("t_" + m.away_uid, "m_" + m.id, "PREVIOUS_MATCH");
  }
  // next_id is 0 and saved_at is a fixed stamp, so the same input always gives the same object.
  return {{"nodes", nodes}, {"edges", edges}, {"next_id", 0}, {"saved_at", "2026-01-01T00:00:00"}};
}

inline void write_graph(const std::filesystem::path& file, const std::vector<Team>& teams,
                        const std::vector<Match>& matches) {
  write_json_atomic(file, graph_file(teams, matches));
}

}  // namespace corvane::testing_graph
