/*
 * Implements the Profile page: a view of one profile, a view of a cruise file's section, a spectra
 * view, a helper that runs loads off the window thread, and the page that joins them. show_file
 * builds a key from the path, every setting and the chosen profile number, and reloads only when
 * that key changes. load_shown_file and show_spectra each hand their work to their own
 * TBackground_loader; the work returns a closure, which runs on the window thread only if no later
 * start has replaced it. A click in the profile view leads to show_spectra, and a click in the
 * section view leads to show_cruise_profile, which reads the cruise_profiles_ kept by the last
 * section load. Both views write their readouts to the one shared label.
 */
#include "app/gui/profile_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "app/plot/cruise_section.h"
#include "app/plot/profile_source.h"
#include "app/plot/text_codec.h"
#include "files/file_io.h"

namespace {

// Zoom per wheel notch.
constexpr double wheel_zoom = 0.8;

// The zoom of a wheel event (below 1: in).
double wheel_factor(const QWheelEvent& event) {
  // angleDelta is in eighths of a degree, and a standard notch is 120. One notch up gives 0.8
  // (zoom in), one notch down gives 1/0.8 = 1.25, and two notches up give 0.64. Smaller deltas
  // from fine-grained wheels give fractional powers.
  return std::pow(wheel_zoom, event.angleDelta().y() / 120.0);
}

// The panel whose rows (depth axis) panel `panel` of the section (0 or more) uses: its own, or
// the rate panel's for the mean panel, which shares them.
std::size_t rows_of_panel(const Tsection_layout& layout, int panel) {
  // The mean panel has the index one past the last coloured panel. With 3 panels, panel 3 reads
  // its depths in panel 0's rows, while panels 0 to 2 use their own.
  return panel == static_cast<int>(layout.panels.size()) ? 0 : static_cast<std::size_t>(panel);
}

// `range` zoomed by `factor` about coordinate c, which stays where it is.
Tcoord_range zoomed_about(Tcoord_range range, double c, double factor) {
  // Example: range 0..100, c = 40, factor 0.8 gives 8..88. Coordinate 40 stays 40 % of the way
  // down (32 of 80), so it stays under the cursor.
  return {c - (c - range.top) * factor, c + (range.bottom - c) * factor};
}
// Largest cursor travel [pixels] between press and release that still counts as a click.
constexpr double click_travel = 4.0;
// Lines the readout keeps room for (the values of six panels at the window's default width).
constexpr int readout_lines = 3;
// Size of the spectra dialog where the screen has room for it.
constexpr QSize spectra_preferred_size(900, 620);

// Everything the figure depends on, to tell whether a reload is needed.
std::string settings_key(const std::string& path, const Tsettings& s) {
  // The path, then each setting's value on a line of its own, in the order of setting_names. A
  // change to any setting gives a different key.
  std::string key = path;
  for (const std::string& name : setting_names()) {
    std::string value;
    get_setting(s, name, value);
    key += '\n' + value;
  }
  return key;
}

// White behind a figure, as on the pictures `quenor-cli plot` writes.
void paint_white(QWidget& widget) {
  widget.setAutoFillBackground(true);
  QPalette white = widget.palette();
  white.setColor(QPalette::Window, Qt::white);
  widget.setPalette(white);
}

// The text shown instead of a figure.
void draw_note(QPainter& painter, const QRect& area, const QString& text) {
  painter.setPen(Qt::darkGray);
  painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
}

// The mean panel's readout of a bin: the estimate, its interval and what it rests on.
QString mean_readout(const Tsection_mean& m) {
  // `none` and `single` return at once. The two estimators with an interval fall through to the
  // longer text below.
  switch (m.estimator) {
    case Tmean_estimator::none: return QStringLiteral("no mean rate: no profile has a rate here");
    case Tmean_estimator::single:
      return QStringLiteral("mean rate %1 W/kg (1 profile, no interval)").arg(m.mean, 0, 'g', 3);
    case Tmean_estimator::arithmetic:
    case Tmean_estimator::lognormal: break;
  }
  // Example: "mean rate 1.2e-08 W/kg (log-normal; 95 %: 8e-09 to 1.9e-08; 12 profiles)".
  return QStringLiteral("mean rate %1 W/kg (%2; 95 %: %3 to %4; %5 profiles)")
      .arg(m.mean, 0, 'g', 3)
      .arg(m.estimator == Tmean_estimator::lognormal ? QStringLiteral("log-normal")
                                                     : QStringLiteral("arithmetic"))
      .arg(m.low, 0, 'g', 3)
      .arg(m.high, 0, 'g', 3)
      .arg(m.count);
}

}  // namespace

