/*
 * TForm1 is the program's main window: an input file list with a sensor preview, a configuration
 * page whose controls map onto fields of the shared settings record, and a profile page.
 * updatecontrols copies the record into the controls on every activation, and savecontrols copies
 * the controls back before a run, a combination, a profile view and on close. Processing runs on a
 * worker thread; its callbacks reach the window either blocking, for dialogs, or queued, for
 * progress and notes. When the thread ends, finish_run releases it, enables the controls again and
 * carries out a close that came in during the run.
 */
#include "app/gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/batch_run.h"
#include "app/cruise_combine.h"
#include "app/gui/about_box.h"
#include "app/gui/control_names.h"
#include "app/gui/flow_layout.h"
#include "app/gui/help_launcher.h"
#include "app/gui/profile_page.h"
#include "app/plot/netcdf_result.h"
#include "files/cruise_file.h"
#include "app/plot/profile_source.h"
#include "app/plot/text_codec.h"
#include "app/result_provenance.h"
#include "dataset/opd_data.h"
#include "dataset/text_rules.h"
#include "files/data_file.h"
#include "files/file_io.h"

namespace {

// Pairs of a description and a pattern separated by bars; the dialogs report the chosen pair's
// position as filter_index, which select_files and add_files keep in inp_type.
constexpr std::string_view input_filter = "*.mrd files|*.mrd|*.tob files|*.tob|all files|*.*";
// The first four pairs follow out_type 1 to 4, because processdata opens the output dialog with
// out_type as the preselected filter.
constexpr std::string_view output_filter =
    "*.tob files|*.tob|*.dat files|*.dat|*.mat Matlab v5 data files |*.mat|*.nc NetCDF-4 files|*.nc|"
    "all files|*.*";

// Narrow edits are capped at 90 pixels; add_row in build_config_page reads that cap to decide how
// many grid columns an edit spans.
QLineEdit* make_edit(QWidget* parent, const char* name, bool narrow) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  if (narrow) edit->setMaximumWidth(90);
  return edit;
}

QLabel* make_label(QWidget* parent, const char* text, QWidget* buddy) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setBuddy(buddy);
  return label;
}

// Actions carry object names so that they can be found by name like the controls in
// control_names.h.
QAction* make_action(QObject* parent, const char* name, const char* text) {
  auto* action = new QAction(QString::fromLatin1(text), parent);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

// The style's icon with a faded picture for the disabled state: the style's own greying
// leaves black pictures black, so a disabled button would look enabled.
QIcon fading_icon(const QIcon& icon) {
  // For each of the sizes 16, 24 and 32 the normal picture and a copy at 30 percent opacity are
  // added, the copy serving the disabled state.
  QIcon result;
  for (int size : {16, 24, 32}) {
    const QPixmap normal = icon.pixmap(size);
    QPixmap faded(normal.size());
    // Copying the device pixel ratio keeps the faded picture at the same logical size as the
    // normal one on high-density screens.
    faded.setDevicePixelRatio(normal.devicePixelRatio());
    // The transparent fill comes first so that the parts the faded picture leaves uncovered stay
    // transparent.
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.3);
    painter.drawPixmap(0, 0, normal);
    painter.end();
    result.addPixmap(normal, QIcon::Normal);
    result.addPixmap(faded, QIcon::Disabled);
  }
  return result;
}

// Runs `work` on the window's thread and waits for it; used by the batch run's callbacks,
// which are called on the worker thread.
template <class Work>
void on_window_thread(QObject* window, Work&& work) {
  // The caller blocks until the window's thread has run `work`, so `work` may capture the caller's
  // locals by reference; it must never be called from the window's own thread, where it would wait
  // on itself.
  QMetaObject::invokeMethod(window, std::forward<Work>(work), Qt::BlockingQueuedConnection);
}

}  // namespace

// Menus and toolbar are built first because setcontrols, run at the end, enables and disables
// their actions; the pages must exist before it too, since it reads the list, the mode buttons and
// the labels.
TForm1::TForm1(Tsettings& settings, Twindow_dialogs dialogs, std::string store_path, QWidget* parent)
    : QMainWindow(parent), settings_(settings), dialogs_(std::move(dialogs)), store_path_(std::move(store_path)) {
  setObjectName(QStringLiteral("Form1"));
  build_menus();
  build_toolbar();

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QString::fromLatin1(control_name::pages));
  file_page_ = build_file_page();
  pages_->addTab(file_page_, QStringLiteral("Input file list"));
  pages_->addTab(build_config_page(), QStringLiteral("Configuration"));
  profile_page_ = new TProfilePage;
  pages_->addTab(profile_page_, QStringLiteral("Profile"));
  // Every tab change calls show_profile, which does nothing unless the profile page is the one now
  // shown.
  connect(pages_, &QTabWidget::currentChanged, this, [this] { show_profile(); });
  setCentralWidget(pages_);

  about_ = new TAboutBox(settings_, this);

  std::string warning;
  load_settings(settings_, store_path_, warning);
  if (!warning.empty()) {
    // The zero-time timer delays the warning box until the event loop runs, so it does not appear
    // before the window itself.
    QTimer::singleShot(0, this, [this, text = from_cp1252(warning)] { dialogs_.show_error(this, text); });
  }
  place_window();
  setWindowTitle(from_cp1252(settings_.program_name + " " + settings_.program_version + " - Vuvarazu utility"));
  // The progress bar stays hidden until the first progress report of a run shows it.
  progress_action_->setVisible(false);
  setcontrols();
}

TForm1::~TForm1() {
  // The run's callbacks wait for this thread, so keep serving them until the run has ended.
  while (worker_ != nullptr && !worker_->isFinished()) {
    // Waiting for at most 50 milliseconds at a time keeps the loop checking whether the worker has
    // finished while its blocking callbacks still get served.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  if (worker_ != nullptr) {
    worker_->wait();
    delete worker_;
  }
}

// The reject and clear actions are kept as members because setcontrols enables them only while the
// list holds files and no run is going on.
void TForm1::build_menus() {
  file_menu_ = menuBar()->addMenu(QStringLiteral("&File"));
  file_menu_->setObjectName(QStringLiteral("File1"));
  QAction* select = make_action(this, "Selectinputfiles1", "Select &input files for file list");
  QAction* add = make_action(this, "Addinputfiles1", "&Add input files to file list");
  menu_reject_ = make_action(this, "Rejectselectedinputfiles1", "&Reject selected input files");
  menu_clear_ = make_action(this, "Clearinputfilelist1", "&Clear input file list");
  QAction* exit = make_action(this, "Exit1", "E&xit");
  file_menu_->addAction(select);
  file_menu_->addAction(add);
  file_menu_->addSeparator();
  file_menu_->addAction(menu_reject_);
  file_menu_->addAction(menu_clear_);
  file_menu_->addSeparator();
  file_menu_->addAction(exit);
  connect(select, &QAction::triggered, this, &TForm1::select_files);
  connect(add, &QAction::triggered, this, &TForm1::add_files);
  connect(menu_reject_, &QAction::triggered, this, &TForm1::delete_files);
  connect(menu_clear_, &QAction::triggered, this, &TForm1::clear_list);
  // Exit goes through close and so through closeEvent, which saves the settings or, during a run,
  // postpones the close.
  connect(exit, &QAction::triggered, this, &QWidget::close);

  data_menu_ = menuBar()->addMenu(QStringLiteral("&Data"));
  data_menu_->setObjectName(QStringLiteral("Data1"));
  QAction* process = make_action(this, "Processdata1", "&Process data");
  QAction* combine = make_action(this, "Combineprocessedlist1", "&Combine processed list...");
  data_menu_->addAction(process);
  data_menu_->addAction(combine);
  connect(process, &QAction::triggered, this, &TForm1::processdata);
  connect(combine, &QAction::triggered, this, &TForm1::combine_processed_list);

  QMenu* help_menu = menuBar()->addMenu(QStringLiteral("&Help"));
  help_menu->setObjectName(QStringLiteral("Help1"));
  QAction* help_system = make_action(this, "Usehelpsystem1", "Use &help system");
  QAction* info = make_action(this, "Info1", "&Info");
  help_menu->addAction(help_system);
  help_menu->addAction(info);
  connect(help_system, &QAction::triggered, this, &TForm1::help);
  connect(info, &QAction::triggered, this, &TForm1::show_info);
}

