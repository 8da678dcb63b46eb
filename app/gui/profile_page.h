// The window's "Profile" page: the profile figure of the selected file, zoom and pan on the
// coordinate axis for all panels together, and a readout of the values at the cursor's depth.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include "app/plot/profile_figure.h"
#include "app/settings.h"

class QLabel;

// Draws the figure. Wheel: zoom about the cursor's depth; drag: pan; double click: the whole
// profile; moving: a crosshair line across the panels and readout_changed.
class TProfileView : public QWidget {
  Q_OBJECT

 public:
  explicit TProfileView(QWidget* parent = nullptr);

  void set_profile(Tprofile profile, QString title);
  void clear_profile(QString message);
  const Tprofile& profile() const { return profile_; }
  QString message() const { return message_; }  // shown instead of a figure
  Tcoord_range range() const { return range_; }
  void set_range(Tcoord_range range);
  Tprofile_layout current_layout() const;
  // Zooms by `factor` (below 1: in) keeping the coordinate at pixel row y in place.
  void zoom_at(double y, double factor);
  // Moves the crosshair to pixel row y (outside the panels: hides it).
  void point_at(double y);

 signals:
  void readout_changed(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Tprofile profile_;
  bool has_profile_ = false;
  QString title_;
  QString message_;
  Tcoord_range range_;
  std::optional<double> crosshair_;  // coordinate under the cursor
  std::optional<double> drag_from_;  // coordinate grabbed by the mouse
};

class TProfilePage : public QWidget {
  Q_OBJECT

 public:
  explicit TProfilePage(QWidget* parent = nullptr);

  // Shows the file's figure: a result as written, an input file processed in memory with
  // `settings`. A file that cannot be drawn shows its error text instead. Reloads only when
  // the file or the settings changed since the last call.
  void show_file(const std::string& path, const Tsettings& settings);

  TProfileView* view() const { return view_; }
  QLabel* readout() const { return readout_; }

 private:
  TProfileView* view_ = nullptr;
  QLabel* readout_ = nullptr;
  std::string shown_key_;
};
