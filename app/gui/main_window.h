// The main window: the input file list with the sensor preview, the configuration page, the
// commands that manage the list, start the batch run and open help and About.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "app/gui/window_dialogs.h"
#include "app/registry.h"
#include "app/settings.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QGroupBox;
class QListWidget;
class QMenu;
class QProgressBar;
class QRadioButton;
class QTabWidget;
class QThread;
class TAboutBox;
class TProfilePage;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // Loads `settings` from the store at `store_path`, which the window writes back when it
  // closes. `settings` must outlive the window. Tests pass dialogs that answer themselves.
  explicit TForm1(Tsettings& settings, Twindow_dialogs dialogs = standard_dialogs(),
                  std::string store_path = default_store_path(), QWidget* parent = nullptr);
  ~TForm1() override;

  // Controls <-> settings, and the enabling and relabelling of the controls.
  void updatecontrols();
  void savecontrols();
  void setcontrols();

  // Starts the batch run on a worker thread and returns; run_finished() is emitted at its end.
  void processdata();
  void combine_processed_list();
  bool running() const { return worker_ != nullptr; }

  // List commands, the sensor preview, the reset and the About box.
  void select_files();
  void add_files();
  // Adds files named outside a dialog (the program's command line) as "Add files" does.
  void add_named_files(const QStringList& files);
  void delete_files();
  void clear_list();
  void preview();
  // The Profile page shows the selected file with the settings of the controls.
  void show_profile();
  void reset_parameters();
  void show_info();
  void help();

  QStringList file_list() const;
  TAboutBox* about_box() const { return about_; }
  TProfilePage* profile_page() const { return profile_page_; }

 signals:
  void run_finished();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Ttext_control {
    QLineEdit* edit;
    std::string Tsettings::*setting;
  };
  struct Tnumber_control {
    QLineEdit* edit;
    double Tsettings::*setting;
    int decimals;                      // digits shown after the point
    std::optional<double> if_invalid;  // value taken for an unreadable text; none: keep
  };

  void build_menus();
  void build_toolbar();
  QWidget* build_file_page();
  QWidget* build_config_page();
  // One line edit per text setting.
  struct Ttext_field {
    const char* name;  // object name (control_names.h)
    const char* label;
    std::string Tsettings::*setting;
  };
  // A group of text settings (what results state about themselves); its edits join
  // text_controls_.
  QGroupBox* build_text_group(QWidget* page, const char* name, const char* title,
                              std::initializer_list<Ttext_field> fields);
  void place_window();
  void fill_list(QStringList files);
  void show_file_page();
  void set_running(bool on);
  void finish_run();

  Tsettings& settings_;
  Twindow_dialogs dialogs_;
  std::string store_path_;
  TAboutBox* about_ = nullptr;

  QTabWidget* pages_ = nullptr;
  QWidget* file_page_ = nullptr;
  TProfilePage* profile_page_ = nullptr;
  QListWidget* list_ = nullptr;
  QListWidget* sensors_ = nullptr;
  QLabel* sensor_note_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QAction* progress_action_ = nullptr;

  QLineEdit* edit_press_ = nullptr;
  QLineEdit* edit_shear_ = nullptr;
  QLineEdit* edit_temp_ = nullptr;
  QLineEdit* edit_cond_ = nullptr;
  QLineEdit* edit_acc_ = nullptr;
  QLineEdit* edit_vel_ = nullptr;
  QLineEdit* edit_pass_ = nullptr;
  QLineEdit* edit_sensi_ = nullptr;
  QLineEdit* edit_alig_ = nullptr;
  QLineEdit* edit_alig_dist_ = nullptr;
  QLineEdit* edit_density_ = nullptr;
  QLineEdit* edit_frequency_ = nullptr;
  QLineEdit* edit_range_min_ = nullptr;
  QLineEdit* edit_range_max_ = nullptr;
  QLineEdit* edit_interval_ = nullptr;
  QLineEdit* edit_wave_min_ = nullptr;
  QLineEdit* edit_wave_max_ = nullptr;
  QLineEdit* edit_minspeed_ = nullptr;
  std::vector<Ttext_control> text_controls_;
  std::vector<Tnumber_control> number_controls_;

  QLabel* vel_label_ = nullptr;
  QLabel* range_label_ = nullptr;
  QLabel* range_max_label_ = nullptr;
  QLabel* interval_label_ = nullptr;
  std::array<QRadioButton*, 3> mode_buttons_{};
  std::array<QRadioButton*, 4> out_buttons_{};
  QCheckBox* profiles_box_ = nullptr;     // every profile of a recording
  QLineEdit* edit_profile_min_ = nullptr;  // shortest profile kept
  QLabel* profile_min_label_ = nullptr;
  QCheckBox* shear_files_box_ = nullptr;
  QCheckBox* info_box_ = nullptr;
  QCheckBox* atomix_box_ = nullptr;
  // "Estimate" group: quick or corrected dissipation estimate and its window lengths.
  std::array<QRadioButton*, 2> estimate_buttons_{};
  QLineEdit* edit_fft_len_ = nullptr;
  QLineEdit* edit_diss_len_ = nullptr;
  QCheckBox* goodman_box_ = nullptr;  // vibration removal with the acceleration sensors
  QCheckBox* despike_box_ = nullptr;  // collision despike of the shear probes
  QCheckBox* unbiased_box_ = nullptr;  // inertial-subrange fit without the log bias
  QLineEdit* edit_probe_k0_ = nullptr;  // probe response divided out [cpm], one or one per probe
  QLineEdit* edit_shear_noise_ = nullptr;  // shear channels' noise [1/s rms], 0: estimated
  QLineEdit* edit_f_aa_ = nullptr;      // anti-aliasing cut-off of the shear channels [Hz]
  // "Temperature microstructure" group: chi from the fast thermistors, greyed while chi_method 0.
  QComboBox* chi_method_box_ = nullptr;
  QLineEdit* edit_ntc_ = nullptr;
  QComboBox* ntc_poles_box_ = nullptr;
  QLineEdit* edit_ntc_tau_ = nullptr;
  QLineEdit* edit_ntc_tau_exp_ = nullptr;
  QCheckBox* ntc_tau_fit_box_ = nullptr;
  QComboBox* chi_model_box_ = nullptr;

  QMenu* file_menu_ = nullptr;
  QMenu* data_menu_ = nullptr;
  QAction* menu_reject_ = nullptr;
  QAction* menu_clear_ = nullptr;
  QAction* exit_button_ = nullptr;
  QAction* select_button_ = nullptr;
  QAction* add_button_ = nullptr;
  QAction* delete_button_ = nullptr;
  QAction* clear_button_ = nullptr;
  QAction* calc_button_ = nullptr;

  QThread* worker_ = nullptr;
  std::string run_fault_;       // an exception that escaped the run, shown when it ends
  bool close_pending_ = false;  // the window was closed during a run: close when it ends
  bool previewing_ = false;
};