void TForm1::build_toolbar() {
  QToolBar* bar = addToolBar(QStringLiteral("Commands"));
  bar->setObjectName(QStringLiteral("ToolBar1"));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // Each button's hint text doubles as its tooltip, and its icon gets a faded picture for the
  // disabled state.
  const auto add_button = [this, bar](const char* name, QStyle::StandardPixmap icon, const char* hint) {
    QAction* action = make_action(this, name, hint);
    action->setIcon(fading_icon(style()->standardIcon(icon)));
    action->setToolTip(action->text());
    bar->addAction(action);
    // The tool button created for the action gets the action's object name as well, so it can be
    // found by name as a widget too.
    bar->widgetForAction(action)->setObjectName(action->objectName());
    return action;
  };
  // set_running disables the close, select and add buttons during a run; setcontrols handles the
  // delete, clear and calculate buttons.
  exit_button_ = add_button("CloseButton", QStyle::SP_DialogCloseButton, "Close the program");
  bar->addSeparator();
  select_button_ = add_button("SelectButton", QStyle::SP_DialogOpenButton, "Select input files");
  add_button_ = add_button("AddButton", QStyle::SP_FileDialogNewFolder, "Add input files to filelist");
  delete_button_ = add_button("DeleteButton", QStyle::SP_TrashIcon, "Delete selected input files from filelist");
  clear_button_ = add_button("ClearButton", QStyle::SP_DialogResetButton, "Clear input file list");
  bar->addSeparator();
  calc_button_ = add_button("CalcButton", QStyle::SP_MediaPlay, "Process the listed files");
  connect(exit_button_, &QAction::triggered, this, &QWidget::close);
  connect(select_button_, &QAction::triggered, this, &TForm1::select_files);
  connect(add_button_, &QAction::triggered, this, &TForm1::add_files);
  connect(delete_button_, &QAction::triggered, this, &TForm1::delete_files);
  connect(clear_button_, &QAction::triggered, this, &TForm1::clear_list);
  connect(calc_button_, &QAction::triggered, this, &TForm1::processdata);

  // The expanding spacer pushes the progress bar to the right end of the toolbar.
  auto* spacer = new QWidget(bar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bar->addWidget(spacer);
  progress_ = new QProgressBar(bar);
  progress_->setObjectName(QStringLiteral("Progress"));
  progress_->setMinimumWidth(200);
  // "%v / %m" shows the value and the maximum, for example 3 / 5; report_progress replaces it
  // while a file is handled.
  progress_->setFormat(QStringLiteral("%v / %m"));
  // The progress bar is shown and hidden through the action that addWidget returns, which is how a
  // toolbar's widget is made visible or invisible.
  progress_action_ = bar->addWidget(progress_);
}

QWidget* TForm1::build_file_page() {
  auto* page = new QWidget(this);
  page->setObjectName(QString::fromLatin1(control_name::file_page));
  list_ = new QListWidget(page);
  list_->setObjectName(QString::fromLatin1(control_name::file_list));
  // Extended selection lets delete_files remove several files at once.
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // A click previews the clicked file, which is also the current item that preview reads.
  connect(list_, &QListWidget::itemClicked, this, &TForm1::preview);

  sensors_ = new QListWidget(page);
  sensors_->setObjectName(QString::fromLatin1(control_name::sensor_list));
  // A fixed-width font keeps the preview lines' columns aligned under each other.
  sensors_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  sensors_->setSelectionMode(QAbstractItemView::NoSelection);
  auto* heading = new QLabel(QStringLiteral("Sensors"), page);
  heading->setObjectName(QString::fromLatin1(control_name::sensor_heading));

  sensor_note_ = new QLabel(page);
  sensor_note_->setObjectName(QString::fromLatin1(control_name::sensor_note));
  sensor_note_->setWordWrap(true);
  sensor_note_->setStyleSheet(QStringLiteral("color: gray"));
  sensor_note_->hide();

  auto* side = new QVBoxLayout;
  side->addWidget(heading);
  side->addWidget(sensors_);
  side->addWidget(sensor_note_);
  auto* layout = new QHBoxLayout(page);
  // The file list takes three parts of the width and the sensor side one part.
  layout->addWidget(list_, 3);
  layout->addLayout(side, 1);
  return page;
}

QWidget* TForm1::build_config_page() {
  // The page is created without a parent because the scroll area built at the end takes it over.
  auto* page = new QWidget;
  page->setObjectName(QString::fromLatin1(control_name::config_page));

  edit_press_ = make_edit(page, control_name::press_edit, false);
  edit_shear_ = make_edit(page, control_name::shear_edit, false);
  edit_temp_ = make_edit(page, control_name::temp_edit, false);
  edit_cond_ = make_edit(page, control_name::cond_edit, false);
  edit_acc_ = make_edit(page, control_name::acc_edit, false);
  edit_vel_ = make_edit(page, control_name::vel_edit, false);
  edit_pass_ = make_edit(page, control_name::pass_edit, false);
  edit_sensi_ = make_edit(page, control_name::sensitivity_edit, false);
  edit_alig_ = make_edit(page, control_name::align_edit, false);
  edit_alig_dist_ = make_edit(page, control_name::align_dist_edit, false);
  edit_density_ = make_edit(page, control_name::density_edit, true);
  edit_frequency_ = make_edit(page, control_name::frequency_edit, true);
  edit_range_min_ = make_edit(page, control_name::range_min_edit, true);
  edit_range_max_ = make_edit(page, control_name::range_max_edit, true);
  edit_interval_ = make_edit(page, control_name::interval_edit, true);
  edit_wave_min_ = make_edit(page, control_name::wave_min_edit, true);
  edit_wave_max_ = make_edit(page, control_name::wave_max_edit, true);
  edit_minspeed_ = make_edit(page, control_name::minspeed_edit, true);
  edit_profile_min_ = make_edit(page, control_name::profile_min_edit, true);

  // Each entry pairs an edit with a string member of the settings; updatecontrols and savecontrols
  // walk this list, and the later groups append their own edits to it.
  text_controls_ = {
      {edit_press_, &Tsettings::sname_press},    {edit_shear_, &Tsettings::sname_shear},
      {edit_temp_, &Tsettings::sname_temp},      {edit_acc_, &Tsettings::sname_acc},
      {edit_vel_, &Tsettings::sname_vel},        {edit_cond_, &Tsettings::sname_cond},
      {edit_pass_, &Tsettings::sname_pass},      {edit_alig_, &Tsettings::sname_alig},
      {edit_alig_dist_, &Tsettings::press_alig}, {edit_sensi_, &Tsettings::shear_sensi},
  };
  // In the order savecontrols takes them over; an empty or unreadable cut-off means 2 to 30.
  number_controls_ = {
      {edit_density_, &Tsettings::density, 1, std::nullopt},
      {edit_frequency_, &Tsettings::sfrequency, 1, std::nullopt},
      {edit_range_min_, &Tsettings::press_min, 1, std::nullopt},
      {edit_range_max_, &Tsettings::press_max, 1, std::nullopt},
      {edit_interval_, &Tsettings::press_step, 2, std::nullopt},
      {edit_wave_min_, &Tsettings::wave_min, 0, 2.0},
      {edit_wave_max_, &Tsettings::wave_max, 0, 30.0},
      {edit_minspeed_, &Tsettings::minspeed, 2, std::nullopt},
      {edit_profile_min_, &Tsettings::profile_min, 1, std::nullopt},
  };

  auto* grid = new QGridLayout;
  int row = 0;
  const auto add_row = [&](QLabel* label, QLineEdit* edit) {
    grid->addWidget(label, row, 0);
    // A narrow edit takes one column; a wide one spans columns 1 to 3, as wide as the range and
    // cut-off rows with their two edits.
    grid->addWidget(edit, row, 1, 1, edit->maximumWidth() < QWIDGETSIZE_MAX ? 1 : 3);
    ++row;
  };
  add_row(make_label(page, "Pressure sensor", edit_press_), edit_press_);
  add_row(make_label(page, "Shear sensor(s)", edit_shear_), edit_shear_);
  add_row(make_label(page, "Sensitivity of shear sensor(s)", edit_sensi_), edit_sensi_);
  add_row(make_label(page, "Temperature sensor", edit_temp_), edit_temp_);
  add_row(make_label(page, "Conductivity sensor (optional)", edit_cond_), edit_cond_);
  add_row(make_label(page, "Acceleration sensor", edit_acc_), edit_acc_);
  vel_label_ = make_label(page, "Velocity sensor (optional)", edit_vel_);
  vel_label_->setObjectName(QStringLiteral("VelLabel"));
  add_row(vel_label_, edit_vel_);
  add_row(make_label(page, "Channel through sensor(s) (optional)", edit_pass_), edit_pass_);
  add_row(make_label(page, "List of sensors to be aligned", edit_alig_), edit_alig_);
  add_row(make_label(page, "List of distances [m] to the pressure sensor", edit_alig_dist_), edit_alig_dist_);
  add_row(make_label(page, "Density [kg/m^3]", edit_density_), edit_density_);
  add_row(make_label(page, "Sampling frequency [Hz]", edit_frequency_), edit_frequency_);
  range_label_ = make_label(page, "Pressure/Distance range Min", edit_range_min_);
  range_label_->setObjectName(QStringLiteral("RangeLabel"));
  range_max_label_ = make_label(page, "Max", edit_range_max_);
  range_max_label_->setObjectName(QStringLiteral("RangeMaxLabel"));
  // The range row is laid out by hand: the Min edit in column 1, the Max label right-aligned in
  // column 2 and the Max edit in column 3. setcontrols hides all four in towed mode.
  grid->addWidget(range_label_, row, 0);
  grid->addWidget(edit_range_min_, row, 1);
  grid->addWidget(range_max_label_, row, 2, Qt::AlignRight);
  grid->addWidget(edit_range_max_, row, 3);
  ++row;
  interval_label_ = make_label(page, "Pressure/Distance average interval", edit_interval_);
  interval_label_->setObjectName(QStringLiteral("IntervalLabel"));
  add_row(interval_label_, edit_interval_);
  grid->addWidget(make_label(page, "Cut off wave number (optional), Min", edit_wave_min_), row, 0);
  grid->addWidget(edit_wave_min_, row, 1);
  grid->addWidget(make_label(page, "Max", edit_wave_max_), row, 2, Qt::AlignRight);
  grid->addWidget(edit_wave_max_, row, 3);
  ++row;
  add_row(make_label(page, "Minimum velocity for data cut [m/s]", edit_minspeed_), edit_minspeed_);
  // Every run of rows through the cuts as a profile of its own (yo-yo casts, repeated tows).
  profiles_box_ = new QCheckBox(QStringLiteral("Every profile of a recording"), page);
  profiles_box_->setObjectName(QString::fromLatin1(control_name::profiles_box));
  profile_min_label_ = make_label(page, "shortest", edit_profile_min_);
  profile_min_label_->setObjectName(QStringLiteral("ProfileMinLabel"));
  grid->addWidget(profiles_box_, row, 0);
  grid->addWidget(edit_profile_min_, row, 1);
  grid->addWidget(profile_min_label_, row, 2, 1, 2);
  ++row;
  // The shortest-profile edit and label start greyed to match the unchecked box, and the toggled
  // handler keeps them in step afterwards.
  for (QWidget* widget : std::initializer_list<QWidget*>{edit_profile_min_, profile_min_label_})
    widget->setEnabled(false);
  connect(profiles_box_, &QCheckBox::toggled, this, [this](bool every) {
    edit_profile_min_->setEnabled(every);
    profile_min_label_->setEnabled(every);
  });
  // Only column 4 stretches, so columns 0 to 3 keep their natural widths when the page widens.
  grid->setColumnStretch(4, 1);

  // Builds a titled group of radio buttons named from `button_names`; `texts` must hold at least
  // as many entries as `buttons`, since it is indexed up to that count.
  const auto make_group = [page](const char* name, const char* title, auto& buttons, const auto& button_names,
                                 std::initializer_list<const char*> texts) {
    auto* group = new QGroupBox(QString::fromLatin1(title), page);
    group->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(group);
    auto* exclusive = new QButtonGroup(group);
    // Button i gets the name that control_names.h lists at position i, so index i stands for
    // deployment mode i and output type i + 1.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      buttons[i] = new QRadioButton(QString::fromLatin1(texts.begin()[i]), group);
      buttons[i]->setObjectName(QString::fromLatin1(button_names[i]));
      exclusive->addButton(buttons[i]);
      layout->addWidget(buttons[i]);
    }
    return group;
  };
  QGroupBox* mode_group =
      make_group(control_name::mode_group, "Deployment mode", mode_buttons_, control_name::mode_buttons,
                 {"vertical sinking", "vertical raising", "horizontal towed"});
  QGroupBox* out_group =
      make_group(control_name::output_group, "Output format", out_buttons_, control_name::output_buttons,
                 {"TOB file format", "ASCII data columns", "MatLab format", "NetCDF"});
  // The ATOMIX file holds the corrected estimate's spectra: enabled with that estimate only.
  atomix_box_ = new QCheckBox(QStringLiteral("also ATOMIX NetCDF (_atomix.nc)"), out_group);
  atomix_box_->setObjectName(QString::fromLatin1(control_name::atomix_box));
  atomix_box_->setEnabled(false);
  out_group->layout()->addWidget(atomix_box_);
  // Only clicks re-label the page: setChecked from code emits no clicked signal, which is why
  // updatecontrols and reset_parameters call setcontrols themselves.
  for (QRadioButton* button : mode_buttons_) connect(button, &QRadioButton::clicked, this, &TForm1::setcontrols);

  auto* estimate_group = new QGroupBox(QStringLiteral("Estimate"), page);
  estimate_group->setObjectName(QString::fromLatin1(control_name::estimate_group));
  auto* estimate_layout = new QGridLayout(estimate_group);
  auto* estimate_exclusive = new QButtonGroup(estimate_group);
  const std::array<const char*, 2> estimate_texts = {"quick", "corrected"};
  // The two estimate buttons fill rows 0 and 1; the edits go to rows 2, 3, 6, 7 and 9 and the
  // boxes to rows 4, 5 and 8.
  for (std::size_t i = 0; i < estimate_buttons_.size(); ++i) {
    estimate_buttons_[i] = new QRadioButton(QString::fromLatin1(estimate_texts[i]), estimate_group);
    estimate_buttons_[i]->setObjectName(QString::fromLatin1(control_name::estimate_buttons[i]));
    estimate_exclusive->addButton(estimate_buttons_[i]);
    estimate_layout->addWidget(estimate_buttons_[i], static_cast<int>(i), 0, 1, 2);
  }
  // A labelled narrow edit in a row of the group.
  const auto add_estimate_edit = [&](QLineEdit*& edit, const char* name, const char* text, int row) {
    edit = make_edit(estimate_group, name, true);
    QLabel* label = make_label(estimate_group, text, edit);
    estimate_layout->addWidget(label, row, 0);
    estimate_layout->addWidget(edit, row, 1);
    return label;
  };
  QLabel* fft_len_label = add_estimate_edit(edit_fft_len_, control_name::fft_len_edit, "FFT length [samples]", 2);
  QLabel* diss_len_label = add_estimate_edit(edit_diss_len_, control_name::diss_len_edit, "Window length [samples]", 3);
  goodman_box_ = new QCheckBox(QStringLiteral("Remove vibration (acceleration sensors)"), estimate_group);
  goodman_box_->setObjectName(QString::fromLatin1(control_name::vibration_box));
  estimate_layout->addWidget(goodman_box_, 4, 0, 1, 2);
  despike_box_ = new QCheckBox(QStringLiteral("Despike probe collisions"), estimate_group);
  despike_box_->setObjectName(QString::fromLatin1(control_name::despike_box));
  estimate_layout->addWidget(despike_box_, 5, 0, 1, 2);
  QLabel* probe_k0_label =
      add_estimate_edit(edit_probe_k0_, control_name::probe_k0_edit, "Probe response k0 [cpm, 0: none; one per probe]", 6);
  QLabel* f_aa_label = add_estimate_edit(edit_f_aa_, control_name::f_aa_edit, "Anti-aliasing cut-off [Hz, 0: none]", 7);
  unbiased_box_ = new QCheckBox(QStringLiteral("Unbiased inertial-subrange fit"), estimate_group);
  unbiased_box_->setObjectName(QString::fromLatin1(control_name::unbiased_box));
  estimate_layout->addWidget(unbiased_box_, 8, 0, 1, 2);
  QLabel* shear_noise_label = add_estimate_edit(edit_shear_noise_, control_name::shear_noise_edit,
                                                "Shear noise [1/s rms, 0: estimated; one per probe]", 9);
  // These edits join the generic lists so they load and save with the others; the two lengths are
  // whole numbers and are handled separately in savecontrols.
  text_controls_.push_back({edit_probe_k0_, &Tsettings::probe_k0});
  text_controls_.push_back({edit_shear_noise_, &Tsettings::shear_noise});
  number_controls_.push_back({edit_f_aa_, &Tsettings::f_aa, 1, std::nullopt});
  // The lengths, the removal, the despike, the instrument response and the ATOMIX result belong
  // to the corrected estimate: greyed out for the quick one.
  const std::array<QWidget*, 14> corrected_only = {fft_len_label,     edit_fft_len_,     diss_len_label, edit_diss_len_,
                                                   goodman_box_,      despike_box_,      probe_k0_label, edit_probe_k0_,
                                                   f_aa_label,        edit_f_aa_,        unbiased_box_,  atomix_box_,
                                                   shear_noise_label, edit_shear_noise_};
  for (QWidget* widget : corrected_only) widget->setEnabled(false);
  // Only the corrected button is watched: choosing quick unchecks it, which emits toggled(false)
  // as well. The controls start greyed to match its unchecked state.
  connect(estimate_buttons_[1], &QRadioButton::toggled, this, [corrected_only](bool corrected) {
    for (QWidget* widget : corrected_only) widget->setEnabled(corrected);
  });

  // Chi from the fast thermistors: every control but the method greyed while it is "none".
  auto* chi_group = new QGroupBox(QStringLiteral("Temperature microstructure"), page);
  chi_group->setObjectName(QString::fromLatin1(control_name::chi_group));
  auto* chi_layout = new QGridLayout(chi_group);
  const auto add_chi_row = [&](QWidget* control, const char* text, int chi_row) {
    auto* label = new QLabel(QString::fromLatin1(text), chi_group);
    label->setBuddy(control);
    chi_layout->addWidget(label, chi_row, 0);
    chi_layout->addWidget(control, chi_row, 1);
    return label;
  };
  const auto make_combo = [&](const char* name, std::initializer_list<const char*> items) {
    auto* box = new QComboBox(chi_group);
    box->setObjectName(QString::fromLatin1(name));
    for (const char* item : items) box->addItem(QString::fromLatin1(item));
    return box;
  };
  // The index is stored as chi_method directly: 0 none, 1 with the shear epsilon, 2 maximum
  // likelihood.
  chi_method_box_ = make_combo(control_name::chi_method_box,
                               {"none", "with the shear epsilon", "maximum likelihood"});
  add_chi_row(chi_method_box_, "Chi estimate", 0);
  edit_ntc_ = make_edit(chi_group, control_name::ntc_edit, false);
  QLabel* ntc_label = add_chi_row(edit_ntc_, "Fast thermistor(s)", 1);
  // Index 0 stands for ntc_poles 1 and index 1 for ntc_poles 2.
  ntc_poles_box_ = make_combo(control_name::ntc_poles_box, {"1 pole", "2 poles"});
  QLabel* poles_label = add_chi_row(ntc_poles_box_, "Thermistor response", 2);
  edit_ntc_tau_ = make_edit(chi_group, control_name::ntc_tau_edit, true);
  QLabel* tau_label = add_chi_row(edit_ntc_tau_, "Time constant at 1 m/s [ms]", 3);
  edit_ntc_tau_exp_ = make_edit(chi_group, control_name::ntc_tau_exp_edit, true);
  QLabel* tau_exp_label = add_chi_row(edit_ntc_tau_exp_, "Speed exponent", 4);
  ntc_tau_fit_box_ = new QCheckBox(QStringLiteral("Fit the time constant per profile"), chi_group);
  ntc_tau_fit_box_->setObjectName(QString::fromLatin1(control_name::ntc_tau_fit_box));
  chi_layout->addWidget(ntc_tau_fit_box_, 5, 0, 1, 2);
  // The index is stored as chi_model directly: 0 Kraichnan, 1 Batchelor.
  chi_model_box_ = make_combo(control_name::chi_model_box, {"Kraichnan", "Batchelor"});
  QLabel* model_label = add_chi_row(chi_model_box_, "Model spectrum", 6);
  text_controls_.push_back({edit_ntc_, &Tsettings::sname_ntc});
  number_controls_.push_back({edit_ntc_tau_, &Tsettings::ntc_tau, 2, std::nullopt});
  number_controls_.push_back({edit_ntc_tau_exp_, &Tsettings::ntc_tau_exp, 2, std::nullopt});
  const std::array<QWidget*, 11> chi_only = {ntc_label,     edit_ntc_,        poles_label,
                                             ntc_poles_box_, tau_label,       edit_ntc_tau_,
                                             tau_exp_label, edit_ntc_tau_exp_, ntc_tau_fit_box_,
                                             model_label,   chi_model_box_};
  for (QWidget* widget : chi_only) widget->setEnabled(false);
  // Index 0, "none", greys every other chi control; either estimate enables them.
  connect(chi_method_box_, &QComboBox::currentIndexChanged, this, [chi_only](int method) {
    for (QWidget* widget : chi_only) widget->setEnabled(method != 0);
  });

  shear_files_box_ = new QCheckBox(QStringLiteral("Store temporary shear data files"), page);
  shear_files_box_->setObjectName(QString::fromLatin1(control_name::shear_files_box));
  info_box_ = new QCheckBox(QStringLiteral("Store processing information"), page);
  info_box_->setObjectName(QString::fromLatin1(control_name::info_lines_box));
  auto* reset = new QPushButton(QStringLiteral("Reset all parameters"), page);
  reset->setObjectName(QStringLiteral("ResetButton"));
  connect(reset, &QPushButton::clicked, this, &TForm1::reset_parameters);

  // The two boxes and the reset button share one widget, so the flow layout moves them as a single
  // item.
  auto* options = new QWidget(page);
  auto* options_layout = new QVBoxLayout(options);
  options_layout->setContentsMargins(0, 0, 0, 0);
  options_layout->addWidget(shear_files_box_);
  options_layout->addWidget(info_box_);
  options_layout->addWidget(reset, 0, Qt::AlignLeft);
  // The groups wrap onto further rows where the window is too narrow for them side by side.
  auto* bottom = new TFlow_layout;
  bottom->addWidget(mode_group);
  bottom->addWidget(out_group);
  bottom->addWidget(estimate_group);
  bottom->addWidget(chi_group);
  bottom->addWidget(options);

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(grid);
  layout->addLayout(bottom);
  layout->addWidget(
      build_text_group(page, control_name::metadata_group, "NetCDF metadata (written into NetCDF results)",
                       {
                           {control_name::institution_edit, "Institution", &Tsettings::institution},
                           {control_name::project_edit, "Project", &Tsettings::project},
                           {control_name::creator_name_edit, "Creator name", &Tsettings::creator_name},
                           {control_name::creator_email_edit, "Creator e-mail", &Tsettings::creator_email},
                           {control_name::license_edit, "License", &Tsettings::license},
                           {control_name::keywords_edit, "Keywords (comma list)", &Tsettings::keywords},
                       }));
  // The ATOMIX result's own description; the first five must be filled before it is written.
  layout->addWidget(build_text_group(
      page, control_name::atomix_group, "ATOMIX description (written into _atomix.nc results)",
      {
          {control_name::title_edit, "Title (required)", &Tsettings::title},
          {control_name::authors_edit, "Authors (required)", &Tsettings::authors},
          {control_name::summary_edit, "Summary (required)", &Tsettings::summary},
          {control_name::platform_type_edit, "Platform type (required)", &Tsettings::platform_type},
          {control_name::source_edit, "Instrument (source, required)", &Tsettings::source},
          {control_name::principal_investigator_edit, "Principal investigator", &Tsettings::principal_investigator},
          {control_name::cruise_edit, "Cruise (empty: the input's)", &Tsettings::cruise},
          {control_name::vessel_edit, "Vessel (empty: the input's ship)", &Tsettings::vessel},
          {control_name::station_name_edit, "Station name", &Tsettings::station_name},
          {control_name::references_edit, "References", &Tsettings::references},
          {control_name::acknowledgement_edit, "Acknowledgement", &Tsettings::acknowledgement},
      }));
  // The stretch keeps the groups at the top when the page is taller than its contents.
  layout->addStretch(1);

  // A small screen or a large font must not clip the page: it scrolls, and the scroll bars
  // follow the keyboard focus to a control out of sight.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QString::fromLatin1(control_name::config_scroll));
  scroll->setWidget(page);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // With the scroll area as the connection's context, the connection ends when the scroll area is
  // destroyed.
  connect(qApp, &QApplication::focusChanged, scroll, [scroll, page](QWidget*, QWidget* now) {
    if (now != nullptr && page->isAncestorOf(now)) scroll->ensureWidgetVisible(now);
  });
  return scroll;
}

