// The window's "Profile" page: the profile figure of the selected file, zoom and pan on the
// coordinate axis for all panels together, and a readout of the values at the cursor's depth.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "app/plot/profile_figure.h"
#include "app/plot/section_figure.h"
#include "app/plot/spectra_figure.h"
#include "app/settings.h"

class QLabel;
class QSpinBox;
class QTimer;

// Where a dialog of `preferred` size goes beside `window` (frame rectangles) on `screen` (its
// available area): right of the window, else left of it, as wide as the room there allows down
// to `minimum`; with no such room on either side, at the screen's edge on the roomier side,
// covering part of the window. Always on the screen.
QRect place_beside(const QRect& window, QSize preferred, QSize minimum, const QRect& screen);

// Draws the figure. Wheel: zoom about the cursor's depth; drag: pan; double click: the whole
// profile and nothing else; moving: a crosshair line across the panels and readout_changed; a
// click (no drag) in the dissipation panel: section_clicked with the depth, once the time for
// a double click has passed without one.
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
  void section_clicked(double coord);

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
  QPointF press_at_;                 // where the button went down, to tell a click from a drag
  QTimer* click_timer_ = nullptr;    // a click waits this long for a second one
  double clicked_coord_ = 0;         // the depth a pending click picked
  bool double_clicked_ = false;      // the release that ends a double click is no click
};

// Draws the section of a cruise file. Wheel: zoom about the cursor's depth, never beyond the
// whole section; drag: pan within it; moving: readout_changed with the profile, coordinate and
// values under the cursor; a click (no drag) in a coloured panel: profile_clicked with the index
// of the profile whose column it hit.
class TSectionView : public QWidget {
  Q_OBJECT

 public:
  explicit TSectionView(QWidget* parent = nullptr);
  void set_section(Tsection section, QString title);
  const Tsection& section() const { return section_; }
  Tsection_layout current_layout() const;
  Tcoord_range range() const { return range_; }
  // Shows `range` of the depth axis, moved and cut to lie within the whole section.
  void set_range(Tcoord_range range);
  // Zooms by `factor` (below 1: in) keeping the coordinate under `at` in place.
  void zoom_at(QPointF at, double factor);

 signals:
  void readout_changed(const QString& text);
  void profile_clicked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // The depth under `at` and the panel row it was read in; nothing outside the panels.
  std::optional<std::pair<double, std::size_t>> coord_at(QPointF at) const;

  Tsection section_;
  QString title_;
  Tcoord_range range_;
  QPointF press_at_;
  bool pressed_ = false;
  std::optional<std::pair<double, std::size_t>> drag_from_;  // depth grabbed, and its panel row
};

// The spectra figure of one section, or a message instead.
class TSpectraView : public QWidget {
  Q_OBJECT

 public:
  explicit TSpectraView(QWidget* parent = nullptr);
  // `file` names the file the spectra come from, in the figure's title.
  void set_spectra(Tsection_spectra spectra, QString file);
  void clear_spectra(QString message);
  const Tsection_spectra& spectra() const { return spectra_; }
  bool has_spectra() const { return has_spectra_; }
  QString file() const { return file_; }
  QString message() const { return message_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Tsection_spectra spectra_;
  QString file_;
  bool has_spectra_ = false;
  QString message_;
};

// Work done off the window thread: `work` runs on a thread of its own, `done` afterwards on the
// window thread unless a later start superseded it. The destructor waits for running work.
class TBackground_loader : public QObject {
  Q_OBJECT

 public:
  explicit TBackground_loader(QObject* parent = nullptr) : QObject(parent) {}
  ~TBackground_loader() override;
  // `work` returns the function that applies its result.
  void start(std::function<std::function<void()>()> work);
  bool busy() const { return running_ > 0; }

 private:
  int generation_ = 0;
  int running_ = 0;
  std::vector<QPointer<QThread>> threads_;
};

class TProfilePage : public QWidget {
  Q_OBJECT

 public:
  explicit TProfilePage(QWidget* parent = nullptr);

  // Shows the file's figure: a result as written, an input file processed in memory with
  // `settings` (with `profiles` 1 the profile the chooser names, the first by default), a cruise
  // file as its section. A file that cannot be drawn shows its error text instead. Reloads only
  // when the file, the chosen profile or the settings changed since the last call; the file is
  // loaded off the window thread (a note shows meanwhile), and a later call supersedes a load
  // still running.
  void show_file(const std::string& path, const Tsettings& settings);

  // Profile `index` of the shown cruise file, from the file's own columns, in the cruise
  // profile dialog.
  void show_cruise_profile(int index);

  // The spectra of the section nearest `coord` of the shown file (its input processed in
  // memory with the shown settings), in the spectra dialog; loaded off the window thread.
  void show_spectra(double coord);

  TProfileView* view() const { return view_; }
  TSectionView* section_view() const { return section_view_; }
  // Which profile of an input processed with `profiles` 1 is drawn (1 for the first); enabled
  // when the recording holds more than one.
  QSpinBox* profile_choice() const { return profile_choice_; }
  // A cruise file's section against profile number instead of time; shown with the section,
  // checked and disabled (its tooltip says why) when the profiles' times cannot make the axis.
  QCheckBox* section_by_profile() const { return by_profile_; }
  QDialog* cruise_profile_dialog() const { return cruise_profile_dialog_; }
  TProfileView* cruise_profile_view() const { return cruise_profile_view_; }
  // The values at the cursor's depth, in lines of fixed height: the figure keeps its size
  // whatever the text.
  QLabel* readout() const { return readout_; }
  QDialog* spectra_dialog() const { return spectra_dialog_; }
  TSpectraView* spectra_view() const { return spectra_view_; }
  // Figure or spectra still being loaded.
  bool loading() const { return profile_loader_->busy() || spectra_loader_->busy(); }

 private:
  void load_shown_file();

  TProfileView* view_ = nullptr;
  TSectionView* section_view_ = nullptr;
  QWidget* choice_row_ = nullptr;
  QSpinBox* profile_choice_ = nullptr;
  QLabel* profile_choice_count_ = nullptr;
  QWidget* section_row_ = nullptr;
  QCheckBox* by_profile_ = nullptr;
  QDialog* cruise_profile_dialog_ = nullptr;
  TProfileView* cruise_profile_view_ = nullptr;
  std::vector<Tsection_profile> cruise_profiles_;  // of the section shown
  QLabel* readout_ = nullptr;
  QDialog* spectra_dialog_ = nullptr;
  TSpectraView* spectra_view_ = nullptr;
  TBackground_loader* profile_loader_ = nullptr;
  TBackground_loader* spectra_loader_ = nullptr;
  std::string shown_key_;
  std::string shown_path_;
  Tsettings shown_settings_;
};
