// The window at its default size (590x720): every control of every page visible or reached by
// scrolling, the scroll bars following the keyboard focus, the Profile page's readout never
// resizing the figure (a click lands on the section under the cursor), a double click that only
// resets the zoom, and the spectra dialog placed beside the window.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <cmath>

#include "app/gui/control_names.h"
#include "app/gui/profile_page.h"
#include "dataset/opd_data.h"
#include "files/data_file.h"
#include "gui_fixture.h"
#include "suites.h"

namespace {

constexpr QSize default_size(590, 720);

// A result of 100 bins at 1..100 dbar with every panel's column, so the readout is long.
void write_full_result(const std::string& path) {
  Topddata data;
  init_opddata(data);
  const char* names[] = {"press", "epsilon1", "epsilon2", "epsilon", "temp", "Sal", "sig_t", "BVF", "vel"};
  for (const char* name : names) insert_column(data, data.col_count, name, column_numeric, "");
  append_lines(data, 100);
  for (std::size_t i = 0; i < 100; ++i) {
    const double r = static_cast<double>(i);
    const double values[] = {r + 1, -10 + r / 20, -9.5 + r / 30, -9.7 + r / 25, 12 - r / 20, 34.4 + r / 250,
                             26 + r / 100, 1e-5 * (1 + r), 0.65 + r / 1000};
    for (std::size_t c = 0; c < std::size(values); ++c) data.columns[c].values[i] = values[c];
  }
  std::string msg;
  write_data_file(Toutput_type::tob, path, data, msg);
  if (!msg.empty()) qFatal("%s", msg.c_str());
}

// The window as it opens from a fresh store: at the stored default size.
TForm1& default_window(Twindow_fixture& fixture) {
  TForm1& window = fixture.open_window();
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) qFatal("the window was not exposed");
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) qFatal("the window was not activated");
  return window;
}

// Controls a user works: edits, buttons, lists and groups shown on the page.
QList<QWidget*> page_controls(QWidget* page) {
  QList<QWidget*> controls;
  for (QWidget* widget : page->findChildren<QWidget*>()) {
    const bool control = qobject_cast<QLineEdit*>(widget) != nullptr ||
                         qobject_cast<QAbstractButton*>(widget) != nullptr ||
                         qobject_cast<QListWidget*>(widget) != nullptr || qobject_cast<QGroupBox*>(widget) != nullptr;
    if (control && widget->isVisibleTo(page)) controls.append(widget);
  }
  return controls;
}

QRect rect_in(const QWidget* widget, const QWidget* ancestor) {
  return {widget->mapTo(ancestor, QPoint(0, 0)), widget->size()};
}

// Writes the full result and opens it on the Profile page (loaded off the window thread).
TProfilePage* open_full_result(Twindow_fixture& fixture, TForm1& window) {
  const QString result = fixture.path("full_eps.tob");
  write_full_result(result.toStdString());
  auto* list = control<QListWidget>(&window, control_name::file_list);
  list->addItem(result);
  list->setCurrentRow(list->count() - 1);
  control<QTabWidget>(&window, control_name::pages)->setCurrentWidget(window.profile_page());
  return window.profile_page();
}

}  // namespace

class TestDefaultSize : public QObject {
  Q_OBJECT