// Each field gets a labelled wide edit on its own row and joins text_controls_, so it is loaded
// and stored like the other names.
QGroupBox* TForm1::build_text_group(QWidget* page, const char* name, const char* title,
                                    std::initializer_list<Ttext_field> fields) {
  auto* group = new QGroupBox(QString::fromLatin1(title), page);
  group->setObjectName(QString::fromLatin1(name));
  auto* grid = new QGridLayout(group);
  int row = 0;
  for (const Ttext_field& field : fields) {
    QLineEdit* edit = make_edit(group, field.name, false);
    grid->addWidget(make_label(group, field.label, edit), row, 0);
    grid->addWidget(edit, row, 1);
    ++row;
    text_controls_.push_back({edit, field.setting});
  }
  return group;
}

void TForm1::place_window() {
  // Width and height are at least 200 pixels, so a stored size of 0 opens a 200 pixel window
  // instead of an invisible one.
  const QRect wanted(settings_.left, settings_.top, std::max(settings_.width, 200), std::max(settings_.height, 200));
  // A placement stored on a screen that is no longer there falls back to the first screen.
  bool on_screen = false;
  for (const QScreen* screen : QGuiApplication::screens()) {
    // Any overlap with a screen's available area, even a sliver, counts as on screen.
    if (screen->availableGeometry().intersects(wanted)) on_screen = true;
  }
  const QScreen* primary = QGuiApplication::primaryScreen();
  // Without a primary screen the stored position is used as it is.
  if (on_screen || primary == nullptr) {
    move(wanted.topLeft());
  } else {
    move(primary->availableGeometry().topLeft() + QPoint(50, 50));
  }
  resize(wanted.size());
}