QRect place_beside(const QRect& window, QSize preferred, QSize minimum, const QRect& screen) {
  // QRect::right() is the last column (left + width - 1), so these count the free pixels beside
  // the window. Example: screen right 1919, window right 1199 gives right_room 720.
  const int right_room = screen.right() - window.right();
  const int left_room = window.left() - screen.left();
  const int height = std::min(preferred.height(), screen.height());
  // The top is kept where the dialog's bottom still lies on the screen. Example: screen 0..1079
  // and height 620 allow tops 0..460, so a window top of 500 becomes 460.
  const int top = std::clamp(window.top(), screen.top(), screen.bottom() + 1 - height);
  // The right side is tried first. `minimum` only decides whether a side fits; the width taken is
  // the preferred width or the room, whichever is less.
  if (right_room >= minimum.width()) {
    return {QPoint(window.right() + 1, top), QSize(std::min(preferred.width(), right_room), height)};
  }
  if (left_room >= minimum.width()) {
    // The dialog's right edge touches the window's left edge.
    const int width = std::min(preferred.width(), left_room);
    return {QPoint(window.left() - width, top), QSize(width, height)};
  }
  const int width = std::min(preferred.width(), screen.width());
  // Neither side fits, so the dialog goes at the screen edge of the roomier side and may cover the
  // window. On a tie it goes right.
  const int left = right_room >= left_room ? screen.right() + 1 - width : screen.left();
  return {QPoint(left, top), QSize(width, height)};
}

namespace {

// Shows the dialog, raised. Opened beside the main window, so that the figure stays in sight;
// where the user moves it, it stays.
void show_beside(const QWidget& main, QDialog& dialog, QSize view_minimum) {
  // The dialog is placed only when it is hidden. Once it is open, showing it again leaves it where
  // the user put it.
  if (!dialog.isVisible()) {
    // The main window's frame thickness also stands for the dialog's. place_beside works in frame
    // sizes, while resize takes the client size, so the frame is subtracted again.
    const QSize frame = main.frameGeometry().size() - main.geometry().size();
    const QScreen* screen = main.screen();
    // Without a screen the dialog opens at its present size and place.
    if (screen != nullptr) {
      const QRect place = place_beside(main.frameGeometry(), spectra_preferred_size + frame,
                                       view_minimum + frame, screen->availableGeometry());
      dialog.resize(place.size() - frame);
      dialog.move(place.topLeft());
    }
  }
  dialog.show();
  dialog.raise();
}

}  // namespace

TProfileView::TProfileView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ProfileView"));
  setMouseTracking(true);
  setMinimumSize(400, 300);
  paint_white(*this);
  // A click does not act at once. It starts this single-shot timer, and if no double click stops
  // it, the timer emits section_clicked with the depth stored at release.
  click_timer_ = new QTimer(this);
  click_timer_->setSingleShot(true);
  click_timer_->setInterval(QApplication::doubleClickInterval());
  connect(click_timer_, &QTimer::timeout, this, [this] { emit section_clicked(clicked_coord_); });
}

void TProfileView::set_profile(Tprofile profile, QString title) {
  // A new profile always starts with its whole coordinate range and no crosshair. The readout
  // label changes with the next point_at.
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
  // `!(bottom > top)` rejects empty, inverted and NaN ranges alike; the range shown does not
  // change.
  if (!(range.bottom > range.top)) return;
  range_ = range;
  update();
}

