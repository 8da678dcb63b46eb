// The batch run started from the window: output-directory dialog, result files, the error box
// of a failed file, the progress bar, rejected settings, a cancelled dialog and a close
// request during the run.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <netcdf.h>

#include "app/gui/control_names.h"
#include "app/plot/text_codec.h"
#include "files/cruise_file.h"
#include "files/data_file.h"
#include "gui_fixture.h"
#include "suites.h"
#include "synth/synthetic_mrd.h"

namespace {

// Five minutes in milliseconds. run_and_wait gives up after this long, so a run that never ends
// fails the test instead of blocking it.
constexpr int run_timeout_ms = 300000;

// Two short synthetic casts and, between them in list order, a file that does not exist.
QStringList make_inputs(Twindow_fixture& fixture) {
  // mkpath creates "in" and any missing parents under the fixture directory before the casts are
  // written into it.
  QDir().mkpath(fixture.path("in"));
  QStringList files;
  for (const char* name : {"in/a_cast.mrd", "in/c_cast.mrd"}) {
    Tsynthparams params;
    params.minutes = 0.5;
    // The seed follows the number of casts already written: 3 for a_cast and 4 for c_cast, so the
    // two casts differ.
    params.seed = files.size() + 3;
    std::string msg;
    write_synthetic_cast(params, to_path(fixture.path(QString::fromLatin1(name))), msg);
    // qFatal aborts the whole test process, because every caller needs both casts on disk.
    if (!msg.empty()) qFatal("%s", msg.c_str());
    files.append(fixture.path(QString::fromLatin1(name)));
  }
  // Inserted at index 1, so the returned order a_cast, b_missing, c_cast is already the sorted
  // order the window's list keeps. b_missing.tob is never created.
  files.insert(1, fixture.path("in/b_missing.tob"));
  return files;
}

bool run_and_wait(TForm1& window) {
  // The spy is attached before processdata starts the run. wait spins the event loop so the run
  // can go on, and returns true only if run_finished arrives within run_timeout_ms.
  QSignalSpy finished(&window, &TForm1::run_finished);
  window.processdata();
  return finished.wait(run_timeout_ms);
}

QStringList files_in(const QString& directory) {
  // Lists plain files only, hidden ones included, sorted by name. Subdirectories never count, and
  // the comparisons below can rely on the order.
  return QDir(directory).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The window with make_inputs' files selected; its save dialog answers "out/<save_name>".
TForm1& window_with_inputs(Twindow_fixture& fixture, const QString& save_name) {
  // The scripted open dialog answers select_files with these paths, so they must be set before
  // that call.
  fixture.script.open_answer = make_inputs(fixture);
  QDir().mkpath(fixture.path("out"));
  // The tests expect the results in "out" whatever file name this answer carries, so only its
  // directory part matters.
  fixture.script.save_answer = fixture.path("out/" + save_name);
  TForm1& window = fixture.open_window();
  // updatecontrols fills the controls from the settings first, so a later run reads valid values
  // back from them.
  window.updatecontrols();
  window.select_files();
  return window;
}

}  // namespace

class TestRun : public QObject {
  Q_OBJECT

 private slots:
  // Data > Combine processed list: the listed files' results in the output directory go into
  // the cruise file the dialog names; the same again grows nothing (the results replace their
  // own profiles), and before any run there is nothing to combine.
  void combine_processed_list_writes_the_cruise_file() {
    Twindow_fixture fixture;
    TForm1& window = window_with_inputs(fixture, "whatever.xyz");
    // Before any run the output directory holds no results. Combining then reports exactly one
    // error and writes nothing.
    window.combine_processed_list();
    QCOMPARE(fixture.script.errors.size(), 1);
    QVERIFY2(fixture.script.errors.front().contains("process them first"),
             qPrintable(fixture.script.errors.front()));
    fixture.script.errors.clear();
    QVERIFY(run_and_wait(window));
    fixture.script.errors.clear();  // the missing file's
    const QString cruise_path = fixture.path("out/cruise.nc");
    // The save dialog now answers with the cruise file's path, which combine_processed_list writes
    // to.
    fixture.script.save_answer = cruise_path;
    // Two rounds: the second combine must replace the two profiles rather than append them. The
    // history gains one line per combine: 0 newlines after round 0, 1 after round 1.
    for (int round = 0; round < 2; ++round) {
      window.combine_processed_list();
      QCOMPARE(fixture.script.errors, QStringList());
      Tcruise cruise;
      std::string msg;
      QVERIFY2(read_cruise_file(to_path(cruise_path), cruise, msg), msg.c_str());
      QCOMPARE(cruise.profiles.size(), std::size_t{2});
      // The two casts give the two profiles, with the ids in either order, but sorted by time as
      // the next line checks.
      QVERIFY(cruise.profiles[0].id == "a_cast" || cruise.profiles[1].id == "a_cast");
      QVERIFY(cruise.profiles[0].time <= cruise.profiles[1].time);
      // find_cruise_column gives a negative index when no column has that name.
      QVERIFY(find_cruise_column(cruise, "epsilon") >= 0);
      QCOMPARE(QString::fromStdString(cruise.history).count('\n'), round);
    }
  }