void TForm1::updatecontrols() {
  // Each setting is reached through its member pointer and shown converted from Windows-1252.
  for (const Ttext_control& control : text_controls_) control.edit->setText(from_cp1252(settings_.*control.setting));
  for (const Tnumber_control& control : number_controls_) {
    control.edit->setText(from_cp1252(format_fixed(settings_.*control.setting, control.decimals)));
  }
  // vert_mode 0, 1 or 2 checks the button at that position.
  for (int i = 0; i < 3; ++i) mode_buttons_[static_cast<std::size_t>(i)]->setChecked(settings_.vert_mode == i);
  // out_type 1 to 4 checks the button at position out_type - 1.
  for (int i = 0; i < 4; ++i) out_buttons_[static_cast<std::size_t>(i)]->setChecked(settings_.out_type == i + 1);
  shear_files_box_->setChecked(settings_.out_shear);
  info_box_->setChecked(settings_.out_pinfo);
  // Any eps_method other than 1 shows the quick estimate.
  estimate_buttons_[1]->setChecked(settings_.eps_method == 1);
  estimate_buttons_[0]->setChecked(settings_.eps_method != 1);
  edit_fft_len_->setText(QString::number(settings_.fft_len));
  edit_diss_len_->setText(QString::number(settings_.diss_len));
  goodman_box_->setChecked(settings_.goodman == 1);
  despike_box_->setChecked(settings_.shear_despike == 1);
  unbiased_box_->setChecked(settings_.isr_unbiased == 1);
  atomix_box_->setChecked(settings_.out_atomix == 1);
  profiles_box_->setChecked(settings_.profiles == 1);
  // A stored method outside 0 to 2 is pulled to the nearer end: 5 shows maximum likelihood, -1
  // shows none.
  chi_method_box_->setCurrentIndex(std::clamp(settings_.chi_method, 0, 2));
  // Only ntc_poles 1 selects one pole; any other value shows two.
  ntc_poles_box_->setCurrentIndex(settings_.ntc_poles == 1 ? 0 : 1);
  ntc_tau_fit_box_->setChecked(settings_.ntc_tau_fit == 1);
  // Only chi_model 1 selects Batchelor; any other value shows Kraichnan.
  chi_model_box_->setCurrentIndex(settings_.chi_model == 1 ? 1 : 0);
  // The setChecked calls above emit no clicked signal, so the labels for the deployment mode are
  // set here.
  setcontrols();
}