// The layout is rebuilt from the current size and range on each call, so a resize or zoom takes
// effect without any cached state.
Tprofile_layout TProfileView::current_layout() const { return layout_profile(profile_, QSizeF(size()), range_); }

void TProfileView::zoom_at(double y, double factor) {
  if (!has_profile_) return;
  set_range(zoomed_about(range_, current_layout().coord_of(y), factor));
}

void TProfileView::point_at(double y) {
  if (!has_profile_) return;
  const Tprofile_layout layout = current_layout();
  // The first panel's plot top and bottom bound the rows where the crosshair shows. Outside them,
  // both the crosshair and the readout are cleared.
  if (layout.panels.empty() || y < layout.panels.front().plot.top() || y > layout.panels.front().plot.bottom()) {
    crosshair_.reset();
    emit readout_changed(QString());
  } else {
    crosshair_ = layout.coord_of(y);
    QStringList lines;
    // Each line of the readout is converted from cp1252 and the lines are joined with a separator.
    for (const std::string& line : profile_readout(profile_, *crosshair_)) lines << from_cp1252(line);
    emit readout_changed(lines.join(QStringLiteral("   |   ")));
  }
  update();
}

void TProfileView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!has_profile_) {
    draw_note(painter, rect(), message_);
    return;
  }
  const Tprofile_layout layout = current_layout();
  draw_profile(painter, profile_, layout, title_);
  if (crosshair_ && !layout.panels.empty()) {
    const double y = layout.y_of(*crosshair_);
    painter.setPen(QPen(QColor(120, 120, 120), 1, Qt::DashLine));
    // One dashed line runs from the first panel's left edge to the last panel's right edge, across
    // all panels.
    painter.drawLine(QPointF(layout.panels.front().plot.left(), y), QPointF(layout.panels.back().plot.right(), y));
  }
}

void TProfileView::wheelEvent(QWheelEvent* event) {
  // A purely horizontal scroll does nothing. The event is accepted either way, so it never reaches
  // the parent widget.
  if (event->angleDelta().y() != 0) zoom_at(event->position().y(), wheel_factor(*event));
  event->accept();
}

void TProfileView::mousePressEvent(QMouseEvent* event) {
  // Qt delivers press, release, double click, release. A fresh press clears the flag left by an
  // earlier double click.
  double_clicked_ = false;
  if (has_profile_ && event->button() == Qt::LeftButton) {
    // Only a left press on a drawn profile grabs a coordinate; that grab is what mouseMoveEvent
    // pans with.
    drag_from_ = current_layout().coord_of(event->position().y());
    press_at_ = event->position();
  }
}

void TProfileView::mouseMoveEvent(QMouseEvent* event) {
  if (drag_from_) {
    // The shift puts the grabbed coordinate back under the cursor. Example: grabbed 50, the cursor
    // now reads 45, so the shift is 5 and range 0..100 becomes 5..105, showing 50 under the cursor
    // again.
    const double shift = *drag_from_ - current_layout().coord_of(event->position().y());
    set_range({range_.top + shift, range_.bottom + shift});
  }
  // Called after the pan, so the crosshair and readout match the range just set.
  point_at(event->position().y());
}

void TProfileView::mouseReleaseEvent(QMouseEvent* event) {
  // exchange also clears the flag. The release that ends a double click, and a release with no
  // grab, both end here.
  if (std::exchange(double_clicked_, false) || !drag_from_) return;
  drag_from_.reset();
  const QPointF at = event->position();
  const Tprofile_layout layout = current_layout();
  // The distance is the Manhattan distance: (3, 1) counts as a click, (3, 2) does not.
  const bool click = (at - press_at_).manhattanLength() <= click_travel;
  // The first panel holds the dissipation rates. The depth is taken now, under the cursor.
  if (click && !layout.panels.empty() && layout.panels.front().plot.contains(at)) {
    // The depth is taken at release because a wheel zoom before the timer fires could change what
    // lies under that pixel.
    clicked_coord_ = layout.coord_of(at.y());
    click_timer_->start();
  }
}

