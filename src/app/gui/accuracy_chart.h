#pragma once
// The accuracy ledger as a chart: each day's direction hit rate and share of
// results inside 合理, the running direction rate, and the ledger's overall.
#include <optional>

#include <QWidget>

#include "app/accuracy_series.h"
#include "base/json_file.h"

namespace corvane {

class AccuracyChart : public QWidget {
  Q_OBJECT

 public:
  explicit AccuracyChart(QWidget* parent = nullptr);
  // nullopt or an unreadable ledger shows a short note instead of a chart.
  void set_ledger(const std::optional<ojson>& ledger);

  const std::optional<AccuracySeries>& series() const { return series_; }
  // Where a percentage and a day's index are drawn, in widget coordinates.
  int y_of(double percent) const;
  int x_of(size_t index) const;
  QSize sizeHint() const override { return {780, 440}; }

  static QColor overall_colour() { return {60, 60, 60}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect plot_rect() const;
  std::optional<AccuracySeries> series_;
};

}  // namespace corvane
