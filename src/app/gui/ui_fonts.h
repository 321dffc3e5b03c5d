#pragma once
// The window's fonts: the Windows CJK face first, then the faces a Linux
// desktop has (Debian's fonts-noto-cjk), at the given point size.
#include <QFont>
#include <QStringList>

namespace corvane {

inline QFont ui_font(int point_size, bool bold = false) {
  QFont f;
  f.setFamilies(
      {QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
  f.setPointSize(point_size);
  f.setBold(bold);
  return f;
}

}  // namespace corvane