// The first click of the pair is still waiting: it is dropped, and so is the release that ends
// the pair. No drag starts from a double click.
void TProfileView::mouseDoubleClickEvent(QMouseEvent* event) {
  click_timer_->stop();
  double_clicked_ = true;
  drag_from_.reset();
  // The first release of the pair already started the timer, so stopping it above is what keeps a
  // double click from opening spectra.
  if (has_profile_ && event->button() == Qt::LeftButton) set_range(full_coord_range(profile_));
}

void TProfileView::leaveEvent(QEvent*) {
  // The crosshair is hidden, while the readout keeps its last text.
  crosshair_.reset();
  update();
}

TSectionView::TSectionView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SectionView"));
  setMouseTracking(true);
  setMinimumSize(400, 300);
  paint_white(*this);
}

void TSectionView::set_section(Tsection section, QString title) {
  section_ = std::move(section);
  title_ = std::move(title);
  // Each new section starts at its whole depth range.
  range_ = full_section_range(section_);
  update();
}

Tsection_layout TSectionView::current_layout() const {
  return layout_section(section_, QSizeF(size()), range_);
}

void TSectionView::set_range(Tcoord_range range) {
  const Tcoord_range full = full_section_range(section_);
  // The height is capped at the whole section and the top is clamped into it. With a full range of
  // 0..500: -20..80 becomes 0..100, 450..650 becomes 400..500, and anything taller becomes 0..500.
  const double height = std::min(range.bottom - range.top, full.bottom - full.top);
  // This rejects a zero or NaN height, such as an empty section's range, and keeps the old range.
  if (!(height > 0)) return;
  const double top = std::clamp(range.top, full.top, full.bottom - height);
  range_ = {top, top + height};
  update();
}

std::optional<std::pair<double, std::size_t>> TSectionView::coord_at(QPointF at) const {
  const Tsection_layout layout = current_layout();
  const int panel = layout.panel_at(at);
  if (panel < 0) return std::nullopt;
  const std::size_t rows = rows_of_panel(layout, panel);
  // The panel's rows are returned with the depth, so a drag keeps reading in the rows where it was
  // grabbed.
  return std::pair{layout.coord_in(rows, at.y()), rows};
}

void TSectionView::zoom_at(QPointF at, double factor) {
  const auto grabbed = coord_at(at);
  // A wheel turn outside every panel does not zoom.
  if (!grabbed) return;
  set_range(zoomed_about(range_, grabbed->first, factor));
}

void TSectionView::wheelEvent(QWheelEvent* event) {
  if (event->angleDelta().y() != 0) zoom_at(event->position(), wheel_factor(*event));
  event->accept();
}

void TSectionView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  draw_section(painter, section_, current_layout(), title_);
}

void TSectionView::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  press_at_ = event->position();
  drag_from_.reset();
  // Any button records where it went down, but only a left press inside a panel grabs a depth to
  // pan with.
  if (pressed_) drag_from_ = coord_at(press_at_);
}

