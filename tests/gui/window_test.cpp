// The main window's controls: enabling and relabelling, the reset, the copies between controls
// and settings, the file list commands, the sensor preview, activation, and the settings kept
// from one start to the next.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <stdexcept>

#include "app/gui/control_names.h"
#include "app/plot/text_codec.h"
#include "files/data_file.h"
#include "gui_fixture.h"
#include "suites.h"
#include "synth/synthetic_mrd.h"

namespace {

// The actions that follow the file list (enabled exactly when it is not empty).
const char* const list_commands[] = {"CalcButton", "ClearButton", "DeleteButton", "Rejectselectedinputfiles1",
                                     "Clearinputfilelist1"};

// The Data menu is enabled and disabled through its menu action, not through the QMenu widget, so
// that action is what is read.
bool data_menu_enabled(TForm1& window) { return control<QMenu>(&window, "Data1")->menuAction()->isEnabled(); }

// The Data menu and all five list commands must share the one expected state.
void check_list_commands(TForm1& window, bool enabled) {
  QCOMPARE(data_menu_enabled(window), enabled);
  for (const char* name : list_commands) {
    QVERIFY2(control<QAction>(&window, name)->isEnabled() == enabled, name);
  }
}

QStringList preview_lines(TForm1& window) {
  QStringList lines;
  auto* box = control<QListWidget>(&window, control_name::sensor_list);
  // Rows are read in display order, so the comparisons check order as well as content.
  for (int i = 0; i < box->count(); ++i) lines.append(box->item(i)->text());
  return lines;
}

// The preview text for one column, formed here on its own: number in 3 places, ":  ", name.
QString expected_line(int number, const QString& name) { return QString::asprintf("%3d:  ", number) + name; }

void click_entry(TForm1& window, const QString& entry) {
  auto* list = control<QListWidget>(&window, control_name::file_list);
  // Matches the whole path exactly. qFatal stops the test process when the entry is absent,
  // because every later check would be meaningless.
  const QList<QListWidgetItem*> found = list->findItems(entry, Qt::MatchExactly);
  if (found.isEmpty()) qFatal("entry %s not listed", qPrintable(entry));
  // A real mouse click at the centre of the item's rectangle in the viewport. The callers show the
  // window and wait for it to be exposed, so the rectangle is valid.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
}

}  // namespace

class TestWindow : public QObject {
  Q_OBJECT

 private slots:
  // A new window starts with an empty list, so only the commands that fill the list or close the
  // window are enabled. Selecting files enables the rest, and clearing disables them again.
  void start_state_follows_the_file_list() {
    Twindow_fixture fixture;
    TForm1& window = fixture.open_window();
    // The title is checked as a whole string.
    QCOMPARE(window.windowTitle(), QStringLiteral("Quenor 1.05 - Vuvarazu utility"));
    // isVisibleTo judges visibility relative to the window, so the check holds before the window
    // is shown.
    QVERIFY(!control<QProgressBar>(&window, "Progress")->isVisibleTo(&window));
    check_list_commands(window, false);
    // These commands stay enabled whatever the list holds.
    for (const char* name : {"SelectButton", "AddButton", "CloseButton", "Selectinputfiles1", "Addinputfiles1"}) {
      QVERIFY2(control<QAction>(&window, name)->isEnabled(), name);
    }
    for (const char* name : {"CloseButton", "SelectButton", "AddButton", "DeleteButton", "ClearButton", "CalcButton"}) {
      const QAction* button = control<QAction>(&window, name);
      // Each toolbar action's tooltip must be non-empty and equal to its text.
      QVERIFY2(!button->toolTip().isEmpty() && button->toolTip() == button->text(), name);
    }
    QCOMPARE(control<QAction>(&window, "CalcButton")->toolTip(), QStringLiteral("Process the listed files"));

    // Two files are enough to make the list non-empty; their order does not matter.
    fixture.script.open_answer = {fixture.path("b.tob"), fixture.path("a.tob")};
    control<QAction>(&window, "SelectButton")->trigger();
    check_list_commands(window, true);
    control<QAction>(&window, "Clearinputfilelist1")->trigger();
    check_list_commands(window, false);
    QCOMPARE(control<QListWidget>(&window, control_name::file_list)->count(), 0);
  }

  void deployment_mode_relabels_the_range_controls_data() {
    // Rows: the radio button, the expected velocity, range and interval labels, and whether the
    // range edits and labels are hidden, which happens only in towed mode.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("velocity");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<bool>("range_hidden");
    QTest::newRow("vertical sinking") << control_name::sinking_button << "Velocity sensor (optional)"
                                      << "Pressure range Min"
                                      << "Pressure average interval [dbar]" << false;
    QTest::newRow("vertical raising") << control_name::raising_button << "Velocity sensor (optional)"
                                      << "Pressure range Min"
                                      << "Pressure average interval [dbar]" << false;
    QTest::newRow("horizontal towed") << control_name::towed_button << "Velocity sensor"
                                      << "Distance range Min"
                                      << "Distance average interval [m]" << true;
  }