void TForm1::savecontrols() {
  // Names are trimmed and converted to Windows-1252 before they are stored.
  for (const Ttext_control& control : text_controls_) {
    settings_.*control.setting = std::string(trim_text(to_cp1252(control.edit->text())));
  }
  for (const Tnumber_control& control : number_controls_) {
    double value = 0.0;
    // Unreadable text keeps the setting's previous value unless the entry names a fallback: an
    // empty Max cut-off stores 30 and an empty Min stores 2.
    if (parse_number(to_cp1252(control.edit->text()), value)) {
      settings_.*control.setting = value;
    } else if (control.if_invalid) {
      settings_.*control.setting = *control.if_invalid;
    }
  }
  settings_.out_shear = shear_files_box_->isChecked();
  settings_.out_pinfo = info_box_->isChecked();
  // The second button stores 1, the third 2, and anything else, the first button included, stores
  // 0.
  settings_.vert_mode = mode_buttons_[1]->isChecked() ? 1 : mode_buttons_[2]->isChecked() ? 2 : 0;
  // Output type 1 is the default, and a later checked button overrides it: the ASCII button at
  // position 1 stores 2.
  settings_.out_type = 1;
  for (int i = 1; i < 4; ++i) {
    if (out_buttons_[static_cast<std::size_t>(i)]->isChecked()) settings_.out_type = i + 1;
  }
  settings_.eps_method = estimate_buttons_[1]->isChecked() ? 1 : 0;
  settings_.goodman = goodman_box_->isChecked() ? 1 : 0;
  settings_.shear_despike = despike_box_->isChecked() ? 1 : 0;
  settings_.isr_unbiased = unbiased_box_->isChecked() ? 1 : 0;
  // Unchecked whenever the quick estimate is chosen (the box is greyed then).
  settings_.out_atomix = atomix_box_->isChecked() && settings_.eps_method == 1 ? 1 : 0;
  settings_.profiles = profiles_box_->isChecked() ? 1 : 0;
  settings_.chi_method = chi_method_box_->currentIndex();
  // The combo index is one less than the pole count, so one pole stores 1.
  settings_.ntc_poles = ntc_poles_box_->currentIndex() + 1;
  settings_.ntc_tau_fit = ntc_tau_fit_box_->isChecked() ? 1 : 0;
  settings_.chi_model = chi_model_box_->currentIndex();
  // A length that is no whole number becomes 0, which validation rejects naming the setting.
  for (const auto& [edit, setting] :
       {std::pair{edit_fft_len_, &Tsettings::fft_len}, std::pair{edit_diss_len_, &Tsettings::diss_len}}) {
    bool whole = false;
    // "512" stores 512, while "512.5", "abc" or an empty edit store 0.
    const int value = edit->text().trimmed().toInt(&whole);
    settings_.*setting = whole ? value : 0;
  }
}