void TSectionView::mouseMoveEvent(QMouseEvent* event) {
  if (drag_from_) {
    // The depth is read in the grabbed panel's rows even after the cursor moves into another
    // panel.
    const double shift = drag_from_->first - current_layout().coord_in(drag_from_->second, event->position().y());
    set_range({range_.top + shift, range_.bottom + shift});
  }
  const Tsection_layout layout = current_layout();
  const QPointF at = event->position();
  const int panel = layout.panel_at(at);
  // With no profiles or no bins there is nothing to index, so the readout is cleared.
  if (panel < 0 || section_.profiles() == 0 || section_.bins() == 0) {
    emit readout_changed(QString());
    return;
  }
  const std::size_t rows_of = rows_of_panel(layout, panel);
  const double coord = layout.coord_in(rows_of, at.y());
  // This picks the nearest bin by absolute difference, and on a tie min_element keeps the first.
  // Example: coordinates 10, 20, 30 with the cursor at 15 give bin 0.
  const auto bin = static_cast<std::size_t>(
      std::min_element(section_.coord.begin(), section_.coord.end(),
                       [&](double a, double b) { return std::abs(a - coord) < std::abs(b - coord); }) -
      section_.coord.begin());
  QStringList parts;
  parts << from_cp1252(section_.coord_name) + QStringLiteral(" %1 ").arg(section_.coord[bin], 0, 'f', 2) +
               from_cp1252(section_.coord_unit);
  // rows_of_panel maps only the mean panel (index == panels.size()) to rows 0 apart from panel 0
  // itself, so this branch is the mean panel.
  if (rows_of == 0 && panel != 0) {
    parts << mean_readout(section_.mean[bin]);
  } else {
    const auto k = static_cast<std::size_t>(profile_at(section_, layout.position_of(at.x())));
    const std::string start = profile_time_text(section_, k);
    // The profile's name, number and start time are prepended, so they come before the coordinate.
    parts.prepend(from_cp1252(section_.names[k]) + QStringLiteral(" (profile %1").arg(k + 1) +
                  (start.empty() ? QString() : QStringLiteral(", ") + from_cp1252(start)) + QLatin1Char(')'));
    for (const Tsection_panel& p : section_.panels) {
      // Values are stored profile by profile. Example: with 50 bins, profile 2 and bin 7 are at
      // index 107.
      const double v = p.values[k * section_.bins() + bin];
      if (std::isnan(v)) continue;
      // Log-axis panels hold log10 values, shown as 10^v with 3 significant digits. Example: v =
      // -8 is shown as 1e-08. Other panels show v with 4 digits.
      parts << from_cp1252(p.title) + QLatin1Char(' ') +
                   QString::number(p.log_axis ? std::pow(10.0, v) : v, 'g', p.log_axis ? 3 : 4) +
                   QLatin1Char(' ') + from_cp1252(p.unit);
    }
  }
  emit readout_changed(parts.join(QStringLiteral("   |   ")));
}

void TSectionView::mouseReleaseEvent(QMouseEvent* event) {
  drag_from_.reset();
  // pressed_ is cleared on every release. Only a left press released within click_travel pixels
  // counts as a click.
  if (!std::exchange(pressed_, false) || (event->position() - press_at_).manhattanLength() > click_travel)
    return;
  const Tsection_layout layout = current_layout();
  const int panel = layout.panel_at(event->position());
  // Only the coloured panels pick a profile; the mean panel is excluded.
  if (panel < 0 || panel >= static_cast<int>(layout.panels.size())) return;
  const int k = profile_at(section_, layout.position_of(event->position().x()));
  // A negative index from profile_at means no column was hit, and nothing is emitted.
  if (k >= 0) emit profile_clicked(k);
}

TSpectraView::TSpectraView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SpectraView"));
  setMinimumSize(500, 350);
  paint_white(*this);
}

void TSpectraView::set_spectra(Tsection_spectra spectra, QString file) {
  spectra_ = std::move(spectra);
  file_ = std::move(file);
  has_spectra_ = true;
  message_.clear();
  update();
}

void TSpectraView::clear_spectra(QString message) {
  spectra_ = Tsection_spectra{};
  has_spectra_ = false;
  message_ = std::move(message);
  update();
}

void TSpectraView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!has_spectra_) {
    draw_note(painter, rect(), message_);
    return;
  }
  draw_spectra(painter, spectra_, layout_spectra(spectra_, QSizeF(size())), file_);
}

TBackground_loader::~TBackground_loader() {
  // QPointer becomes null once a finished thread has been deleted, so only threads still alive are
  // waited for.
  for (const QPointer<QThread>& thread : threads_) {
    if (thread) thread->wait();
  }
}

