#include "app/gui/profile_page.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/plot/profile_source.h"
#include "app/plot/text_codec.h"
#include "files/file_io.h"

namespace {

// Zoom per wheel notch.
constexpr double wheel_zoom = 0.8;

// Everything the figure depends on, to tell whether a reload is needed.
std::string settings_key(const std::string& path, const Tsettings& s) {
  std::string key = path;
  for (const std::string& name : setting_names()) {
    std::string value;
    get_setting(s, name, value);
    key += '\n' + value;
  }
  return key;
}

}  // namespace

TProfileView::TProfileView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ProfileView"));
  setMouseTracking(true);
  setMinimumSize(400, 300);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
}

void TProfileView::set_profile(Tprofile profile, QString title) {
  profile_ = std::move(profile);
  has_profile_ = true;
  title_ = std::move(title);
  message_.clear();
  range_ = full_coord_range(profile_);
  crosshair_.reset();
  update();
}

void TProfileView::clear_profile(QString message) {
  profile_ = Tprofile{};
  has_profile_ = false;
  message_ = std::move(message);
  crosshair_.reset();
  emit readout_changed(QString());
  update();
}

void TProfileView::set_range(Tcoord_range range) {
  if (!(range.bottom > range.top)) return;
  range_ = range;
  update();
}

Tprofile_layout TProfileView::current_layout() const { return layout_profile(profile_, QSizeF(size()), range_); }

void TProfileView::zoom_at(double y, double factor) {
  if (!has_profile_) return;
  const double c = current_layout().coord_of(y);
  set_range({c - (c - range_.top) * factor, c + (range_.bottom - c) * factor});
}

void TProfileView::point_at(double y) {
  if (!has_profile_) return;
  const Tprofile_layout layout = current_layout();
  if (layout.panels.empty() || y < layout.panels.front().plot.top() || y > layout.panels.front().plot.bottom()) {
    crosshair_.reset();
    emit readout_changed(QString());
  } else {
    crosshair_ = layout.coord_of(y);
    QStringList lines;
    for (const std::string& line : profile_readout(profile_, *crosshair_)) lines << from_cp1252(line);
    emit readout_changed(lines.join(QStringLiteral("   |   ")));
  }
  update();
}

void TProfileView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!has_profile_) {
    painter.setPen(Qt::darkGray);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, message_);
    return;
  }
  const Tprofile_layout layout = current_layout();
  draw_profile(painter, profile_, layout, title_);
  if (crosshair_ && !layout.panels.empty()) {
    const double y = layout.y_of(*crosshair_);
    painter.setPen(QPen(QColor(120, 120, 120), 1, Qt::DashLine));
    painter.drawLine(QPointF(layout.panels.front().plot.left(), y), QPointF(layout.panels.back().plot.right(), y));
  }
}

void TProfileView::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / 120.0;
  if (notches != 0) zoom_at(event->position().y(), std::pow(wheel_zoom, notches));
  event->accept();
}

void TProfileView::mousePressEvent(QMouseEvent* event) {
  if (has_profile_ && event->button() == Qt::LeftButton) drag_from_ = current_layout().coord_of(event->position().y());
}

void TProfileView::mouseMoveEvent(QMouseEvent* event) {
  if (drag_from_) {
    const double shift = *drag_from_ - current_layout().coord_of(event->position().y());
    set_range({range_.top + shift, range_.bottom + shift});
  }
  point_at(event->position().y());
}

void TProfileView::mouseReleaseEvent(QMouseEvent*) { drag_from_.reset(); }

void TProfileView::mouseDoubleClickEvent(QMouseEvent*) {
  if (has_profile_) set_range(full_coord_range(profile_));
}

void TProfileView::leaveEvent(QEvent*) {
  crosshair_.reset();
  update();
}

TProfilePage::TProfilePage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ProfilePage"));
  view_ = new TProfileView(this);
  readout_ = new QLabel(this);
  readout_->setObjectName(QStringLiteral("ProfileReadout"));
  readout_->setWordWrap(true);
  readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  layout->addWidget(readout_);
  connect(view_, &TProfileView::readout_changed, readout_, &QLabel::setText);
  view_->clear_profile(QStringLiteral("Select a file on the input file list to see its profile."));
}

void TProfilePage::show_file(const std::string& path, const Tsettings& settings) {
  const std::string key = settings_key(path, settings);
  if (key == shown_key_) return;
  shown_key_ = key;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Tprofile profile;
  std::string msg;
  if (load_profile(path, settings, profile, msg)) {
    view_->set_profile(std::move(profile), from_path(file_name_part(path)));
  } else {
    view_->clear_profile(from_path(path) + QStringLiteral(": ") + from_cp1252(msg));
  }
  QApplication::restoreOverrideCursor();
}
