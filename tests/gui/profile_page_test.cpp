// The Profile page: the selected file's figure, zoom and pan on the coordinate for all panels
// together, the crosshair readout, and the error text of a file that cannot be drawn.
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QCheckBox>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "app/gui/profile_page.h"
#include "app/plot/profile_source.h"
#include "files/cruise_file.h"
#include "dataset/opd_data.h"
#include "files/data_file.h"
#include "gui_fixture.h"
#include "suites.h"
#include "synth/synthetic_mrd.h"

namespace {

// A result of 20 bins at 1..20 dbar with temperature 10 + row / 10.
void write_result(const std::string& path) {
  Topddata data;
  init_opddata(data);
  for (const char* name : {"press", "epsilon1", "epsilon", "temp"})
    insert_column(data, data.col_count, name, column_numeric, "");
  append_lines(data, 20);
  for (std::size_t i = 0; i < 20; ++i) {
    data.columns[0].values[i] = static_cast<double>(i) + 1;
    data.columns[1].values[i] = -8;
    data.columns[2].values[i] = -8;
    data.columns[3].values[i] = 10 + static_cast<double>(i) / 10;
  }
  std::string msg;
  write_data_file(Toutput_type::tob, path, data, msg);
  if (!msg.empty()) qFatal("%s", msg.c_str());
}

// The fixture's window, shown at 1200x800.
TForm1& shown_window(Twindow_fixture& fixture) {
  TForm1& window = fixture.open_window();
  window.resize(1200, 800);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) qFatal("the window was not exposed");
  return window;
}

}  // namespace

class TestProfilePage : public QObject {
  Q_OBJECT

 private slots:
  void shows_the_selected_file_with_zoom_pan_and_readout() {
    Twindow_fixture fixture;
    TForm1& window = shown_window(fixture);
    const QString result = fixture.path("cast_eps.tob");
    write_result(result.toStdString());
    auto* list = control<QListWidget>(&window, "ListBox1");
    list->addItem(result);
    list->setCurrentRow(0);
    auto* pages = control<QTabWidget>(&window, "PageControl1");
    pages->setCurrentWidget(window.profile_page());
    TProfileView* view = window.profile_page()->view();
    // Loaded off the window thread.
    QTRY_VERIFY(!window.profile_page()->loading());
    QCOMPARE(view->profile().coord.size(), std::size_t{20});
    QCOMPARE(view->profile().panels[1].curves.front().values[4], 10.4);

    // Zoom in by half about 10 dbar: the span halves and 10 dbar stays on its pixel row.
    const Tcoord_range whole = view->range();
    const double y10 = view->current_layout().y_of(10);
    view->zoom_at(y10, 0.5);
    QVERIFY(std::abs((view->range().bottom - view->range().top) - (whole.bottom - whole.top) / 2) < 1e-9);
    QVERIFY(std::abs(view->current_layout().y_of(10) - y10) < 1e-6);

    // Drag from 10 dbar to the row of 12 dbar: the grabbed depth follows the cursor.
    const QPoint from(static_cast<int>(view->current_layout().panels[1].plot.center().x()),
                      static_cast<int>(std::lround(y10)));
    const QPoint to(from.x(), static_cast<int>(std::lround(view->current_layout().y_of(12))));
    const double grabbed = view->current_layout().coord_of(from.y());
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    QVERIFY(std::abs(view->current_layout().coord_of(to.y()) - grabbed) < 1e-6);
    QVERIFY(view->range().top < whole.top + (whole.bottom - whole.top) / 4);

    // A double click shows the whole profile again; the crosshair reads the nearest bin.
    QTest::mouseDClick(view, Qt::LeftButton, {}, to);
    QCOMPARE(view->range().top, whole.top);
    QTest::mouseMove(view, QPoint(from.x(), static_cast<int>(std::lround(view->current_layout().y_of(5.2)))));
    auto* readout = window.profile_page()->readout();
    QVERIFY2(readout->text().startsWith(QStringLiteral("press 5.00 dbar")), qPrintable(readout->text()));
    QVERIFY2(readout->text().contains(QStringLiteral("Temperature 10.4")), qPrintable(readout->text()));

    // A file that cannot be drawn shows its error instead of a figure.
    const QString missing = fixture.path("gone.tob");
    list->addItem(missing);
    list->setCurrentRow(1);
    pages->setCurrentIndex(0);
    pages->setCurrentWidget(window.profile_page());
    QTRY_VERIFY(!window.profile_page()->loading());
    QVERIFY(view->profile().coord.empty());
    QCOMPARE(view->message(), missing + QStringLiteral(": input file: ") + missing + QStringLiteral(" not found"));
  }