void TBackground_loader::start(std::function<std::function<void()>()> work) {
  // Each start takes a new generation, and only the newest start's result is applied. running_
  // counts starts whose closure has not yet come back, superseded ones included, so busy() stays
  // true until all of them have.
  const int generation = ++generation_;
  ++running_;
  QThread* thread = QThread::create([this, generation, work = std::move(work)] {
    // `work` runs on the new thread, so anything it captures must be copies, not widgets.
    std::function<void()> apply = work();
    // Back on the window thread; the destructor waits for this thread, so `this` lives.
    QMetaObject::invokeMethod(
        this,
        [this, generation, apply = std::move(apply)] {
          --running_;
          // The count drops before the generation test, so a superseded load still leaves busy().
          if (generation == generation_) apply();
        },
        Qt::QueuedConnection);
  });
  // Each thread deletes itself once finished; its QPointer then reads null.
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  // Entries whose threads are gone are dropped first, so the list holds only threads that may
  // still be running.
  std::erase_if(threads_, [](const QPointer<QThread>& t) { return t.isNull(); });
  threads_.emplace_back(thread);
  thread->start();
}

TProfilePage::TProfilePage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ProfilePage"));
  view_ = new TProfileView(this);
  readout_ = new QLabel(this);
  readout_->setObjectName(QStringLiteral("ProfileReadout"));
  readout_->setWordWrap(true);
  readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A fixed height and no say in the width: a longer or shorter text never resizes the figure
  // under the cursor. The whole text is also the tooltip, should the lines not hold it.
  readout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  readout_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // The fixed height is three text lines plus the label's margins.
  readout_->setFixedHeight(readout_->fontMetrics().lineSpacing() * readout_lines +
                           readout_->contentsMargins().top() + readout_->contentsMargins().bottom());
  readout_->setText(QStringLiteral("Click a depth in the dissipation panel to see its spectra."));
  section_view_ = new TSectionView(this);
  section_view_->hide();
  // The chooser of a recording's profile, shown when it holds more than one.
  choice_row_ = new QWidget(this);
  auto* choice_layout = new QHBoxLayout(choice_row_);
  choice_layout->setContentsMargins(0, 0, 0, 0);
  auto* choice_label = new QLabel(QStringLiteral("Profile"), choice_row_);
  profile_choice_ = new QSpinBox(choice_row_);
  profile_choice_->setObjectName(QStringLiteral("ProfileChoice"));
  // The range stays 1..1 until a loaded file reports how many profiles it holds.
  profile_choice_->setRange(1, 1);
  choice_label->setBuddy(profile_choice_);
  choice_layout->addWidget(choice_label);
  choice_layout->addWidget(profile_choice_);
  profile_choice_count_ = new QLabel(choice_row_);
  choice_layout->addWidget(profile_choice_count_);
  choice_layout->addStretch(1);
  choice_row_->hide();
  // The section's profile axis: time, or profile number.
  section_row_ = new QWidget(this);
  auto* section_layout = new QHBoxLayout(section_row_);
  section_layout->setContentsMargins(0, 0, 0, 0);
  by_profile_ = new QCheckBox(QStringLiteral("By profile number"), section_row_);
  by_profile_->setObjectName(QStringLiteral("SectionByProfile"));
  by_profile_->setToolTip(QStringLiteral("Draw the section against profile number instead of time"));
  section_layout->addWidget(by_profile_);
  section_layout->addStretch(1);
  section_row_->hide();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(choice_row_);
  layout->addWidget(section_row_);
  layout->addWidget(view_, 1);
  layout->addWidget(section_view_, 1);
  layout->addWidget(readout_);
  connect(profile_choice_, &QSpinBox::valueChanged, this, [this] {
    // Before any file is shown, a change to the chooser does nothing. Otherwise the key is rebuilt
    // with the new number so that a later show_file with the same file sees no change.
    if (shown_path_.empty()) return;
    shown_key_ = settings_key(shown_path_, shown_settings_) + '\n' + std::to_string(profile_choice_->value());
    load_shown_file();
  });
  connect(by_profile_, &QCheckBox::toggled, this, [this] {
    // Toggling the axis reloads even though the key is unchanged, because the axis is not part of
    // the key.
    if (!shown_path_.empty()) load_shown_file();
  });
  connect(section_view_, &TSectionView::readout_changed, readout_, [this](const QString& text) {
    readout_->setText(text);
    readout_->setToolTip(text);
  });
  connect(section_view_, &TSectionView::profile_clicked, this, &TProfilePage::show_cruise_profile);
  // The section view above and this view write to the same label, and the tooltip always holds the
  // whole text.
  connect(view_, &TProfileView::readout_changed, readout_, [this](const QString& text) {
    readout_->setText(text);
    readout_->setToolTip(text);
  });
  connect(view_, &TProfileView::section_clicked, this, &TProfilePage::show_spectra);
  view_->clear_profile(QStringLiteral("Select a file on the input file list to see its profile."));

  spectra_dialog_ = new QDialog(this);
  spectra_dialog_->setObjectName(QStringLiteral("SpectraDialog"));
  spectra_dialog_->setWindowTitle(QStringLiteral("Spectra"));
  spectra_view_ = new TSpectraView(spectra_dialog_);
  auto* dialog_layout = new QVBoxLayout(spectra_dialog_);
  dialog_layout->addWidget(spectra_view_);
  spectra_dialog_->resize(spectra_preferred_size);
  // Profiles and spectra have separate loaders, so a spectra request never supersedes a figure
  // load, and the reverse also holds.
  profile_loader_ = new TBackground_loader(this);
  spectra_loader_ = new TBackground_loader(this);

  cruise_profile_dialog_ = new QDialog(this);
  cruise_profile_dialog_->setObjectName(QStringLiteral("CruiseProfileDialog"));
  cruise_profile_view_ = new TProfileView(cruise_profile_dialog_);
  auto* cruise_layout = new QVBoxLayout(cruise_profile_dialog_);
  cruise_layout->addWidget(cruise_profile_view_);
  cruise_profile_dialog_->resize(spectra_preferred_size);
}

