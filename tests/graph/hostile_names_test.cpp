// Names of hostile length in the graph and in queries: every name search stays
// close to linear in the name (a quadratic one would not finish in this test).
#include <gtest/gtest.h>

#include "base/edit_distance.h"
#include "graph/local_graph_storage.h"
#include "graph/local_graph_storage_detail.h"
#include "graph_fixture.h"
#include "support/temp_dir.h"

using namespace corvane;
using namespace corvane::testing_graph;

namespace {

std::string repeat(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace

TEST(HostileNames, AHundredKilobyteNameIsFoundWithoutQuadraticWork) {
  TempDir dir;
  const std::string latin = repeat("Sporting ", 11200);  // about 100 KB
  const std::string han = repeat("曼彻斯特", 8400);      // about 100 KB
  write_graph(dir.path() / "g.json", {{"u1", latin, han}, {"u2", "Leeds", "利兹联"}, {"u3", han, ""}},
              {{"1", "2026-03-01", "u1", "u2", 2, 1, "英冠"}, {"2", "2026-03-02", "u3", "u2", 0, 0, "英冠"}});
  LocalGraphStorage store(ojson::object(), dir.path() / "g.json");
  store.connect();
  ASSERT_FALSE(store.load_incomplete());

  EXPECT_GE(store_detail::StoreAccess::find_matches_by_team_name(store, latin)->total, 1);
  EXPECT_GE(store_detail::StoreAccess::find_matches_by_team_name(store, han)->total, 1);
  EXPECT_EQ(store_detail::StoreAccess::find_matches_by_team_name(store, "利兹联")->total, 2);
  EXPECT_EQ(store_detail::StoreAccess::find_matches_by_team_name(store, repeat("Qx", 50000))->total, 0);

  // Suggestions compare by edit distance: a long query meets long candidates.
  std::vector<NameCandidate> names = {{latin, latin}, {han, han}, {"Sporting", "Sporting"}};
  EXPECT_TRUE(nearest_names(latin, names).empty());
  EXPECT_EQ(nearest_names("Sportin", names), std::vector<std::string>{"Sporting"});
}