  // A click in the dissipation panel opens the spectra of the nearest section of an input file;
  // a result file says which file the spectra need.
  void click_opens_the_spectra_of_the_nearest_section() {
    Twindow_fixture fixture;
    TForm1& window = shown_window(fixture);
    const QString cast = fixture.path("cast.mrd");
    Tsynthparams params;
    params.minutes = 1.0;
    std::string msg;
    write_synthetic_cast(params, cast.toStdString(), msg);
    QCOMPARE(msg, std::string());
    const QString result = fixture.path("cast_eps.tob");
    write_result(result.toStdString());
    auto* list = control<QListWidget>(&window, "ListBox1");
    list->addItem(cast);
    list->addItem(result);
    list->setCurrentRow(0);
    auto* pages = control<QTabWidget>(&window, "PageControl1");
    pages->setCurrentWidget(window.profile_page());
    TProfilePage* page = window.profile_page();
    QTRY_VERIFY_WITH_TIMEOUT(!page->loading(), 30000);
    TProfileView* view = page->view();
    QVERIFY(!view->profile().coord.empty());

    const Tprofile_layout layout = view->current_layout();
    const QPoint at(static_cast<int>(layout.panels[0].plot.center().x()),
                    static_cast<int>(std::lround(layout.y_of(20))));
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    // A click waits out the time for a double click, then opens the dialog beside the window.
    QTRY_VERIFY(page->spectra_dialog()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!page->loading(), 30000);
    TSpectraView* spectra = page->spectra_view();
    QVERIFY2(spectra->has_spectra(), qPrintable(spectra->message()));
    QCOMPARE(spectra->file(), QStringLiteral("cast.mrd"));
    QVERIFY(window.screen()->availableGeometry().contains(page->spectra_dialog()->frameGeometry()));
    QVERIFY(std::abs(spectra->spectra().coord - view->current_layout().coord_of(at.y())) < 0.3);
    QVERIFY(!spectra->spectra().probes.empty());
    QVERIFY(spectra->spectra().probes.front().epsilon > 0);

    // A click in another panel opens nothing new.
    page->spectra_dialog()->hide();
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(static_cast<int>(layout.panels[1].plot.center().x()), at.y()));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QVERIFY(!page->spectra_dialog()->isVisible());