void TProfilePage::show_file(const std::string& path, const Tsettings& settings) {
  // Another file, or the profiles setting changed, starts at the first profile.
  if (path != shown_path_ || settings.profiles != shown_settings_.profiles) {
    // setRange(1, 1) also sets the value to 1. The blocker keeps that change from triggering the
    // chooser's own reload.
    const QSignalBlocker quiet(profile_choice_);
    profile_choice_->setRange(1, 1);
    choice_row_->hide();
  }
  // The chosen profile number is part of the key, so a different profile of the same file reloads.
  const std::string key = settings_key(path, settings) + '\n' + std::to_string(profile_choice_->value());
  if (key == shown_key_) return;
  shown_key_ = key;
  shown_path_ = path;
  shown_settings_ = settings;
  load_shown_file();
}

void TProfilePage::load_shown_file() {
  const std::string path = shown_path_;
  // Copies are taken for the worker, so a later show_file cannot change what this load reads.
  const Tsettings settings = shown_settings_;
  const QString name = from_path(file_name_part(path));
  Tprofile_choice choice;
  // The chooser counts from 1 and the index from 0.
  choice.index = static_cast<std::size_t>(profile_choice_->value() - 1);
  view_->clear_profile(QStringLiteral("Loading ") + name + QStringLiteral(" ..."));
  section_view_->hide();
  section_row_->hide();
  view_->show();
  // Asked for by number: the box is checked and enabled (a box the times disabled is asked
  // again by time, for another file).
  const bool by_number = by_profile_->isChecked() && by_profile_->isEnabled();
  profile_loader_->start([this, path, settings, name, choice, by_number]() mutable -> std::function<void()> {
    std::string msg;
    if (is_cruise_file(path)) {
      auto section = std::make_shared<Tsection>();
      auto profiles = std::make_shared<std::vector<Tsection_profile>>();
      // By time where every profile has one and they increase, else by number.
      std::string why_not_time;
      // The time axis is tried first unless the user asked for profile numbers. If it fails, its
      // reason is kept and the section is loaded by profile number, with that failure's text in
      // msg.
      bool loaded = !by_number &&
                    load_cruise_section(path, settings, Tsection_axis::time, *section, why_not_time, profiles.get());
      if (!loaded) loaded = load_cruise_section(path, settings, Tsection_axis::profile, *section, msg, profiles.get());
      if (loaded)
        return [this, section, profiles, name, by_number, why_not_time] {
          // The profile list is replaced only when a section load is applied, so
          // show_cruise_profile always reads the section on screen.
          cruise_profiles_ = std::move(*profiles);
          choice_row_->hide();
          {
            const QSignalBlocker quiet(by_profile_);
            // `forced` means the time axis was tried and gave a reason for failing. The box is
            // then checked and disabled, with the reason in its tooltip; a box the user checked
            // stays enabled.
            const bool forced = !by_number && !why_not_time.empty();
            by_profile_->setChecked(by_number || forced);
            by_profile_->setEnabled(!forced);
            by_profile_->setToolTip(forced ? QStringLiteral("By profile number: ") + from_cp1252(why_not_time)
                                           : QStringLiteral("Draw the section against profile number instead of time"));
          }
          section_row_->show();
          view_->hide();
          section_view_->set_section(std::move(*section), name);
          section_view_->show();
          readout_->setText(QStringLiteral("Click a profile's column to see its profile."));
        };
    } else {
      auto profile = std::make_shared<Tprofile>();
      // On success load_profile reports in choice.found how many profiles the recording holds.
      if (load_profile(path, settings, *profile, msg, nullptr, &choice))
        return [this, profile, name, found = choice.found, index = choice.index] {
          const QSignalBlocker quiet(profile_choice_);
          // The range is at least 1..1 even when `found` is 0. The signals stay blocked, so the
          // clamp does not start another load.
          profile_choice_->setRange(1, static_cast<int>(std::max<std::size_t>(found, 1)));
          profile_choice_count_->setText(QStringLiteral("of %1").arg(found));
          choice_row_->setVisible(found > 1);
          const QString title = found > 1 ? profile_title(name, index + 1) : name;
          view_->set_profile(std::move(*profile), title);
        };
    }
    // A failed cruise or profile load ends here and shows the file's path with the error text.
    return [this, path, msg] { view_->clear_profile(from_path(path) + QStringLiteral(": ") + from_cp1252(msg)); };
  });
}