  // Files named on the window's command line join the list as "Add files" adds them; the bar
  // names the place of the file being handled; a non-ASCII path in an error box reads right.
  void named_files_progress_and_a_non_ascii_path_in_an_error_box() {
    Twindow_fixture fixture;
    QStringList inputs = make_inputs(fixture);
    // A path with non-ASCII characters that is never created, so the run must report it and its
    // text must survive the error box.
    const QString missing = fixture.path(QStringLiteral("in/gr\u00f6\u00dfe \u00b0C.tob"));
    inputs[1] = missing;
    fixture.script.save_answer = fixture.path("out/whatever.xyz");
    QDir().mkpath(fixture.path("out"));
    TForm1& window = fixture.open_window();
    window.updatecontrols();
    const QString before = QDir::currentPath();
    // The relative "a_cast.mrd" is resolved against the current directory. The directory is
    // switched to "in" and restored right after, so later code is unaffected.
    QDir::setCurrent(fixture.path("in"));
    window.add_named_files({"a_cast.mrd", missing});
    QDir::setCurrent(before);
    window.add_named_files({inputs[2]});
    // 'c' sorts before 'g', so the missing file comes last even though it was added with the first
    // call.
    QCOMPARE(window.file_list(), QStringList({inputs[0], inputs[2], missing}));  // sorted, as the list always is
    // work_path follows the directory of the files added relative to "in".
    QCOMPARE(fixture.settings.work_path, to_path(fixture.path("in")));

    auto* progress = control<QProgressBar>(&window, "Progress");
    QStringList shown;
    // Records the bar's text on every value change, so the labels of the intermediate steps can
    // still be checked after the run ends.
    connect(progress, &QProgressBar::valueChanged, [&] { shown.append(progress->text()); });
    QVERIFY(run_and_wait(window));
    // The box names the file first, as the command line does.
    QCOMPARE(fixture.script.errors, QStringList({missing + ": input file: " + missing + " not found"}));
    // Label form: position, " / ", count, two blanks, file name. The count 3 includes the missing
    // file, which holds place 2.
    QVERIFY2(shown.contains(QStringLiteral("1 / 3  a_cast.mrd")), qPrintable(shown.join('|')));
    QVERIFY2(shown.contains(QStringLiteral("2 / 3  c_cast.mrd")), qPrintable(shown.join('|')));
    // After the last file, the label drops the name and shows only the count.
    QCOMPARE(progress->text(), QStringLiteral("3 / 3"));
  }

  void run_writes_results_and_reports_the_missing_file_data() {
    // Each row pairs an output-format radio button with the result extension and with that
    // format's 1-based index in the save dialog's filter list checked below.
    QTest::addColumn<QString>("out_button");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("filter_index");
    QTest::newRow("TOB") << control_name::tob_button << ".tob" << 1;
    QTest::newRow("ASCII") << control_name::ascii_button << ".dat" << 2;
    QTest::newRow("MAT") << control_name::mat_button << ".mat" << 3;
    QTest::newRow("NetCDF") << control_name::netcdf_button << ".nc" << 4;
  }

