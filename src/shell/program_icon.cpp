#include "shell/program_icon.hpp"

#include <QPainter>

namespace brondale {
namespace {

// The 16 colours of the classic palette.
const QRgb kPalette[16] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                           0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                           0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

}  // namespace

QImage ProgramIconImage(int size) {
  QImage canvas(size, size, QImage::Format_ARGB32);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  const double s = size / 32.0;
  painter.scale(s, s);
  // The sheet: white with a navy border and a folded corner.
  painter.setPen(QPen(QColor(kPalette[4]), 1));
  painter.setBrush(QColor(kPalette[15]));
  painter.drawRect(4, 2, 22, 28);
  painter.setBrush(QColor(kPalette[7]));
  painter.drawPolygon(QPolygon({QPoint(20, 2), QPoint(26, 8), QPoint(20, 8)}));
  // Ledger lines.
  painter.setPen(QPen(QColor(kPalette[8]), 1));
  for (int y = 11; y <= 26; y += 3) painter.drawLine(7, y, 23, y);
  // The rising arrow of the upgrade.
  painter.setPen(QPen(QColor(kPalette[2]), 3));
  painter.drawLine(8, 25, 22, 11);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(kPalette[10]));
  painter.drawPolygon(QPolygon({QPoint(15, 9), QPoint(25, 7), QPoint(23, 17)}));
  painter.end();
  QVector<QRgb> table(std::begin(kPalette), std::end(kPalette));
  table.push_back(qRgba(0, 0, 0, 0));  // the mask: where the desktop shows through
  return canvas.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
}

QIcon ProgramIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(ProgramIconImage(32)));
  icon.addPixmap(QPixmap::fromImage(ProgramIconImage(16)));
  return icon;
}

}  // namespace brondale
