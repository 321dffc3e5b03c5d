#pragma once
// The selected match's 7 x 7 score grid as a heat map: home goals down, away
// goals across, colour by probability, the percentage in each cell, and the
// 合理 / 次合理 / 不宜 groups marked by shape so they read without colour.
#include <array>
#include <optional>

#include <QWidget>

#include "lambda/score_records.h"

namespace corvane {

class ScoreHeatmap : public QWidget {
  Q_OBJECT

 public:
  enum class Mark { none, reasonable, secondary, unreasonable };

  explicit ScoreHeatmap(QWidget* parent = nullptr);
  void set_summary(const std::optional<LambdaSummary>& summary);

  bool has_grid() const { return has_grid_; }
  double probability(int home, int away) const { return p_[home][away]; }
  Mark mark(int home, int away) const { return mark_[home][away]; }
  // Where a cell is drawn, in widget coordinates.
  QRect cell_rect(int home, int away) const;
  // The corner where a 不宜 cell carries its mark.
  QRect unreasonable_mark_rect(int home, int away) const;
  bool legend_on_one_line() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int N = 7;
  bool has_grid_ = false;
  std::array<std::array<double, N>, N> p_{};
  std::array<std::array<Mark, N>, N> mark_{};
  double max_p_ = 0.0;
};

}  // namespace corvane