  void run_writes_results_and_reports_the_missing_file() {
    QFETCH(QString, out_button);
    QFETCH(QString, extension);
    QFETCH(int, filter_index);
    Twindow_fixture fixture;
    TForm1& window = window_with_inputs(fixture, "whatever.xyz");
    const QStringList inputs = fixture.script.open_answer;
    // The data rows carry control names as QString, and control looks controls up by a C string,
    // hence the conversion.
    control<QRadioButton>(&window, out_button.toLatin1().constData())->click();
    // With shear files on, each cast yields a _shear file beside its _eps file.
    control<QCheckBox>(&window, control_name::shear_files_box)->setChecked(true);
    control<QLineEdit>(&window, control_name::interval_edit)
        ->setText(QStringLiteral("1.0"));  // unsaved edit, used by the run

    // The run copies the controls into the settings first; the press_step check below shows the
    // unsaved interval text was used.
    QVERIFY(run_and_wait(window));

    // One output dialog serves the whole batch, not one per file.
    QCOMPARE(fixture.script.save_requests.size(), 1);
    const Tfile_dialog& dialog = fixture.script.save_requests.front();
    QCOMPARE(dialog.title, QStringLiteral("Select output directory"));
    // The proposed name is the first listed file's stem plus the chosen format's extension.
    QCOMPARE(dialog.file_name, QStringLiteral("a_cast") + extension);
    QCOMPARE(dialog.filter_index, filter_index);
    QCOMPARE(dialog.filters,
             QStringList({"*.tob files (*.tob)", "*.dat files (*.dat)", "*.mat Matlab v5 data files (*.mat)",
                          "*.nc NetCDF-4 files (*.nc)", "all files (*)"}));
    // The directory of the answered path is stored with a trailing slash; the "whatever.xyz" part
    // is dropped.
    QCOMPARE(fixture.settings.save_path, to_path(fixture.path("out")) + "/");
    QCOMPARE(fixture.settings.press_step, 1.0);

    // The missing file gives exactly one error, and the run still goes on to c_cast.
    QCOMPARE(fixture.script.errors, QStringList({inputs[1] + ": input file: " + inputs[1] + " not found"}));
    QStringList expected;
    // Expected names in QDir::Name order: a_cast_eps, a_cast_shear, c_cast_eps, c_cast_shear.
    // b_missing produces nothing.
    for (const char* stem : {"a_cast", "c_cast"}) {
      expected << QString::fromLatin1(stem) + "_eps" + extension << QString::fromLatin1(stem) + "_shear" + extension;
    }
    QCOMPARE(files_in(fixture.path("out")), expected);

    // MAT results are only counted by name above, not read back.
    if (extension != QLatin1String(".mat")) {
      Topddata result;
      init_opddata(result);
      std::string msg;
      if (extension == QLatin1String(".tob")) {
        read_data_file(to_path(fixture.path("out/a_cast_eps.tob")), result, msg);
        QVERIFY2(msg.empty(), msg.c_str());
        QVERIFY(find_column(result, "epsilon") >= 0);
        QVERIFY(result.row_count > 5);
        int information = 0;
        // Counts the information lines that begin with the program's name-and-version prefix.
        // std::string::starts_with needs C++20.
        for (const std::string& line : result.info_lines) information += line.starts_with("## Quenor 1.05: ");
        QVERIFY(information > 0);
      }
      if (extension == QLatin1String(".nc")) {
        // The result records the window action that made it, and its input.
        int nc = -1;
        // netCDF C API: open read-only, read the length of the global "history" attribute, then
        // read its text into a buffer of exactly that size.
        QCOMPARE(nc_open(to_path(fixture.path("out/a_cast_eps.nc")).c_str(), NC_NOWRITE, &nc), NC_NOERR);
        std::size_t length = 0;
        nc_inq_attlen(nc, NC_GLOBAL, "history", &length);
        std::string history(length, '\0');
        nc_get_att_text(nc, NC_GLOBAL, "history", history.data());
        nc_close(nc);
        QVERIFY2(history.ends_with("Z window: Data > Process data " + to_path(fixture.path("in/a_cast.mrd"))),
                 history.c_str());
      }
      free_opddata(result);
    }

    auto* progress = control<QProgressBar>(&window, "Progress");
    // After the run the bar is hidden but keeps its final state: maximum and value both equal the
    // three listed files.
    QVERIFY(!progress->isVisibleTo(&window));
    QCOMPARE(progress->maximum(), 3);
    QCOMPARE(progress->value(), 3);
    QVERIFY(control<QAction>(&window, "CalcButton")->isEnabled());
    QVERIFY(control<QAction>(&window, "SelectButton")->isEnabled());
    QVERIFY(!window.running());
  }