void TForm1::setcontrols() {
  // An empty list or a run in progress disables the Data menu with both its entries, the
  // calculate, clear and delete buttons and the reject and clear entries.
  const bool can_run = list_->count() > 0 && !running();
  for (QAction* action :
       {data_menu_->menuAction(), calc_button_, clear_button_, delete_button_, menu_reject_, menu_clear_}) {
    action->setEnabled(can_run);
  }
  // In towed mode the labels speak of distance and the velocity sensor loses "optional"; the
  // pressure range row is hidden.
  const bool towed = mode_buttons_[2]->isChecked();
  vel_label_->setText(towed ? QStringLiteral("Velocity sensor") : QStringLiteral("Velocity sensor (optional)"));
  range_label_->setText(towed ? QStringLiteral("Distance range Min") : QStringLiteral("Pressure range Min"));
  interval_label_->setText(towed ? QStringLiteral("Distance average interval [m]")
                                 : QStringLiteral("Pressure average interval [dbar]"));
  profile_min_label_->setText(towed ? QStringLiteral("shortest profile [m]")
                                    : QStringLiteral("shortest profile [dbar]"));
  for (QWidget* control :
       std::initializer_list<QWidget*>{range_label_, range_max_label_, edit_range_min_, edit_range_max_}) {
    control->setHidden(towed);
  }
}

void TForm1::reset_parameters() {
  // The edits get the reset texts by setting name; the settings record itself stays unchanged
  // until savecontrols reads the controls back.
  const std::array<std::pair<QLineEdit*, const char*>, 19> texts = {{
      {edit_press_, "sname_press"},
      {edit_shear_, "sname_shear"},
      {edit_temp_, "sname_temp"},
      {edit_cond_, "sname_cond"},
      {edit_acc_, "sname_acc"},
      {edit_vel_, "sname_vel"},
      {edit_pass_, "sname_pass"},
      {edit_sensi_, "shear_sensi"},
      {edit_alig_, "sname_alig"},
      {edit_alig_dist_, "press_alig"},
      {edit_density_, "density"},
      {edit_frequency_, "sfrequency"},
      {edit_range_min_, "press_min"},
      {edit_range_max_, "press_max"},
      {edit_interval_, "press_step"},
      {edit_wave_min_, "wave_min"},
      {edit_wave_max_, "wave_max"},
      {edit_minspeed_, "minspeed"},
      {edit_profile_min_, "profile_min"},
  }};
  for (const auto& [edit, name] : texts) edit->setText(from_cp1252(window_reset_text(name)));
  // The processing information box keeps its state.
  Tsettings defaults;
  default_settings(defaults);
  // The defaults serve as indexes, so default_settings must give vert_mode 0 to 2, out_type 1 to
  // 4, eps_method 0 or 1, chi_method 0 to 2, ntc_poles 1 or 2 and chi_model 0 or 1.
  mode_buttons_[static_cast<std::size_t>(defaults.vert_mode)]->setChecked(true);
  shear_files_box_->setChecked(defaults.out_shear);
  out_buttons_[static_cast<std::size_t>(defaults.out_type - 1)]->setChecked(true);
  estimate_buttons_[static_cast<std::size_t>(defaults.eps_method)]->setChecked(true);
  edit_fft_len_->setText(from_cp1252(window_reset_text("fft_len")));
  edit_diss_len_->setText(from_cp1252(window_reset_text("diss_len")));
  edit_probe_k0_->setText(from_cp1252(window_reset_text("probe_k0")));
  edit_shear_noise_->setText(from_cp1252(window_reset_text("shear_noise")));
  edit_f_aa_->setText(from_cp1252(window_reset_text("f_aa")));
  goodman_box_->setChecked(defaults.goodman == 1);
  despike_box_->setChecked(defaults.shear_despike == 1);
  unbiased_box_->setChecked(defaults.isr_unbiased == 1);
  atomix_box_->setChecked(defaults.out_atomix == 1);
  profiles_box_->setChecked(defaults.profiles == 1);
  chi_method_box_->setCurrentIndex(defaults.chi_method);
  edit_ntc_->setText(from_cp1252(window_reset_text("sname_ntc")));
  ntc_poles_box_->setCurrentIndex(defaults.ntc_poles - 1);
  edit_ntc_tau_->setText(from_cp1252(format_fixed(defaults.ntc_tau, 2)));
  edit_ntc_tau_exp_->setText(from_cp1252(format_fixed(defaults.ntc_tau_exp, 2)));
  ntc_tau_fit_box_->setChecked(defaults.ntc_tau_fit == 1);
  chi_model_box_->setCurrentIndex(defaults.chi_model);
  // The mode button was set from code, so the labels for the mode are refreshed here.
  setcontrols();
}

