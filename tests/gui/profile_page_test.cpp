// The Profile page: the selected file's figure, zoom and pan on the coordinate for all panels
// together, the crosshair readout, and the error text of a file that cannot be drawn.
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <cmath>

#include "app/gui/profile_page.h"
#include "dataset/opd_data.h"
#include "files/data_file.h"
#include "gui_fixture.h"
#include "suites.h"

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

}  // namespace

class TestProfilePage : public QObject {
  Q_OBJECT

 private slots:
  void shows_the_selected_file_with_zoom_pan_and_readout() {
    Twindow_fixture fixture;
    TForm1& window = fixture.open_window();
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString result = fixture.path("cast_eps.tob");
    write_result(result.toStdString());
    auto* list = control<QListWidget>(&window, "ListBox1");
    list->addItem(result);
    list->setCurrentRow(0);
    auto* pages = control<QTabWidget>(&window, "PageControl1");
    pages->setCurrentWidget(window.profile_page());
    TProfileView* view = window.profile_page()->view();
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
    QVERIFY(view->profile().coord.empty());
    QCOMPARE(view->message(), missing + QStringLiteral(": input file: ") + missing + QStringLiteral(" not found"));
  }
};

int run_profile_tests(int argc, char** argv) {
  TestProfilePage tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "profile_page_test.moc"