    list->setCurrentRow(1);
    pages->setCurrentIndex(0);
    pages->setCurrentWidget(page);
    QTRY_VERIFY(!page->loading());
    const Tprofile_layout result_layout = view->current_layout();
    QTest::mouseClick(view, Qt::LeftButton, {},
                      QPoint(static_cast<int>(result_layout.panels[0].plot.center().x()),
                             static_cast<int>(std::lround(result_layout.y_of(10)))));
    QTRY_VERIFY2(spectra->message().contains(QStringLiteral("a result holds no spectra")), qPrintable(spectra->message()));
    QVERIFY(!spectra->has_spectra());
  }

  // A yo-yo recording processed with profiles 1: the chooser offers its profiles, the first is
  // drawn, another choice draws that profile, and another file starts at its first again.
  void chooses_a_profile_of_a_recording() {
    Twindow_fixture fixture;
    const QString yo = fixture.path("yo.mrd");
    Tsynthparams params;
    params.minutes = 3.0;
    params.casts = 3;
    std::string msg;
    write_synthetic_cast(params, yo.toStdString(), msg);
    QCOMPARE(msg, std::string());
    Tsettings settings;
    default_settings(settings);
    settings.sname_shear = "she1,she2";
    settings.shear_sensi = "0.003,0.003";
    settings.profiles = 1;
    TProfilePage page;
    page.resize(1000, 700);
    page.show();
    page.show_file(yo.toStdString(), settings);
    QTRY_VERIFY_WITH_TIMEOUT(!page.loading(), 30000);
    QSpinBox* choice = page.profile_choice();
    QCOMPARE(choice->maximum(), 3);
    QCOMPARE(choice->value(), 1);
    QVERIFY(choice->isVisible());
    for (int number : {1, 3}) {
      choice->setValue(number);
      QTRY_VERIFY_WITH_TIMEOUT(!page.loading() && !page.view()->profile().coord.empty(), 30000);
      Tprofile expected;
      Tprofile_choice pick;
      pick.index = static_cast<std::size_t>(number - 1);
      QVERIFY(load_profile(yo.toStdString(), settings, expected, msg, nullptr, &pick));
      QCOMPARE(page.view()->profile().coord, expected.coord);
      QCOMPARE(page.view()->profile().panels[1].curves[0].values, expected.panels[1].curves[0].values);
    }
    const QString result = fixture.path("cast_eps.tob");
    write_result(result.toStdString());
    page.show_file(result.toStdString(), settings);
    QTRY_VERIFY(!page.loading());
    QCOMPARE(choice->value(), 1);
    QVERIFY(!choice->isVisible());
    QCOMPARE(page.view()->profile().coord.size(), std::size_t{20});
  }

  // A cruise file shows as its section; the readout gives a profile's start in UTC, and a click
  // on its column opens that profile's figure from the file's columns.
  void draws_a_cruise_as_its_section() {
    Twindow_fixture fixture;
    Tcruise cruise;
    for (int b = 0; b < 10; ++b) cruise.bins.push_back(1.0 + b);
    cruise.bin_step = 1;
    const std::size_t count = 3;
    for (std::size_t k = 0; k < count; ++k) {
      Tcruise_profile p;
      p.id = "cast" + std::to_string(k + 1);
      p.file_name = p.id + "_eps.nc";
      p.time = 1.7e9 + 1800.0 * static_cast<double>(k);
      cruise.profiles.push_back(p);
    }
    Tcruise_column rate{"epsilon", "W kg-1", std::vector<double>(count * 10)};
    Tcruise_column temp{"temp", "degC", std::vector<double>(count * 10)};
    for (std::size_t i = 0; i < rate.values.size(); ++i) {
      rate.values[i] = 1e-9 * static_cast<double>(1 + i);
      temp.values[i] = 10 + static_cast<double>(i) / 10;
    }
    cruise.columns = {rate, temp};
    const QString path = fixture.path("cruise.nc");
    std::string msg;
    QVERIFY2(write_cruise_file(path.toStdString(), cruise, msg), msg.c_str());
    Tsettings settings;
    default_settings(settings);
    TProfilePage page;
    page.resize(1000, 700);
    page.show();
    page.show_file(path.toStdString(), settings);
    QTRY_VERIFY_WITH_TIMEOUT(!page.loading(), 30000);
    TSectionView* section = page.section_view();
    QVERIFY(section->isVisible());
    QVERIFY(!page.view()->isVisible());
    QCOMPARE(section->section().profiles(), count);
    const Tsection_layout layout = section->current_layout();
    const QPoint at(static_cast<int>(layout.x_of(section->section().position[1])),
                    static_cast<int>(layout.y_in(1, 5)));
    // The wheel zooms about the depth under the cursor, a drag pans, and zooming out stops at
    // the whole section.
    const Tcoord_range full = section->range();
    const double under = layout.coord_in(1, at.y());
    auto wheel = [&](int notches) {
      QWheelEvent event(QPointF(at), QPointF(section->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(section, &event);
    };
    wheel(2);
    const Tcoord_range zoomed = section->range();
    QVERIFY(zoomed.bottom - zoomed.top < 0.7 * (full.bottom - full.top));
    QVERIFY(std::abs(section->current_layout().coord_in(1, at.y()) - under) < 1e-9 * (full.bottom - full.top));
    QTest::mousePress(section, Qt::LeftButton, {}, at);
    QTest::mouseMove(section, at - QPoint(0, 30));
    QTest::mouseRelease(section, Qt::LeftButton, {}, at - QPoint(0, 30));
    QVERIFY(section->range().top > zoomed.top);
    QVERIFY(section->range().bottom <= full.bottom);
    QVERIFY(std::abs((section->range().bottom - section->range().top) - (zoomed.bottom - zoomed.top)) < 1e-9);
    QVERIFY(!page.cruise_profile_dialog()->isVisible());  // a drag is no click
    wheel(-20);
    QCOMPARE(section->range().top, full.top);
    QCOMPARE(section->range().bottom, full.bottom);
    // The readout names the profile under the cursor with its start in UTC (1.7e9 s + 30 min).
    QTest::mouseMove(section, at);
    QTRY_VERIFY2(page.readout()->text().startsWith(
                     QStringLiteral("cast2_eps.nc (profile 2, 2023-11-14 22:43:20 UTC)")),
                 qPrintable(page.readout()->text()));
    QTest::mouseClick(section, Qt::LeftButton, {}, at);
    QTRY_VERIFY(page.cruise_profile_dialog()->isVisible());
    const Tprofile& shown = page.cruise_profile_view()->profile();
    QCOMPARE(shown.coord.size(), std::size_t{10});
    QVERIFY(std::abs(shown.panels[1].curves[0].values[4] - (10 + 14 / 10.0)) < 1e-9);
    QVERIFY(page.cruise_profile_dialog()->windowTitle().startsWith(QStringLiteral("cast2_eps.nc")));

    // The switch to profile numbers and back, its columns at whole numbers.
    QCheckBox* by_profile = page.section_by_profile();
    QVERIFY(by_profile->isVisible());
    QVERIFY(by_profile->isEnabled());
    QVERIFY(!by_profile->isChecked());
    QCOMPARE(section->section().axis, Tsection_axis::time);
    by_profile->click();
    QTRY_VERIFY_WITH_TIMEOUT(!page.loading() && section->isVisible(), 30000);
    QCOMPARE(section->section().axis, Tsection_axis::profile);
    QCOMPARE(section->section().position, (std::vector<double>{1, 2, 3}));
    for (const Taxis_tick& t : section->current_layout().position_ticks) QCOMPARE(t.value, std::round(t.value));
    by_profile->click();
    QTRY_VERIFY_WITH_TIMEOUT(!page.loading() && section->isVisible(), 30000);
    QCOMPARE(section->section().axis, Tsection_axis::time);

    // Two profiles starting at the same second cannot make a time axis: by number, the box
    // checked and greyed, its tooltip saying why.
    cruise.profiles[2].time = cruise.profiles[1].time;
    const QString same = fixture.path("same.nc");
    QVERIFY2(write_cruise_file(same.toStdString(), cruise, msg), msg.c_str());
    page.show_file(same.toStdString(), settings);
    QTRY_VERIFY_WITH_TIMEOUT(!page.loading() && section->isVisible(), 30000);
    QCOMPARE(section->section().axis, Tsection_axis::profile);
    QVERIFY(by_profile->isChecked());
    QVERIFY(!by_profile->isEnabled());
    QVERIFY2(by_profile->toolTip().contains(QStringLiteral("does not start after")), qPrintable(by_profile->toolTip()));
  }

  // A NetCDF result, whose rates are stored linear, is drawn on the rates' log axis like the TOB
  // result it equals; a towed one against its distance although the mode setting is sinking.
  void draws_netcdf_results() {
    Twindow_fixture fixture;
    TForm1& window = shown_window(fixture);
    Topddata data;
    init_opddata(data);
    for (const auto& [name, unit] : {std::pair{"press", "dbar"}, std::pair{"epsilon1", "log(W/kg)"},
                                     std::pair{"epsilon", "log(W/kg)"}, std::pair{"Dist", "m"}})
      insert_column(data, data.col_count, name, column_numeric, unit);
    append_lines(data, 20);
    for (std::size_t i = 0; i < 20; ++i) {
      data.columns[0].values[i] = 20;
      data.columns[1].values[i] = -9 + static_cast<double>(i) / 10;
      data.columns[2].values[i] = -8;
      data.columns[3].values[i] = 2 * static_cast<double>(i);
    }
    const QString result = fixture.path("tow_eps.nc");
    std::string msg;
    write_data_file(Toutput_type::netcdf, result.toStdString(), data, msg);
    QVERIFY2(msg.empty(), msg.c_str());
    QVERIFY(fixture.settings.vert_mode == 0);
    auto* list = control<QListWidget>(&window, "ListBox1");
    list->addItem(result);
    list->setCurrentRow(0);
    control<QTabWidget>(&window, "PageControl1")->setCurrentWidget(window.profile_page());
    QTRY_VERIFY(!window.profile_page()->loading());
    const Tprofile& profile = window.profile_page()->view()->profile();
    QVERIFY2(window.profile_page()->view()->message().isEmpty(), qPrintable(window.profile_page()->view()->message()));
    QCOMPARE(profile.coord_name, std::string("Dist"));
    QCOMPARE(profile.coord[7], 14.0);
    QVERIFY(std::abs(profile.panels[0].curves.front().values[5] - -8.5) < 1e-12);
    QVERIFY(std::abs(profile.panels[0].curves.back().values[5] - -8.0) < 1e-12);
  }
};

int run_profile_tests(int argc, char** argv) {
  TestProfilePage tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "profile_page_test.moc"
