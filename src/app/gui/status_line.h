#pragma once
// The status line: one line that ends in "…" when the text is wider than the
// room it has; the whole text stays in its tooltip and in full_text().
#include <QLabel>
#include <QResizeEvent>

namespace corvane {

class StatusLine : public QLabel {
  Q_OBJECT

 public:
  explicit StatusLine(QWidget* parent = nullptr) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(120);
    setTextFormat(Qt::PlainText);
  }

  void set_full_text(const QString& text) {
    full_text_ = text;
    setToolTip(text);
    elide();
  }
  const QString& full_text() const { return full_text_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    elide();
  }

 private:
  void elide() {
    QString line = full_text_;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    setText(fontMetrics().elidedText(line, Qt::ElideRight, std::max(contentsRect().width(), 1)));
  }

  QString full_text_;
};

}  // namespace corvane