QStringList TForm1::file_list() const {
  QStringList files;
  for (int i = 0; i < list_->count(); ++i) files.append(list_->item(i)->text());
  return files;
}

void TForm1::fill_list(QStringList files) {
  // Sorting ignores case and is stable, so "b.mrd" and "A.mrd" list as "A.mrd", "b.mrd"; names
  // equal apart from case keep their order, and a file named twice stays twice.
  std::stable_sort(files.begin(), files.end(),
                   [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
  // Clearing rebuilds every item, so tooltips set by show_file_note vanish when the list is
  // refilled.
  list_->clear();
  list_->addItems(files);
}

void TForm1::show_file_page() { pages_->setCurrentWidget(file_page_); }

void TForm1::select_files() {
  Tfile_dialog dialog{QStringLiteral("Select input files"),
                      from_path(settings_.work_path),
                      QString(),
                      name_filters(input_filter),
                      settings_.inp_type,
                      {}};
  if (!dialogs_.open_files(this, dialog)) return;
  // The directory of the first chosen file, with a trailing '/' added when missing, becomes the
  // start directory of the next dialog.
  std::string directory = directory_part(to_path(dialog.files.front()));
  if (directory.empty() || directory.back() != '/') directory += '/';
  settings_.work_path = directory;
  fill_list(dialog.files);
  show_file_page();
  setcontrols();
  // The chosen filter becomes the preselected one next time.
  settings_.inp_type = dialog.filter_index;
}

void TForm1::add_files() {
  Tfile_dialog dialog{QStringLiteral("Select Tarno data files"),
                      from_path(settings_.work_path),
                      QString(),
                      name_filters(input_filter),
                      settings_.inp_type,
                      {}};
  if (dialogs_.open_files(this, dialog)) {
    add_named_files(dialog.files);
    settings_.inp_type = dialog.filter_index;
  }
  setcontrols();
}

// Relative names, such as command-line arguments, become absolute paths and are merged into the
// list, which is sorted anew; an empty list of names changes nothing.
void TForm1::add_named_files(const QStringList& files) {
  if (files.isEmpty()) return;
  QStringList absolute;
  for (const QString& file : files) absolute.append(QFileInfo(file).absoluteFilePath());
  fill_list(file_list() + absolute);
  settings_.work_path = directory_part(to_path(absolute.front()));
  show_file_page();
  setcontrols();
}

void TForm1::delete_files() {
  // Walking backwards keeps the indexes of the rows still to visit unchanged as rows are taken
  // out; takeItem hands the item over, so it is deleted here.
  for (int i = list_->count() - 1; i >= 0; --i) {
    if (list_->item(i)->isSelected()) delete list_->takeItem(i);
  }
  show_file_page();
  setcontrols();
}

void TForm1::clear_list() {
  list_->clear();
  show_file_page();
  setcontrols();
}

void TForm1::preview() {
  const QListWidgetItem* item = list_->currentItem();
  // previewing_ blocks a second preview while processEvents below delivers another click.
  if (item == nullptr || previewing_ || !QFileInfo::exists(item->text())) return;
  previewing_ = true;
  const std::string path = to_path(item->text());
  // Pending events are handled first so that the click's repaint shows before the file is read.
  QCoreApplication::processEvents();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Every file type the window draws: input files and results of each output type by their
  // columns (a reader that gives up leaves the columns it had created; those show), a cruise
  // file by the columns it holds per profile. Where none shows, the note says why.
  std::vector<std::string> names;
  std::string msg;
  if (is_cruise_file(path)) {
    Tcruise cruise;
    if (read_cruise_file(path, cruise, msg))
      for (const Tcruise_column& column : cruise.columns) names.push_back(column.name);
  } else {
    Topddata data;
    init_opddata(data);
    // The reader's result is not checked; the names it collected are shown whether or not it
    // stopped early.
    read_any_data_file(path, data, msg);
    names = data.names;
    // The names were copied above, so the data record can be freed here.
    free_opddata(data);
  }
  sensors_->clear();
  for (std::size_t i = 0; i < names.size(); ++i) {
    sensors_->addItem(from_cp1252(preview_line(static_cast<int>(i) + 1, names[i])));
  }
  QString note;
  // A message with names shows "Reading stopped", a message without names shows "Nothing to list",
  // no names and no message say the file holds no columns, and otherwise the note is hidden.
  if (!msg.empty()) {
    note = (names.empty() ? QStringLiteral("Nothing to list: ") : QStringLiteral("Reading stopped: ")) +
           from_cp1252(msg);
  } else if (names.empty()) {
    note = QStringLiteral("The file holds no columns.");
  }
  sensor_note_->setText(note);
  sensor_note_->setVisible(!note.isEmpty());
  QApplication::restoreOverrideCursor();
  QCoreApplication::processEvents();
  previewing_ = false;
}

void TForm1::show_profile() {
  const QListWidgetItem* item = list_->currentItem();
  if (pages_->currentWidget() != profile_page_ || item == nullptr) return;
  // The controls are saved first so the profile is drawn with the settings currently on screen.
  savecontrols();
  profile_page_->show_file(to_path(item->text()), settings_);
}

void TForm1::show_info() { about_->exec(); }

void TForm1::help() { show_help(this, dialogs_, store_path_); }

void TForm1::processdata() {
  // A second start during a run, or a start with an empty list, does nothing.
  if (running() || list_->count() == 0) return;
  savecontrols();
  std::vector<std::string> files;
  for (const QString& file : file_list()) files.push_back(to_path(file));

  Tbatch_callbacks callbacks;
  callbacks.action = "window: Data > Process data";
  // Called on the worker thread; it blocks until the user answers the dialog, and save_path
  // changes only when the dialog is confirmed.
  callbacks.choose_output_directory = [this](const Tsettings& settings, const std::string& proposed_name,
                                             std::string& save_path) {
    bool confirmed = false;
    on_window_thread(this, [&] {
      Tfile_dialog dialog{QStringLiteral("Select output directory"),
                          from_path(save_path),
                          from_path(proposed_name),
                          name_filters(output_filter),
                          settings.out_type,
                          {}};
      confirmed = dialogs_.save_file(this, dialog);
      // The output directory is derived from the first chosen file name.
      if (confirmed) save_path = output_directory_of(to_path(dialog.files.front()));
    });
    return confirmed;
  };
  // Messages quote file paths in the file system's encoding; the rest is Windows-1252.
  // The box names the file first, as the command line does.
  callbacks.show_file_error = [this, files](const std::string& file, const std::string& message) {
    const std::string& save_path = settings_.save_path;
    // The file, the output directory and the directory without its last character are the paths
    // from_message may find in the text; an empty save_path gives an empty third entry, since
    // size() - 1 wraps and substr then takes the whole string.
    const std::vector<std::string> paths = {file, save_path, save_path.substr(0, save_path.size() - 1)};
    on_window_thread(this, [&] {
      dialogs_.show_error(this, from_path(file) + QStringLiteral(": ") + from_message(message, paths));
    });
  };
  // The profiles a recording held: the tip of its entry in the file list.
  callbacks.show_file_note = [this](const std::string& file, const std::string& note) {
    // Queued without waiting, so the worker goes on at once; the texts are converted before
    // queuing, and every list entry whose text equals the file name gets the tooltip.
    QMetaObject::invokeMethod(this, [this, name = from_path(file), text = from_cp1252(note)] {
      for (QListWidgetItem* item : list_->findItems(name, Qt::MatchExactly)) item->setToolTip(text);
    });
  };
  callbacks.show_validation_error = [this, files](const std::string& message) {
    on_window_thread(this, [&] { dialogs_.show_error(this, from_message(message, files)); });
  };
  callbacks.report_progress = [this](int position, int maximum, const std::string& current_file) {
    // Queued without waiting, so progress reports never hold up the run. Position 2 of 5 for x.mrd
    // reads "3 / 5  x.mrd", and the min keeps the last file at "5 / 5".
    QMetaObject::invokeMethod(this, [this, position, maximum, file = from_path(current_file)] {
      progress_->setRange(0, maximum);
      progress_->setValue(position);
      progress_->setToolTip(file);
      // While a file is handled the bar names its place in the list (1-based) and its name.
      progress_->setFormat(
          file.isEmpty()
              ? QStringLiteral("%v / %m")
              : QStringLiteral("%1 / %m  %2").arg(std::min(position + 1, maximum)).arg(QFileInfo(file).fileName()));
      progress_action_->setVisible(true);
    });
  };

  // Cleared so that a fault of an earlier run is not reported again.
  run_fault_.clear();
  worker_ = QThread::create([this, files = std::move(files), callbacks = std::move(callbacks)] {
    // Faults are caught on the worker so that none leaves the thread function; finish_run shows
    // the text after the thread has ended.
    try {
      ::processdata(settings_, files, callbacks);
    } catch (const std::exception& fault) {
      run_fault_ = fault.what();
    } catch (...) {
      run_fault_ = "The run ended with an unknown fault.";
    }
  });
  // finished is emitted on the worker thread, so the connection to the window is queued and
  // finish_run runs on the window's thread.
  connect(worker_, &QThread::finished, this, &TForm1::finish_run);
  set_running(true);
  worker_->start();
}

// The results of the listed files in the output directory, combined into a cruise file the
// user names; an existing cruise file of that name is taken in and grows, the list's results
// replacing its profiles of the same name.
void TForm1::combine_processed_list() {
  if (running() || list_->count() == 0) return;
  savecontrols();
  std::vector<std::string> files;
  for (const QString& file : file_list()) files.push_back(to_path(file));
  // Results of the listed files are looked up in the output directory of the saved settings.
  const std::vector<std::string> results = processed_results(settings_, files);
  if (results.empty()) {
    dialogs_.show_error(this, QStringLiteral("No result of the listed files is in ") +
                                  from_path(settings_.save_path) +
                                  QStringLiteral("; process them first."));
    return;
  }
  Tfile_dialog dialog{QStringLiteral("Combine processed list into cruise file"),
                      from_path(settings_.save_path),
                      QStringLiteral("cruise.nc"),
                      {QStringLiteral("NetCDF cruise file (*.nc)")},
                      1,
                      {}};
  if (!dialogs_.save_file(this, dialog)) return;
  Tcombine_request request;
  request.output = to_path(dialog.files.front());
  // A name without the ending gets it: "cruise" becomes "cruise.nc".
  if (!request.output.ends_with(".nc")) request.output += ".nc";
  // An existing cruise file of that name goes first among the inputs, so its profiles are kept and
  // grow.
  if (is_cruise_file(request.output)) request.inputs.push_back(request.output);
  request.inputs.insert(request.inputs.end(), results.begin(), results.end());
  request.replace = true;
  request.action = "window: Data > Combine processed list " + shell_word(request.output);
  request.read_result = read_any_data_file;
  request.read_open_netcdf_result = read_open_netcdf_result;
  // Combining runs on the window's thread; the wait cursor is the only sign of work while it runs.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const Tcombine_outcome outcome = combine_results(request);
  QApplication::restoreOverrideCursor();
  std::vector<std::string> paths = request.inputs;
  paths.push_back(request.output);
  std::string text;
  // All messages are joined by line breaks into a single error box.
  for (const std::string& message : outcome.messages) text += (text.empty() ? "" : "\n") + message;
  if (!text.empty()) dialogs_.show_error(this, from_message(text, paths));
  // The status bar reports profiles and bins only when the cruise file was written.
  if (outcome.status == Tcombine_status::written)
    statusBar()->showMessage(QStringLiteral("%1: %2 profiles on %3 bins")
                                 .arg(from_path(request.output))
                                 .arg(outcome.profiles)
                                 .arg(outcome.bins));
}

void TForm1::set_running(bool on) {
  // During a run the close, select and add buttons and the whole file menu are disabled;
  // setcontrols disables the rest.
  for (QAction* action : {exit_button_, select_button_, add_button_}) action->setEnabled(!on);
  file_menu_->menuAction()->setEnabled(!on);
  // Disabling the pages keeps the settings unchanged while the worker reads them.
  pages_->setEnabled(!on);
  setcontrols();
}

void TForm1::finish_run() {
  // The thread has emitted finished but may still be winding down; waiting makes sure it has ended
  // before it is released.
  worker_->wait();
  // deleteLater instead of delete because this slot runs from the thread object's own signal;
  // clearing worker_ makes the destructor skip it.
  worker_->deleteLater();
  worker_ = nullptr;
  progress_->setValue(progress_->maximum());
  progress_action_->setVisible(false);
  set_running(false);
  if (!run_fault_.empty()) dialogs_.show_error(this, from_cp1252(run_fault_));
  emit run_finished();
  // A close that closeEvent postponed during the run is attempted again now.
  if (close_pending_) close();
}

bool TForm1::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    // Each activation reloads every control from the settings record and returns to the file page.
    updatecontrols();
    show_file_page();
  }
  return QMainWindow::event(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // During a run the close is refused and remembered; finish_run repeats it once the run has
  // ended.
  if (running()) {
    close_pending_ = true;
    event->ignore();
    return;
  }
  savecontrols();
  // x and y give the frame's position and width and height the inside size, matching move and
  // resize in place_window.
  settings_.left = x();
  settings_.top = y();
  settings_.width = width();
  settings_.height = height();
  std::string msg;
  // A store that fails shows its message, but the window still closes.
  if (!store_settings(settings_, store_path_, msg)) dialogs_.show_error(this, from_cp1252(msg));
  event->accept();
}