 private slots:
  void every_control_of_every_page_is_reachable() {
    Twindow_fixture fixture;
    TForm1& window = default_window(fixture);
    QCOMPARE(window.size(), default_size);
    QVERIFY2(window.minimumSizeHint().width() <= default_size.width(), "the window cannot shrink to its default");
    auto* pages = control<QTabWidget>(&window, control_name::pages);
    for (int index = 0; index < pages->count(); ++index) {
      pages->setCurrentIndex(index);
      QWidget* page = pages->widget(index);
      QApplication::processEvents();
      auto* scroll = qobject_cast<QScrollArea*>(page);
      QWidget* content = scroll != nullptr ? scroll->widget() : page;
      const QList<QWidget*> controls = page_controls(content);
      if (scroll == nullptr) {
        for (QWidget* widget : controls) {
          QVERIFY2(page->rect().contains(rect_in(widget, page)), qPrintable(widget->objectName()));
        }
        continue;
      }
      // Nothing lies off to the right: the page fits the width, no sideways scrolling.
      QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
      QWidget* viewport = scroll->viewport();
      for (QWidget* widget : controls) {
        QVERIFY2(rect_in(widget, content).right() < viewport->width(), qPrintable(widget->objectName()));
      }
      // Focus on each control scrolls it into sight, from the top and from the bottom alike.
      for (int start : {0, 1}) {
        for (QWidget* widget : controls) {
          if (widget->focusPolicy() == Qt::NoFocus || !widget->isEnabled()) continue;
          scroll->verticalScrollBar()->setValue(start == 0 ? 0 : scroll->verticalScrollBar()->maximum());
          window.setFocus();
          widget->setFocus(Qt::TabFocusReason);
          QVERIFY2(widget->hasFocus(), qPrintable(widget->objectName()));
          QVERIFY2(viewport->rect().contains(rect_in(widget, viewport)), qPrintable(widget->objectName()));
        }
      }
      // Keyboard travel with Tab reaches the last control of the page, scrolled into sight.
      scroll->verticalScrollBar()->setValue(0);
      control<QWidget>(content, control_name::press_edit)->setFocus(Qt::TabFocusReason);
      QWidget* reset = control<QWidget>(content, "ResetButton");
      for (int i = 0; i < 60 && !reset->hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QVERIFY(reset->hasFocus());
      QVERIFY(viewport->rect().contains(rect_in(reset, viewport)));
    }
  }

  // Moving the cursor fills the readout; the figure keeps its size, so a click lands on the
  // depth under the cursor when the readout changed.
  void a_click_lands_on_the_section_under_the_readout() {
    Twindow_fixture fixture;
    TForm1& window = default_window(fixture);
    TProfilePage* page = open_full_result(fixture, window);
    QTRY_VERIFY(!page->loading());
    TProfileView* view = page->view();
    QVERIFY(!view->profile().coord.empty());
    QLabel* readout = page->readout();
    readout->setText(QStringLiteral("short"));
    QApplication::processEvents();
    const QSize size = view->size();
    const Tprofile_layout before = view->current_layout();
    const QPoint at(static_cast<int>(before.panels[0].plot.center().x()), static_cast<int>(std::lround(before.y_of(45))));
    const double under_cursor = before.coord_of(at.y());
    QSignalSpy clicked(view, &TProfileView::section_clicked);
    QTest::mouseMove(view, at);
    QVERIFY2(readout->text().count(QLatin1Char('|')) >= 5, qPrintable(readout->text()));
    QTest::qWait(50);  // room for a relayout, were there one
    QCOMPARE(view->size(), size);
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    QTRY_COMPARE(clicked.count(), 1);
    QCOMPARE(clicked.front().front().toDouble(), under_cursor);
    QVERIFY(std::abs(under_cursor - 45) < 0.5);
  }

  // A double click shows the whole profile and opens no spectra.
  void a_double_click_only_resets_the_zoom() {
    Twindow_fixture fixture;
    TForm1& window = default_window(fixture);
    TProfilePage* page = open_full_result(fixture, window);
    QTRY_VERIFY(!page->loading());
    TProfileView* view = page->view();
    const Tcoord_range whole = view->range();
    view->zoom_at(view->current_layout().y_of(50), 0.25);
    QVERIFY(view->range().bottom - view->range().top < (whole.bottom - whole.top) / 2);
    QSignalSpy clicked(view, &TProfileView::section_clicked);
    const Tprofile_layout layout = view->current_layout();
    const QPoint at(static_cast<int>(layout.panels[0].plot.center().x()), static_cast<int>(layout.panels[0].plot.center().y()));
    // As a mouse sends it: a click, then the double click and its release.
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    QTest::mouseDClick(view, Qt::LeftButton, {}, at);
    QTest::mouseRelease(view, Qt::LeftButton, {}, at);
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    QCOMPARE(clicked.count(), 0);
    QVERIFY(!page->spectra_dialog()->isVisible());
    QCOMPARE(view->range().top, whole.top);
    QCOMPARE(view->range().bottom, whole.bottom);
    // A single click afterwards still opens the section.
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    QTRY_COMPARE(clicked.count(), 1);
  }

  void the_spectra_dialog_goes_beside_the_window_data() {
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("expected");
    // Preferred 900x620, at least 500x350, on a 1920x1080 screen.
    QTest::newRow("room on the right") << QRect(50, 50, 590, 720) << QRect(640, 50, 900, 620);
    QTest::newRow("less room on the right") << QRect(50, 50, 1200, 720) << QRect(1250, 50, 670, 620);
    QTest::newRow("room on the left only") << QRect(1300, 500, 590, 720) << QRect(400, 460, 900, 620);
    QTest::newRow("no room, more on the right") << QRect(300, 0, 1200, 1080) << QRect(1020, 0, 900, 620);
    QTest::newRow("no room, more on the left") << QRect(400, 0, 1200, 1080) << QRect(0, 0, 900, 620);
  }

  void the_spectra_dialog_goes_beside_the_window() {
    QFETCH(QRect, window);
    QFETCH(QRect, expected);
    const QRect screen(0, 0, 1920, 1080);
    const QRect placed = place_beside(window, QSize(900, 620), QSize(500, 350), screen);
    QCOMPARE(placed, expected);
    QVERIFY(screen.contains(placed));
  }
};

int run_layout_tests(int argc, char** argv) {
  TestDefaultSize tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "layout_test.moc"
