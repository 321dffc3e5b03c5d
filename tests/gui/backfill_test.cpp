// The first start with a graph that knows few of the day's teams: the offer to
// fetch a year of results, made once a day, and a backfill cancelled half-way
// that keeps what it stored, in the database and in the graph.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/backfill_offer.h"
#include "graph/local_graph_storage.h"
#include "gui/gui_world.h"
#include "history/history_db.h"
#include "support/read_files.h"

using namespace corvane;
using namespace corvane::gui_test;

namespace {

// Pictures of the dialogs for a look, when CORVANE_TEST_PICTURES names a folder.
void keep_picture(QWidget* w, const char* name) {
  const char* dir = std::getenv("CORVANE_TEST_PICTURES");
  if (dir && *dir) w->grab().save(QString::fromStdString((fs::path(dir) / name).string()));
}

template <typename T>
T* child(QDialog* d, const char* name) {
  return d ? d->findChild<T*>(QString::fromUtf8(name)) : nullptr;
}

}  // namespace

TEST(WindowBackfill, OfferedOnceADayAndACancelKeepsWhatWasStored) {
  GuiWorld world;
  // A fresh installation: no graph at all.
  fs::remove(world.root.path() / "graph_db_data.json");
  world.server.set_results(FakeLotteryServer::year_of_results(2000));
  // Every pause a little real time, so that the cancel lands in the middle.
  set_results_wait([](double) { std::this_thread::sleep_for(std::chrono::milliseconds(40)); });

  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  ASSERT_TRUE(wait_until([&] { return w->backfill_offer_dialog() != nullptr; }, 5000)) << w->status_text();
  QDialog* offer = w->backfill_offer_dialog();
  EXPECT_EQ(offer->windowTitle().toStdString(), "补齐图库");
  const TeamCoverage coverage = team_coverage(w->rows());
  EXPECT_EQ(coverage.known, 0);
  EXPECT_GT(coverage.teams, 10);
  bool asked = false;
  for (QLabel* l : offer->findChildren<QLabel*>())
    asked = asked || l->text().toStdString() == backfill_question(coverage);
  EXPECT_TRUE(asked);
  // The day is kept before the answer.
  EXPECT_EQ(json_str(must_read_json(world.reports() / "graph_fill_offer.json"), "offered_on"), today_iso());
  keep_picture(offer, "backfill_offer.png");

  child<QPushButton>(offer, "backfill_yes")->click();
  ASSERT_TRUE(wait_until([&] { return w->backfill_progress_dialog() != nullptr; }, 2000));
  QDialog* progress = w->backfill_progress_dialog();
  auto* bar = progress->findChild<QProgressBar*>();
  ASSERT_TRUE(bar);
  ASSERT_TRUE(wait_until([&] { return bar->value() >= 5; }, 30000)) << w->status_text();
  EXPECT_EQ(bar->maximum(), 53);
  keep_picture(progress, "backfill_progress.png");
  child<QPushButton>(progress, "backfill_cancel")->click();
  ASSERT_TRUE(wait_until([&] { return !w->busy(); }, 30000));
  EXPECT_EQ(w->backfill_progress_dialog(), nullptr);

  // Stopped half-way: what was stored stays, in the database and in the graph.
  EXPECT_TRUE(w->status_text().starts_with("已取消补齐：写入 ")) << w->status_text();
  const DbStatus db = sqlite_status();
  EXPECT_GT(db.count, 100);
  EXPECT_LT(db.count, 2000);
  {
    LocalGraphStorage store(ojson::object(), world.root.path() / "graph_db_data.json");
    store.connect();
    EXPECT_EQ(store.get_stats()["nodes"]["Match"], db.count);
  }
  EXPECT_NE(w->status_text().find("图库新增 " + std::to_string(db.count) + " 场"), std::string::npos)
      << w->status_text();

  // A second start the same day asks no more.
  w.reset();
  auto again = world.open();
  ASSERT_TRUE(GuiWorld::settled(*again));
  QTest::qWait(300);
  EXPECT_EQ(again->backfill_offer_dialog(), nullptr);
  set_results_wait([](double) {});
}

TEST(WindowBackfill, AGraphThatKnowsTheDayIsNotOfferedAnything) {
  GuiWorld world;
  auto w = world.open();
  ASSERT_TRUE(GuiWorld::settled(*w));
  const TeamCoverage coverage = team_coverage(w->rows());
  ASSERT_GT(coverage.teams, 0);
  ASSERT_FALSE(coverage.thin()) << coverage.known << " of " << coverage.teams;
  QTest::qWait(300);
  EXPECT_EQ(w->backfill_offer_dialog(), nullptr);
  EXPECT_FALSE(fs::exists(world.reports() / "graph_fill_offer.json"));
}
