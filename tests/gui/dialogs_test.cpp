// The real toolkit dialogs behind the window's dialog record: titles, filters, the preselected
// filter entry, the initial directory and proposed name, the answer handed back, and the error
// box. A timer answers each modal dialog the way a user would.
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/gui/window_dialogs.h"
#include "gui_fixture.h"
#include "suites.h"

namespace {

// Calls `answer` with the modal dialog of type T as soon as it is up. A dialog that is still
// open after the answer is rejected and counted in `unanswered`, so a test fails instead of
// waiting for ever.
int unanswered = 0;

template <class T>
void when_modal(std::function<void(T*)> answer) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<T*>(modal)) {
      poll->stop();
      poll->deleteLater();
      answer(dialog);
      if (dialog->isVisible()) {
        ++unanswered;
        dialog->reject();
      }
    } else if (auto* other = qobject_cast<QDialog*>(modal)) {
      ++unanswered;  // an unexpected box, e.g. a file dialog's own warning
      other->reject();
    }
  });
  poll->start(20);
}

}  // namespace

class TestDialogs : public QObject {
  Q_OBJECT

 private slots:
  void init() { unanswered = 0; }
  void cleanup() { QCOMPARE(unanswered, 0); }

  void open_dialog_shows_the_request_and_returns_the_choice() {
    QTemporaryDir dir;
    for (const char* name : {"one.tob", "two.tob", "three.mrd"}) write_file(dir.filePath(name), "x");
    Tfile_dialog request{QStringLiteral("Select input files"),
                         dir.path(),
                         QString(),
                         name_filters("*.mrd files|*.mrd|*.tob files|*.tob|all files|*.*"),
                         2,
                         {}};
    QString title;
    QStringList filters;
    QString selected_filter;
    QString directory;
    bool multiple = false;
    when_modal<QFileDialog>([&](QFileDialog* dialog) {
      title = dialog->windowTitle();
      filters = dialog->nameFilters();
      selected_filter = dialog->selectedNameFilter();
      directory = dialog->directory().absolutePath();
      multiple = dialog->fileMode() == QFileDialog::ExistingFiles;
      dialog->selectNameFilter(dialog->nameFilters()[2]);
      // Several names typed into the name field, as a user selects them.
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("\"one.tob\" \"two.tob\""));
      static_cast<QDialog*>(dialog)->accept();  // as the dialog's own button does
    });
    QVERIFY(standard_dialogs().open_files(nullptr, request));
    QCOMPARE(title, QStringLiteral("Select input files"));
    QCOMPARE(filters, request.filters);
    QCOMPARE(selected_filter, QStringLiteral("*.tob files (*.tob)"));
    QCOMPARE(directory, QDir(dir.path()).absolutePath());
    QVERIFY(multiple);
    QCOMPARE(request.filter_index, 3);
    QStringList chosen = request.files;
    chosen.sort();
    QCOMPARE(chosen, QStringList({dir.filePath("one.tob"), dir.filePath("two.tob")}));
  }

  void cancelled_open_dialog_returns_false() {
    Tfile_dialog request{QStringLiteral("Select Tarno data files"), QString(), QString(), {}, 1, {}};
    when_modal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    QVERIFY(!standard_dialogs().open_files(nullptr, request));
    QVERIFY(request.files.isEmpty());
  }

  void save_dialog_proposes_the_name_and_takes_an_existing_one_without_asking() {
    QTemporaryDir dir;
    write_file(dir.filePath("cast07.mat"), "already there");
    Tfile_dialog request{
        QStringLiteral("Select output directory"),
        dir.path(),
        QStringLiteral("cast07.mat"),
        name_filters("*.tob files|*.tob|*.dat files|*.dat|*.mat Matlab v5 data files |*.mat|all files|*.*"),
        3,
        {}};
    QString proposed;
    QString selected_filter;
    bool confirms_overwrite = true;
    when_modal<QFileDialog>([&](QFileDialog* dialog) {
      selected_filter = dialog->selectedNameFilter();
      proposed = dialog->selectedFiles().value(0);
      confirms_overwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
      static_cast<QDialog*>(dialog)->accept();  // as the dialog's own button does
    });
    QVERIFY(standard_dialogs().save_file(nullptr, request));
    QCOMPARE(selected_filter, QStringLiteral("*.mat Matlab v5 data files (*.mat)"));
    QCOMPARE(proposed, dir.filePath("cast07.mat"));
    QVERIFY(!confirms_overwrite);
    QCOMPARE(request.files, QStringList({dir.filePath("cast07.mat")}));
    QCOMPARE(request.filter_index, 3);
  }

  void error_box_shows_the_lines_and_waits_for_ok() {
    QString shown;
    when_modal<QMessageBox>([&](QMessageBox* box) {
      shown = box->text();
      box->button(QMessageBox::Ok)->click();
    });
    standard_dialogs().show_error(nullptr,
                                  QStringLiteral("Check of input parameters fault!\r\n\r\nWrong density value."));
    QCOMPARE(shown, QStringLiteral("Check of input parameters fault!\n\nWrong density value."));
  }
};

int run_dialog_tests(int argc, char** argv) {
  TestDialogs tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "dialogs_test.moc"