  void deployment_mode_relabels_the_range_controls() {
    QFETCH(QString, button);
    QFETCH(QString, velocity);
    QFETCH(QString, range);
    QFETCH(QString, interval);
    QFETCH(bool, range_hidden);
    Twindow_fixture fixture;
    TForm1& window = fixture.open_window();
    window.updatecontrols();
    // From the towed state first, so every row also shows the way back.
    control<QRadioButton>(&window, control_name::towed_button)->click();
    // For the towed row this second click changes nothing, so that row checks that the towed
    // labels stay as they are.
    control<QRadioButton>(&window, button.toLatin1().constData())->click();
    QCOMPARE(control<QLabel>(&window, "VelLabel")->text(), velocity);
    QCOMPARE(control<QLabel>(&window, "RangeLabel")->text(), range);
    QCOMPARE(control<QLabel>(&window, "IntervalLabel")->text(), interval);
    for (const char* name : {control_name::range_min_edit, control_name::range_max_edit})
      QCOMPARE(control<QLineEdit>(&window, name)->isHidden(), range_hidden);
    for (const char* name : {"RangeLabel", "RangeMaxLabel"})
      QCOMPARE(control<QLabel>(&window, name)->isHidden(), range_hidden);
    QVERIFY(!control<QLineEdit>(&window, control_name::interval_edit)->isHidden());
    // Clicking changes only the controls, never the settings.
    QCOMPARE(fixture.settings.vert_mode, 0);
  }

  // After every setting is moved away from its default and copied into the controls, Reset must
  // put the default texts into the controls and leave the settings and the store alone.
  void reset_puts_default_texts_into_the_controls_only() {
    Twindow_fixture fixture;
    TForm1& window = fixture.open_window();
    std::string msg;
    // Each setting gets a value that differs from the text expected after the reset, so every
    // control shows whether the reset reached it.
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, const char*>>{
             {"sname_press", "p"}, {"sname_shear", "s1,s2"}, {"sname_temp", "t"},    {"sname_cond", ""},
             {"sname_acc", "a"},   {"sname_vel", "v"},       {"sname_pass", "fluo"}, {"shear_sensi", "0.004,0.005"},
             {"sname_alig", "t"},  {"press_alig", "0.2"},    {"density", "1030"},    {"sfrequency", "512"},
             {"press_min", "1"},   {"press_max", "50"},      {"press_step", "1"},    {"wave_min", "4"},
             {"wave_max", "40"},   {"minspeed", "0.5"},      {"vert_mode", "2"},     {"out_type", "3"},
             {"out_shear", "1"},   {"out_pinfo", "0"},       {"eps_method", "1"},    {"fft_len", "512"},
             {"diss_len", "3072"}, {"goodman", "0"},         {"shear_despike", "0"},
             {"probe_k0", "48"},   {"f_aa", "98"},           {"isr_unbiased", "0"},
             {"shear_noise", "0.02"}}) {
      // set_setting parses the text by name; a false return comes with a message in msg, which the
      // failure prints.
      QVERIFY2(set_setting(fixture.settings, name, value, msg), msg.c_str());
    }
    window.updatecontrols();
    // A snapshot of every setting as text, compared after the reset to prove the settings were
    // untouched.
    const QStringList before = all_settings(fixture.settings);

    control<QPushButton>(&window, "ResetButton")->click();