void TProfilePage::show_cruise_profile(int index) {
  // An index outside the profiles of the last applied section is ignored.
  if (index < 0 || static_cast<std::size_t>(index) >= cruise_profiles_.size()) return;
  const Tsection_profile& chosen = cruise_profiles_[static_cast<std::size_t>(index)];
  const QString title = profile_title(from_cp1252(chosen.name), static_cast<std::size_t>(index) + 1);
  cruise_profile_dialog_->setWindowTitle(title);
  cruise_profile_view_->set_profile(chosen.profile, title);
  show_beside(*window(), *cruise_profile_dialog_, cruise_profile_view_->minimumSize());
}

void TProfilePage::show_spectra(double coord) {
  // With no file shown there is nothing to compute spectra from.
  if (shown_path_.empty()) return;
  const std::string path = shown_path_;
  const Tsettings settings = shown_settings_;
  spectra_dialog_->setWindowTitle(QStringLiteral("Spectra of ") + from_path(file_name_part(path)));
  spectra_view_->clear_spectra(QStringLiteral("Computing the spectra near ") + QString::number(coord, 'f', 2) +
                               QStringLiteral(" ..."));
  show_beside(*window(), *spectra_dialog_, spectra_view_->minimumSize());
  Tprofile_choice choice;
  // The spectra come from the same profile the chooser names for the figure.
  choice.index = static_cast<std::size_t>(profile_choice_->value() - 1);
  spectra_loader_->start([this, path, settings, coord, choice]() mutable -> std::function<void()> {
    auto request = std::make_shared<Tspectra_request>();
    // One coordinate is asked for, and only the first set of spectra returned is shown.
    request->at = {coord};
    std::string msg;
    // A failed load, or one that returns no spectra, shows the error text in the dialog instead.
    if (load_section_spectra(path, settings, *request, msg, &choice) && !request->spectra.empty())
      return [this, request, path] {
        spectra_view_->set_spectra(std::move(request->spectra.front()), from_path(file_name_part(path)));
      };
    return
        [this, path, msg] { spectra_view_->clear_spectra(from_path(path) + QStringLiteral(": ") + from_cp1252(msg)); };
  });
}
