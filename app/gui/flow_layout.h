// A layout that places its items side by side and wraps them onto further rows when the width
// runs out, so that a page of option groups fits any window width (and the rows grow downward,
// where a scroll area reaches them).
#pragma once

#include <QLayout>
#include <QList>

class TFlow_layout : public QLayout {
 public:
  explicit TFlow_layout(QWidget* parent = nullptr, int spacing = -1);
  ~TFlow_layout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the items in `rect` (only measures unless `apply`); returns the height used.
  int arrange(const QRect& rect, bool apply) const;
  int gap() const;

  QList<QLayoutItem*> items_;
};