    // The expected text per edit after the reset; an empty string means the reset clears that
    // edit.
    const std::pair<const char*, const char*> texts[] = {
        {control_name::press_edit, "press"},    {control_name::shear_edit, "she1"},
        {control_name::temp_edit, "temp"},      {control_name::cond_edit, "cond"},
        {control_name::acc_edit, "acc"},        {control_name::vel_edit, ""},
        {control_name::pass_edit, ""},          {control_name::sensitivity_edit, "0.003"},
        {control_name::align_edit, ""},         {control_name::align_dist_edit, ""},
        {control_name::density_edit, "1025.0"}, {control_name::frequency_edit, "1024"},
        {control_name::range_min_edit, "5.0"},  {control_name::range_max_edit, "300.0"},
        {control_name::interval_edit, "0.5"},   {control_name::wave_min_edit, "2"},
        {control_name::wave_max_edit, "30"},    {control_name::minspeed_edit, "0.3"},
        {control_name::fft_len_edit, "1024"},   {control_name::diss_len_edit, "4096"},
        {control_name::probe_k0_edit, "50"},    {control_name::f_aa_edit, "0"},
        {control_name::shear_noise_edit, "0"}};
    for (const auto& [name, text] : texts)
      QCOMPARE(control<QLineEdit>(&window, name)->text(), QString::fromLatin1(text));
    // The buttons return to sinking, TOB output and the quick estimate, with the vibration and
    // unbiased boxes on and the shear-files box off.
    QVERIFY(control<QRadioButton>(&window, control_name::sinking_button)->isChecked());
    QVERIFY(control<QRadioButton>(&window, control_name::tob_button)->isChecked());
    QVERIFY(control<QRadioButton>(&window, control_name::quick_button)->isChecked());
    QVERIFY(control<QCheckBox>(&window, control_name::vibration_box)->isChecked());
    QVERIFY(control<QCheckBox>(&window, control_name::unbiased_box)->isChecked());
    QVERIFY(!control<QCheckBox>(&window, control_name::shear_files_box)->isChecked());
    QVERIFY(!control<QCheckBox>(&window, control_name::info_lines_box)->isChecked());  // left as it was
    // The visible range edit shows that the controls were laid out again for sinking after the
    // reset.
    QVERIFY(!control<QLineEdit>(&window, control_name::range_min_edit)->isHidden());   // setcontrols ran
    QCOMPARE(all_settings(fixture.settings), before);
    // No store file was written: the reset does not save.
    QVERIFY(!QFile::exists(fixture.path("user.reg")));
  }

  void savecontrols_takes_over_what_the_rules_accept_data() {
    // Rows: the edit typed into, the text typed, the setting's name, and the setting's expected
    // text after savecontrols. A row that expects the prior value shows the typed text was
    // refused.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected");
    // Before each row: density 1030, press_step 0.75, wave_min 5, wave_max 40.
    QTest::newRow("decimal comma keeps the interval") << control_name::interval_edit << "1,5"
                                                      << "press_step"
                                                      << "0.75";
    // A dot-decimal interval replaces 0.75, whereas the comma in the row before kept it.
    QTest::newRow("interval") << control_name::interval_edit << "0.25"
                              << "press_step"
                              << "0.25";
    // Empty and unreadable cut-off Min texts both fall back to 2 instead of keeping the prior 5.
    QTest::newRow("empty cut-off Min means 2") << control_name::wave_min_edit << ""
                                               << "wave_min"
                                               << "2";
    QTest::newRow("unreadable cut-off Min means 2") << control_name::wave_min_edit << "abc"
                                                    << "wave_min"
                                                    << "2";
    // An empty cut-off Max falls back to 30 instead of keeping the prior 40.
    QTest::newRow("empty cut-off Max means 30") << control_name::wave_max_edit << ""
                                                << "wave_max"
                                                << "30";
    QTest::newRow("cut-off Max") << control_name::wave_max_edit << "45"
                                 << "wave_max"
                                 << "45";
    QTest::newRow("decimal comma keeps the density") << control_name::density_edit << "1025,5"
                                                     << "density"
                                                     << "1030";
    // Leading blanks are accepted as part of the number. A trailing blank, in the next row, makes
    // the text unreadable and keeps 1030.
    QTest::newRow("leading blanks are part of a number") << control_name::density_edit << "  1025.5"
                                                         << "density"
                                                         << "1025.5";
    QTest::newRow("trailing blank is not trimmed") << control_name::density_edit << "1025.5 "
                                                   << "density"
                                                   << "1030";
    QTest::newRow("sampling frequency") << control_name::frequency_edit << "2048"
                                        << "sfrequency"
                                        << "2048";
    // Exponent notation is read: 1e-1 is stored and shown back as 0.1.
    QTest::newRow("exponent") << control_name::minspeed_edit << "1e-1"
                              << "minspeed"
                              << "0.1";
    QTest::newRow("negative range") << control_name::range_min_edit << "-1"
                                    << "press_min"
                                    << "-1";
    QTest::newRow("range Max") << control_name::range_max_edit << "120.5"
                               << "press_max"
                               << "120.5";
    // Sensor names are trimmed at both ends, tabs included.
    QTest::newRow("name trimmed") << control_name::press_edit << "  press2\t"
                                  << "sname_press"
                                  << "press2";
    QTest::newRow("list keeps inner blanks") << control_name::shear_edit << " she1, she2 "
                                             << "sname_shear"
                                             << "she1, she2";
    // A name made only of blanks trims down to an empty name.
    QTest::newRow("blank name becomes empty") << control_name::vel_edit << "   "
                                              << "sname_vel"
                                              << "";
    QTest::newRow("distances") << control_name::align_dist_edit << "0.5,-2"
                               << "press_alig"
                               << "0.5,-2";
    // Both the a-umlaut and the euro sign exist in Windows-1252, so this text survives the
    // conversion into the settings.
    QTest::newRow("Windows-1252 letters") << control_name::cond_edit << "Leitf\u00E4higkeit\u20AC"
                                          << "sname_cond"
                                          << "Leitf\u00E4higkeit\u20AC";
    QTest::newRow("pass-through") << control_name::pass_edit << "fluo bat"
                                  << "sname_pass"
                                  << "fluo bat";
    QTest::newRow("sensitivities") << control_name::sensitivity_edit << "0.003 0.004"
                                   << "shear_sensi"
                                   << "0.003 0.004";
    QTest::newRow("temperature") << control_name::temp_edit << "t2"
                                 << "sname_temp"
                                 << "t2";
    QTest::newRow("acceleration") << control_name::acc_edit << "a2"
                                  << "sname_acc"
                                  << "a2";
    QTest::newRow("aligned sensors") << control_name::align_edit << "temp,cond"
                                     << "sname_alig"
                                     << "temp,cond";
    // Blanks around the segment length are trimmed, unlike the trailing blank that made the
    // density unreadable.
    QTest::newRow("segment length") << control_name::fft_len_edit << " 512 "
                                    << "fft_len"
                                    << "512";
    QTest::newRow("window length") << control_name::diss_len_edit << "4096"
                                   << "diss_len"
                                   << "4096";
    QTest::newRow("probe response") << control_name::probe_k0_edit << "48.5"
                                    << "probe_k0"
                                    << "48.5";
    // A comma list with one response per probe is kept, trimmed only at its ends.
    QTest::newRow("probe responses per probe") << control_name::probe_k0_edit << " 45,56 "
                                               << "probe_k0"
                                               << "45,56";
    QTest::newRow("shear noise") << control_name::shear_noise_edit << "0.01"
                                 << "shear_noise"
                                 << "0.01";
    QTest::newRow("anti-aliasing cut-off") << control_name::f_aa_edit << "98"
                                           << "f_aa"
                                           << "98";
    // The unit suffix makes the text unreadable; the row expects the setting's previous text, 0,
    // to remain.
    QTest::newRow("unreadable cut-off keeps the setting") << control_name::f_aa_edit << "98 Hz"
                                                          << "f_aa"
                                                          << "0";
    // The NetCDF metadata group: texts as typed (trimmed), Windows-1252 like every setting.
    QTest::newRow("institution") << control_name::institution_edit << " Institut f\u00FCr Meereskunde "
                                 << "institution"
                                 << "Institut f\u00FCr Meereskunde";
    QTest::newRow("creator e-mail") << control_name::creator_email_edit << "a.other@example.org"
                                    << "creator_email"
                                    << "a.other@example.org";
    QTest::newRow("keywords") << control_name::keywords_edit << "turbulence, dissipation"
                              << "keywords"
                              << "turbulence, dissipation";
    QTest::newRow("license") << control_name::license_edit << "CC-BY-4.0"
                             << "license"
                             << "CC-BY-4.0";
    QTest::newRow("project") << control_name::project_edit << "P400"
                             << "project"
                             << "P400";
    QTest::newRow("creator name") << control_name::creator_name_edit << "A. Other"
                                  << "creator_name"
                                  << "A. Other";
    // The ATOMIX description's fields.
    QTest::newRow("atomix title") << control_name::title_edit << "Baltic 2009, profile 3"
                                  << "title"
                                  << "Baltic 2009, profile 3";
    QTest::newRow("atomix instrument") << control_name::source_edit << "free-fall profiler"
                                       << "source"
                                       << "free-fall profiler";
    QTest::newRow("atomix vessel") << control_name::vessel_edit << "Alkor"
                                   << "vessel"
                                   << "Alkor";
    QTest::newRow("atomix acknowledgement") << control_name::acknowledgement_edit << "The crew"
                                            << "acknowledgement"
                                            << "The crew";
    // Validation then rejects the length, naming the setting.
    QTest::newRow("unreadable window length") << control_name::diss_len_edit << "2k"
                                              << "diss_len"
                                              << "0";
  }

  // Each row starts from the same four known values, changes one edit, saves and compares the
  // named setting in its text form.
  void savecontrols_takes_over_what_the_rules_accept() {
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    Twindow_fixture fixture;
    TForm1& window = fixture.open_window();
    // These are the four values named in the data function's note. They are set before
    // updatecontrols so the controls start from them.
    fixture.settings.density = 1030.0;
    fixture.settings.press_step = 0.75;
    fixture.settings.wave_min = 5.0;
    fixture.settings.wave_max = 40.0;
    window.updatecontrols();
    // Only one edit changes per row; every other control keeps the text updatecontrols gave it, so
    // its setting is written back unchanged.
    control<QLineEdit>(&window, edit.toLatin1().constData())->setText(typed);
    window.savecontrols();
    // setting_text renders the setting back as text, so numbers compare in printed form such as
    // "0.1".
    QCOMPARE(setting_text(fixture.settings, setting.toLatin1().constData()), expected);
    // Windows-1252 bytes reach the settings, not UTF-8.
    if (setting == QLatin1String("sname_cond"))
      QCOMPARE(fixture.settings.sname_cond, std::string("Leitf\xE4higkeit\x80"));
  }

  void savecontrols_reads_the_buttons_data() {
    // Rows: deployment button, output button, the two box states, and the vert_mode (0 to 2) and
    // out_type (1 to 4) these must store.
    QTest::addColumn<QString>("mode_button");
    QTest::addColumn<QString>("out_button");
    QTest::addColumn<bool>("shear_files");
    QTest::addColumn<bool>("information");
    QTest::addColumn<int>("vert_mode");
    QTest::addColumn<int>("out_type");
    QTest::newRow("sinking, TOB") << control_name::sinking_button << control_name::tob_button << false << true << 0
                                  << 1;
    QTest::newRow("raising, ASCII") << control_name::raising_button << control_name::ascii_button << true << false << 1
                                    << 2;
    QTest::newRow("towed, MAT") << control_name::towed_button << control_name::mat_button << true << true << 2 << 3;
    QTest::newRow("sinking, NetCDF") << control_name::sinking_button << control_name::netcdf_button << false << false
                                     << 0 << 4;
  }

  // Sets every button and box of a row, then checks which controls become enabled and what two
  // savecontrols calls store.
  void savecontrols_reads_the_buttons() {
    QFETCH(QString, mode_button);
    QFETCH(QString, out_button);
    QFETCH(bool, shear_files);
    QFETCH(bool, information);
    QFETCH(int, vert_mode);
    QFETCH(int, out_type);
    Twindow_fixture fixture;
    TForm1& window = fixture.open_window();
    window.updatecontrols();
    control<QRadioButton>(&window, mode_button.toLatin1().constData())->click();
    control<QRadioButton>(&window, out_button.toLatin1().constData())->click();
    control<QCheckBox>(&window, control_name::shear_files_box)->setChecked(shear_files);
    control<QCheckBox>(&window, control_name::info_lines_box)->setChecked(information);
    // The estimate follows the output button's row: corrected with MAT, quick otherwise.
    control<QRadioButton>(&window, out_type == 3 ? control_name::corrected_button : control_name::quick_button)
        ->click();
    // The lengths and the removal can be edited only for the corrected estimate.
    QCOMPARE(control<QLineEdit>(&window, control_name::fft_len_edit)->isEnabled(), out_type == 3);
    QCOMPARE(control<QCheckBox>(&window, control_name::vibration_box)->isEnabled(), out_type == 3);
    // The vibration removal is off where the information box is on.
    control<QCheckBox>(&window, control_name::vibration_box)->setChecked(!information);
    // So can the collision despike; it is on where the shear files are kept.
    QCOMPARE(control<QCheckBox>(&window, control_name::despike_box)->isEnabled(), out_type == 3);
    // The despike box follows shear_files, and is stored as shear_despike 1 or 0.
    control<QCheckBox>(&window, control_name::despike_box)->setChecked(shear_files);
    // The ATOMIX box too; checked in every row, it is stored only with the corrected estimate.
    QCOMPARE(control<QCheckBox>(&window, control_name::atomix_box)->isEnabled(), out_type == 3);
    control<QCheckBox>(&window, control_name::atomix_box)->setChecked(true);
    window.savecontrols();
    // The box is checked in every row, yet out_atomix is 1 only in the MAT row, where the
    // corrected estimate is chosen.
    QCOMPARE(fixture.settings.out_atomix, out_type == 3 ? 1 : 0);
    // Every profile of a recording where the information is stored; the shortest profile can be
    // edited only then.
    control<QCheckBox>(&window, control_name::profiles_box)->setChecked(information);
    // The shortest-profile edit follows the profiles box at once, before any save.
    QCOMPARE(control<QLineEdit>(&window, control_name::profile_min_edit)->isEnabled(), information);
    // Typed even where the edit is disabled; profile_min is still stored as 25.5 in every row.
    control<QLineEdit>(&window, control_name::profile_min_edit)->setText(QStringLiteral("25.5"));
    // The second save repeats the first save's values, so everything below is checked after it.
    window.savecontrols();
    QCOMPARE(fixture.settings.profiles, information ? 1 : 0);
    QCOMPARE(fixture.settings.profile_min, 25.5);
    // eps_method is 1 for the corrected estimate and 0 for the quick one.
    QCOMPARE(fixture.settings.eps_method, out_type == 3 ? 1 : 0);
    QCOMPARE(fixture.settings.goodman, information ? 0 : 1);
    QCOMPARE(fixture.settings.shear_despike, shear_files ? 1 : 0);
    QCOMPARE(fixture.settings.vert_mode, vert_mode);
    QCOMPARE(fixture.settings.out_type, out_type);
    QCOMPARE(fixture.settings.out_shear, shear_files);
    QCOMPARE(fixture.settings.out_pinfo, information);
  }

  void updatecontrols_shows_numbers_in_fixed_form_data() {
    QTest::addColumn<QString>("setting");
    // Rows: the setting's name, its value, the edit that shows it, and the exact text expected
    // there.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("shown");
    QTest::newRow("density 1 decimal") << "density" << 1024.0 << control_name::density_edit << "1024.0";
    // Rounding: 1025.26 to one decimal shows 1025.3; 2.6 with no decimals shows 3 and no point;
    // 0.333 with two decimals shows 0.33.
    QTest::newRow("density rounded") << "density" << 1025.26 << control_name::density_edit << "1025.3";
    QTest::newRow("sampling frequency") << "sfrequency" << 1024.0 << control_name::frequency_edit << "1024.0";
    QTest::newRow("interval 2 decimals") << "press_step" << 0.5 << control_name::interval_edit << "0.50";
    QTest::newRow("minimum speed") << "minspeed" << 0.333 << control_name::minspeed_edit << "0.33";
    QTest::newRow("cut-off 0 decimals") << "wave_max" << 30.0 << control_name::wave_max_edit << "30";
    QTest::newRow("cut-off rounded, no point") << "wave_min" << 2.6 << control_name::wave_min_edit << "3";
    QTest::newRow("negative range") << "press_min" << -1.0 << control_name::range_min_edit << "-1.0";
    // 1000000.0 must appear without group separators.
    QTest::newRow("no grouping") << "press_max" << 1000000.0 << control_name::range_max_edit << "1000000.0";
    QTest::newRow("shortest profile") << "profile_min" << 12.34 << control_name::profile_min_edit << "12.3";
  }

  // The value goes into the settings by name, updatecontrols copies it out, and the edit's text
  // must match the fixed form exactly.
  void updatecontrols_shows_numbers_in_fixed_form() {
    QFETCH(QString, setting);
    QFETCH(double, value);
    QFETCH(QString, edit);
    QFETCH(QString, shown);
    Twindow_fixture fixture;
    TForm1& window = fixture.open_window();
    std::string msg;
    QVERIFY(
        set_setting(fixture.settings, setting.toStdString(), QByteArray::number(value, 'g', 17).toStdString(), msg));
    window.updatecontrols();
    QCOMPARE(control<QLineEdit>(&window, edit.toLatin1().constData())->text(), shown);
  }

  void updatecontrols_sets_texts_buttons_and_states() {
    Twindow_fixture fixture;
    TForm1& window = fixture.open_window();
    // 0x80 is the euro sign in Windows-1252, and the edit must show the converted character.
    fixture.settings.sname_temp = "t\x80";
    fixture.settings.vert_mode = 2;
    fixture.settings.out_type = 3;
    fixture.settings.out_shear = true;
    fixture.settings.out_pinfo = false;
    // goodman 0 and isr_unbiased 0 leave the vibration and unbiased boxes unchecked.
    fixture.settings.goodman = 0;
    fixture.settings.isr_unbiased = 0;
    window.updatecontrols();
    QCOMPARE(control<QLineEdit>(&window, control_name::temp_edit)->text(), QStringLiteral("t\u20AC"));
    QVERIFY(!control<QCheckBox>(&window, control_name::vibration_box)->isChecked());
    QVERIFY(!control<QCheckBox>(&window, control_name::unbiased_box)->isChecked());
    QVERIFY(control<QRadioButton>(&window, control_name::towed_button)->isChecked());
    QVERIFY(control<QRadioButton>(&window, control_name::mat_button)->isChecked());
    QVERIFY(control<QCheckBox>(&window, control_name::shear_files_box)->isChecked());
    QVERIFY(!control<QCheckBox>(&window, control_name::info_lines_box)->isChecked());
    // vert_mode 2 is towed, which hides the range edits and drops "(optional)" from the velocity
    // label.
    QVERIFY(control<QLineEdit>(&window, control_name::range_min_edit)->isHidden());
    QCOMPARE(control<QLabel>(&window, "VelLabel")->text(), QStringLiteral("Velocity sensor"));
  }

  // Select replaces the list and Add extends it. Both keep case-insensitive order, record the
  // directory and filter, and return to page 0; cancels change nothing; Delete and Clear remove
  // entries.
  void list_commands_keep_a_case_insensitive_sorted_list() {
    Twindow_fixture fixture;
    TForm1& window = fixture.open_window();
    auto* pages = control<QTabWidget>(&window, control_name::pages);
    auto* list = control<QListWidget>(&window, control_name::file_list);
    // Page 1 is shown first, so the check below proves that a select switches back to page 0.
    pages->setCurrentIndex(1);

    // Mixed case in the answer: the sorted result puts c.MRD before D.tob, which only a
    // case-insensitive order does.
    fixture.script.open_answer = {"/d/b.tob", "/d/A.tob", "/d/D.tob", "/d/c.MRD", "/d/a.tob"};
    fixture.script.open_filter = 2;
    window.select_files();
    QCOMPARE(window.file_list(), QStringList({"/d/A.tob", "/d/a.tob", "/d/b.tob", "/d/c.MRD", "/d/D.tob"}));
    // select_files stores the files' directory with a trailing slash, and the chosen filter number
    // as inp_type.
    QCOMPARE(fixture.settings.work_path, std::string("/d/"));
    QCOMPARE(fixture.settings.inp_type, 2);
    QCOMPARE(pages->currentIndex(), 0);
    const Tfile_dialog& select = fixture.script.open_requests.back();
    QCOMPARE(select.title, QStringLiteral("Select input files"));
    // The select dialog opens with no directory, no file name and the first filter.
    QCOMPARE(select.directory, QString());
    QCOMPARE(select.file_name, QString());
    QCOMPARE(select.filter_index, 1);
    QCOMPARE(select.filters, QStringList({"*.mrd files (*.mrd)", "*.tob files (*.tob)", "all files (*)"}));

    pages->setCurrentIndex(1);
    // A second copy of /d/b.tob is kept: the list is sorted but not de-duplicated.
    fixture.script.open_answer = {"/e/B.tob", "/d/b.tob"};
    fixture.script.open_filter = 3;
    window.add_files();
    QCOMPARE(window.file_list(),
             QStringList({"/d/A.tob", "/d/a.tob", "/d/b.tob", "/d/b.tob", "/d/c.MRD", "/d/D.tob", "/e/B.tob"}));
    // After add_files the work path is "/e", without the trailing slash select_files gave,
    // although the answers came from two directories.
    QCOMPARE(fixture.settings.work_path, std::string("/e"));
    QCOMPARE(fixture.settings.inp_type, 3);
    QCOMPARE(pages->currentIndex(), 0);
    const Tfile_dialog& add = fixture.script.open_requests.back();
    QCOMPARE(add.title, QStringLiteral("Select Tarno data files"));
    // The Add dialog starts in the previous work path, and its filter_index 2 equals the inp_type
    // the select stored.
    QCOMPARE(add.directory, QStringLiteral("/d/"));
    QCOMPARE(add.filter_index, 2);

    // A file at the root makes the work path "/", and it sorts after every /d/ and /e/ entry.
    fixture.script.open_answer = {"/x.tob"};
    window.add_files();
    QCOMPARE(fixture.settings.work_path, std::string("/"));
    QCOMPARE(window.file_list().first(), QStringLiteral("/d/A.tob"));
    QCOMPARE(window.file_list().last(), QStringLiteral("/x.tob"));

    // Cancelled dialogs change nothing.
    fixture.script.open_confirm = false;
    const QStringList listed = window.file_list();
    // A cancelled select, which would replace the list, and a cancelled add both leave the list
    // and settings as they were.
    window.select_files();
    window.add_files();
    QCOMPARE(window.file_list(), listed);
    QCOMPARE(fixture.settings.work_path, std::string("/"));
    QCOMPARE(fixture.settings.inp_type, 3);

    // Delete removes every selected entry, duplicates one by one.
    list->item(1)->setSelected(true);
    // In the eight-entry list, rows 1, 3 and 7 are /d/a.tob, the second /d/b.tob and /x.tob.
    // Deleting them leaves five entries, with one copy of /d/b.tob.
    list->item(3)->setSelected(true);
    list->item(7)->setSelected(true);
    control<QAction>(&window, "DeleteButton")->trigger();
    QCOMPARE(window.file_list(), QStringList({"/d/A.tob", "/d/b.tob", "/d/c.MRD", "/d/D.tob", "/e/B.tob"}));
    // The list is still not empty, so the commands stay enabled.
    check_list_commands(window, true);

    control<QAction>(&window, "ClearButton")->trigger();
    QVERIFY(window.file_list().isEmpty());
    check_list_commands(window, false);
  }

  // Clicking a listed .tob file fills the sensor list with one numbered line per column, and
  // converts Windows-1252 names.
  void preview_lists_the_columns_of_a_tob_file() {
    Twindow_fixture fixture;
    const std::vector<std::string> names = {"press", "temp\x80", "cond", "she1", "she2", "acc",
                                            "fluo",  "incx",     "incy", "bat",  "vel",  "Time"};
    // tob_content builds a file whose columns carry these names in this order.
    write_file(fixture.path("cast.tob"), tob_content(names));
    TForm1& window = fixture.open_window();
    // Shown and exposed, so click_entry can hit a real item rectangle.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    fixture.script.open_answer = {fixture.path("cast.tob")};
    window.select_files();
    click_entry(window, fixture.path("cast.tob"));

    QStringList expected;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Lines are numbered from 1, and only index 1 needs the converted name.
      expected.append(
          expected_line(static_cast<int>(i) + 1, QString::fromUtf8(i == 1 ? "temp\u20AC" : names[i].c_str())));
    }
    QCOMPARE(preview_lines(window), expected);
    // Pins one line by hand, so the padding is checked too: 12 takes three places as " 12".
    QCOMPARE(preview_lines(window)[11], QStringLiteral(" 12:  Time"));

    // Clearing the list keeps the preview.
    window.clear_list();
    // clear_list empties the file list but leaves the preview showing the last file's columns.
    QCOMPARE(preview_lines(window), expected);
  }

  void preview_lists_the_sensors_of_an_mrd_file() {
    Twindow_fixture fixture;
    Tsynthparams params;
    params.minutes = 0.1;
    params.seed = 7;
    std::string msg;
    const QString file = fixture.path("cast.MRD");
    write_synthetic_cast(params, to_path(file), msg);
    QVERIFY2(msg.empty(), msg.c_str());
    // make_synthetic_cast with the same params yields the names the written file holds, so the
    // expected list needs no reader.
    const std::vector<std::string> names = make_synthetic_cast(params).data.names;
    // At least five sensors, so the comparison cannot pass on an empty preview.
    QVERIFY(names.size() >= 5);

    TForm1& window = fixture.open_window();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    fixture.script.open_answer = {file};
    window.select_files();
    click_entry(window, file);
    QStringList expected;
    for (std::size_t i = 0; i < names.size(); ++i)
      expected.append(expected_line(static_cast<int>(i) + 1, from_cp1252(names[i])));
    QCOMPARE(preview_lines(window), expected);
  }

  // The window must withstand a reader that throws, and a listed file that has vanished, without
  // losing its preview or closing.
  void preview_survives_a_reader_that_throws() {
    Twindow_fixture fixture;
    Tsynthparams params;
    params.minutes = 0.1;
    const QString good = fixture.path("good.mrd");
    const QString bad = fixture.path("probe.mrd");
    std::string msg;
    write_synthetic_cast(params, to_path(good), msg);
    QVERIFY2(msg.empty(), msg.c_str());
    // A sensor line naming a probe the header never declared makes the reader throw.
    std::string content = synthetic_mrd_content(make_synthetic_cast(params), params);
    // Finds a sensor line; the character at offset 2 is the one right after "s,".
    const std::size_t line = content.find("s,1,bat,");
    QVERIFY(line != std::string::npos);
    // Replaces the probe number 1 with 7, so the line names a probe the header never declared.
    content[line + 2] = '7';
    write_file(bad, content);
    Topddata data;
    init_opddata(data);
    // Confirms outside the window that the reader throws std::runtime_error, so the window below
    // really meets an exception.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, read_data_file(to_path(bad), data, msg));
    // Releases data's buffers even though the read threw.
    free_opddata(data);

    TForm1& window = fixture.open_window();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // gone.tob is never written, so it is listed but absent on disk.
    fixture.script.open_answer = {good, bad, fixture.path("gone.tob")};
    window.select_files();
    click_entry(window, good);
    const QStringList good_lines = preview_lines(window);
    QVERIFY(!good_lines.isEmpty());
    // The header fails before any column exists: the preview shows the (no) columns read.
    click_entry(window, bad);
    QVERIFY(preview_lines(window).isEmpty());
    // The window is still visible after the exception.
    QVERIFY(window.isVisible());
    // A listed file that no longer exists leaves the preview alone.
    click_entry(window, good);
    click_entry(window, fixture.path("gone.tob"));
    // Clicking the absent file leaves good.mrd's lines in place.
    QCOMPARE(preview_lines(window), good_lines);
  }

  // A NetCDF file lists its variables as columns, like the MRD file it was converted from; a
  // damaged one lists nothing and says why, under the list.
  void preview_lists_netcdf_columns_or_says_why_not() {
    Twindow_fixture fixture;
    Tsynthparams params;
    params.minutes = 0.1;
    std::string msg;
    const QString mrd = fixture.path("cast.mrd");
    write_synthetic_cast(params, to_path(mrd), msg);
    QVERIFY2(msg.empty(), msg.c_str());
    // A shell command that runs the command-line program at QUENOR_CLI to convert the MRD file
    // into NetCDF under "conv". Output is discarded and both paths are single-quoted for the
    // shell.
    const std::string convert = std::string(QUENOR_CLI) + " convert --to nc -o '" + to_path(fixture.path("conv")) +
                                "' '" + to_path(mrd) + "' >/dev/null 2>&1";
    // std::system returns the shell's status, and 0 means the conversion succeeded.
    QCOMPARE(std::system(convert.c_str()), 0);
    const QString nc = fixture.path("conv/cast.nc");
    QVERIFY(QFile::exists(nc));
    const QString damaged = fixture.path("damaged.nc");
    // A short fixed prefix followed by 100 zero bytes: a .nc file the reader is expected to fail
    // on.
    write_file(damaged, std::string("\x89HDF\r\n\x1a\n") + std::string(100, '\0'));

    TForm1& window = fixture.open_window();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    fixture.script.open_answer = {mrd, nc, damaged};
    window.select_files();
    auto* note = control<QLabel>(&window, control_name::sensor_note);
    click_entry(window, mrd);
    const QStringList mrd_lines = preview_lines(window);
    QVERIFY(mrd_lines.size() >= 5);
    // The note under the list stays hidden while a file lists its columns.
    QVERIFY(note->isHidden());
    click_entry(window, nc);
    const QStringList nc_lines = preview_lines(window);
    QVERIFY(nc_lines.size() >= 5);
    // The first three lines of the MRD preview, number and name, must also appear in the NetCDF
    // preview.
    for (const QString& line : mrd_lines.mid(0, 3)) QVERIFY2(nc_lines.contains(line), qPrintable(line));
    QVERIFY(note->isHidden());
    click_entry(window, damaged);
    QVERIFY(preview_lines(window).isEmpty());
    QVERIFY(!note->isHidden());
    QVERIFY2(note->text().startsWith(QStringLiteral("Nothing to list: ")), qPrintable(note->text()));
    // The note must hold a reason after the prefix, not the prefix alone.
    QVERIFY(note->text().size() > QStringLiteral("Nothing to list: ").size());
  }

  // Each activation fills the controls from the settings and shows page 0, discarding edits that
  // were not saved.
  void activation_fills_the_controls_and_shows_the_file_list() {
    Twindow_fixture fixture;
    TForm1& window = fixture.open_window();
    window.show();
    window.activateWindow();
    // Once the window is active, its controls hold the settings' first-start values checked next.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(control<QLineEdit>(&window, control_name::density_edit)->text(), QStringLiteral("1024.0"));
    QCOMPARE(control<QLineEdit>(&window, control_name::press_edit)->text(), QStringLiteral("press"));

    // An edit not copied by a run or a close is replaced by the setting at the next activation.
    control<QLineEdit>(&window, control_name::density_edit)->setText(QStringLiteral("999"));
    // The page is switched too, so the test shows that activation also brings back page 0.
    control<QTabWidget>(&window, control_name::pages)->setCurrentIndex(1);
    // A second top-level window takes activation away, so the main window can be activated again.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(control<QLineEdit>(&window, control_name::density_edit)->text(), QStringLiteral("1024.0"));
    QCOMPARE(control<QTabWidget>(&window, control_name::pages)->currentIndex(), 0);
    // The typed 999 never reached the settings.
    QCOMPARE(fixture.settings.density, 1024.0);
  }

  // Closing writes the edited controls and the window's geometry to the store, and a new window on
  // the same store loads them at construction.
  void close_stores_the_settings_and_the_next_start_loads_them() {
    Twindow_fixture fixture;
    {
      TForm1& window = fixture.open_window();
      QCOMPARE(fixture.settings.density, 1024.0);  // first start: defaults
      QCOMPARE(fixture.settings.width, 590);
      window.show();
      window.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&window));
      // Position and size are stored at close and restored at the next start.
      window.move(120, 130);
      window.resize(640, 700);
      control<QLineEdit>(&window, control_name::press_edit)->setText(QStringLiteral("p2"));
      control<QLineEdit>(&window, control_name::density_edit)->setText(QStringLiteral("1030.5"));
      // The comma text will be refused at close, so press_step keeps its default.
      control<QLineEdit>(&window, control_name::interval_edit)->setText(QStringLiteral("1,5"));
      control<QRadioButton>(&window, control_name::raising_button)->click();
      control<QRadioButton>(&window, control_name::mat_button)->click();
      control<QCheckBox>(&window, control_name::shear_files_box)->setChecked(true);
      // close returns true, reports no errors and writes the store file.
      QVERIFY(window.close());
      QVERIFY(fixture.script.errors.isEmpty());
      QVERIFY(QFile::exists(fixture.path("user.reg")));
    }
    // Destroys the first window, so the next one is built from the store alone.
    fixture.window.reset();

    Tsettings next;
    // A fresh Tsettings and a new window on the same store path; the constructor alone loads the
    // store.
    TForm1 window(next, scripted_dialogs(fixture.script), fixture.store_path());
    QCOMPARE(next.sname_press, std::string("p2"));
    QCOMPARE(next.density, 1030.5);
    QCOMPARE(next.press_step, 0.5);  // the decimal comma was not taken over
    QCOMPARE(next.vert_mode, 1);
    QCOMPARE(next.out_type, 3);
    QVERIFY(next.out_shear);
    QCOMPARE(QPoint(next.left, next.top), QPoint(120, 130));
    QCOMPARE(QSize(next.width, next.height), QSize(640, 700));
    // The loaded geometry is applied to the window itself, not only to the settings.
    QCOMPARE(window.pos(), QPoint(120, 130));
    QCOMPARE(window.size(), QSize(640, 700));
    // The controls are filled only by this updatecontrols call, after construction.
    window.updatecontrols();
    QCOMPARE(control<QLineEdit>(&window, control_name::density_edit)->text(), QStringLiteral("1030.5"));
    QVERIFY(control<QRadioButton>(&window, control_name::mat_button)->isChecked());
  }

  // A store path that cannot be written makes the close report one error while the close still
  // succeeds; an unreadable store reports one error at construction and keeps the defaults.
  void a_store_that_cannot_be_written_or_read_is_reported() {
    Twindow_fixture fixture;
    // A regular file named "plain", so "plain/user.reg" has no directory it could be written into.
    write_file(fixture.path("plain"), "not a directory");
    {
      TForm1 window(fixture.settings, scripted_dialogs(fixture.script), to_path(fixture.path("plain/user.reg")));
      window.show();
      // The close still succeeds when the store cannot be written; the failure shows as one error
      // box.
      QVERIFY(window.close());
      QCOMPARE(fixture.script.errors.size(), 1);
      QVERIFY(!fixture.script.errors.front().isEmpty());
    }
    fixture.script.errors.clear();
    // An unreadable store: a line of free text and a section header without its closing bracket.
    write_file(fixture.path("user.reg"), "this is no store\r\n[unclosed\r\n");
    Tsettings settings;
    TForm1 window(settings, scripted_dialogs(fixture.script), fixture.store_path());
    // QTRY_COMPARE polls, because the report may come after the constructor returns.
    QTRY_COMPARE(fixture.script.errors.size(), 1);
    // With the store unreadable, the default density stays in place.
    QCOMPARE(settings.density, 1024.0);
  }
};

int run_window_tests(int argc, char** argv) {
  TestWindow tests;
  // Returns qExec's status, which is nonzero when any test function failed.
  return QTest::qExec(&tests, argc, argv);
}

#include "window_test.moc"
