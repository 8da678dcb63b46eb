/*
 * Places layout items side by side and wraps them onto a new row when the next one would pass the
 * right edge. One routine, arrange, both measures and places: heightForWidth runs it only to
 * measure, so a parent can learn how tall the rows get for a given width, and setGeometry runs it
 * to give each item its rectangle. The layout owns its items and deletes those still held when it
 * is destroyed; takeAt hands an item's ownership back to the caller.
 */
#include "app/gui/flow_layout.h"

#include <QStyle>
#include <QWidget>
#include <algorithm>

TFlow_layout::TFlow_layout(QWidget* parent, int spacing) : QLayout(parent) { setSpacing(spacing); }

TFlow_layout::~TFlow_layout() {
  for (QLayoutItem* item : items_) delete item;
}

void TFlow_layout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* TFlow_layout::itemAt(int index) const {
  // An index out of range gives a null item, which tells a caller walking itemAt that the list has
  // ended.
  return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* TFlow_layout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int TFlow_layout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize TFlow_layout::minimumSize() const {
  // As narrow as the widest item: every other item wraps below it.
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TFlow_layout::sizeHint() const {
  // All items in one row.
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    width += item->sizeHint().width() + (width > 0 ? gap() : 0);
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void TFlow_layout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int TFlow_layout::gap() const {
  // A negative spacing, the constructor's default of -1, means the parent widget's style spacing,
  // or 6 pixels when there is no parent.
  if (spacing() >= 0) return spacing();
  const QWidget* parent = parentWidget();
  return parent != nullptr ? parent->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, parent) : 6;
}

int TFlow_layout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int row_height = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX)).expandedTo(item->minimumSize());
    // A wrap needs an item already on the row, so an item wider than the area sits alone instead
    // of wrapping endlessly; with the area at x 0 and 300 wide, an item 150 wide at x 200 ends at
    // 350 and wraps.
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      x = area.x();
      y += row_height + gap();
      row_height = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + gap();
    row_height = std::max(row_height, hint.height());
  }
  // The height counts from the rectangle's top, so it holds both margins: two rows 30 high with a
  // gap of 6 and margins of 9 give 9 + 36 + 30 + 9 = 84.
  return y + row_height - rect.y() + contentsMargins().bottom();
}