  void rejected_settings_show_one_message_and_start_nothing() {
    Twindow_fixture fixture;
    QDir().mkpath(fixture.path("out"));
    // The input file need not exist, because the parameter check refuses the run before any file
    // is opened.
    fixture.script.open_answer = {fixture.path("none.tob")};
    fixture.script.save_answer = fixture.path("out/x.tob");
    TForm1& window = fixture.open_window();
    window.updatecontrols();
    window.select_files();
    // Two faults are made at once to check that they are gathered into a single message, joined by
    // CRLF, rather than shown in separate boxes.
    control<QLineEdit>(&window, control_name::density_edit)->setText(QStringLiteral("900"));
    control<QLineEdit>(&window, control_name::press_edit)->setText(QString());

    QVERIFY(run_and_wait(window));
    QCOMPARE(fixture.script.errors, QStringList({"Check of input parameters fault!\r\n\r\nNo pressure sensor specified."
                                                 "\r\nWrong density value."}));
    // No output dialog and no files: the run stops at the check, yet run_finished still arrives,
    // since run_and_wait returned true.
    QVERIFY(fixture.script.save_requests.isEmpty());
    QVERIFY(files_in(fixture.path("out")).isEmpty());
    // The refused density is still in the settings, because the controls were copied over before
    // the check rejected them.
    QCOMPARE(fixture.settings.density, 900.0);
  }

  void cancelled_output_dialog_does_nothing() {
    Twindow_fixture fixture;
    const QStringList inputs = make_inputs(fixture);
    fixture.script.open_answer = inputs;
    // The scripted save dialog answers with a cancel.
    fixture.script.save_confirm = false;
    TForm1& window = fixture.open_window();
    window.updatecontrols();
    // Set after updatecontrols, so the dialog's start directory must come from this setting, not
    // from a control.
    fixture.settings.save_path = "/somewhere/";
    window.select_files();
    QVERIFY(run_and_wait(window));
    QCOMPARE(fixture.script.save_requests.size(), 1);
    QCOMPARE(fixture.script.save_requests.front().directory, QStringLiteral("/somewhere/"));
    QVERIFY(fixture.script.errors.isEmpty());
    // A cancel must leave the stored output directory as it was.
    QCOMPARE(fixture.settings.save_path, std::string("/somewhere/"));
    // No output directory was chosen, so no results may appear beside the inputs either.
    QCOMPARE(files_in(fixture.path("in")).filter(QStringLiteral("_eps")).size(), 0);
  }

  void closing_during_a_run_waits_for_its_end() {
    Twindow_fixture fixture;
    // The save answer's file name "x" plays no part; only its directory "out" is used.
    TForm1& window = window_with_inputs(fixture, "x");
    // Shown, so that close has a visible window that it must keep open.
    window.show();
    bool closed_at_once = true;
    // during_save runs while the output dialog is open, which is inside the run. That is where the
    // disabled buttons are checked and the close is tried.
    fixture.script.during_save = [&] {
      QVERIFY(window.running());
      QVERIFY(!control<QAction>(&window, "CalcButton")->isEnabled());
      QVERIFY(!control<QAction>(&window, "SelectButton")->isEnabled());
      closed_at_once = window.close();
    };
    QVERIFY(run_and_wait(window));
    // The close request is deferred, not dropped: close returned false, and the window hides only
    // after the run ends. QTRY_VERIFY waits for that by polling.
    QVERIFY(!closed_at_once);
    QTRY_VERIFY(!window.isVisible());
    // The run was not cut short: both casts have results. There are only _eps files, because this
    // fixture left the shear-files box off.
    QCOMPARE(files_in(fixture.path("out")), QStringList({"a_cast_eps.tob", "c_cast_eps.tob"}));
    Tsettings stored;
    std::string warning;
    // The deferred close still stored the settings, including the output directory the run chose.
    load_settings(stored, fixture.store_path(), warning);
    QCOMPARE(stored.save_path, to_path(fixture.path("out")) + "/");
  }
};

int run_run_tests(int argc, char** argv) {
  TestRun tests;
  // Returns qExec's status, which is nonzero when any test function failed.
  return QTest::qExec(&tests, argc, argv);
}

#include "run_test.moc"
