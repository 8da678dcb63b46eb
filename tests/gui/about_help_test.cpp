// The About box (texts from the program identity, the credit label, the OK button, size and
// place) and the help command with its two error texts; the help-location command that the
// install step uses to record where the guide is.
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "app/gui/about_box.h"
#include "app/gui/help_launcher.h"
#include "app/plot/text_codec.h"
#include "gui_fixture.h"
#include "suites.h"

namespace {

// qFatal ends the whole run if the window never appears, because later geometry and click checks
// need a mapped window.
void show_and_wait(QWidget* widget) {
  widget->show();
  widget->activateWindow();
  if (!QTest::qWaitForWindowExposed(widget)) qFatal("window not exposed");
}

}  // namespace

class TestAboutHelp : public QObject {
  Q_OBJECT

 private slots:
  void about_box_shows_the_program_identity() {
    Twindow_fixture fixture;
    TForm1& window = fixture.open_window();
    // The main window is moved to a known place so the centring check has a fixed reference.
    window.move(100, 100);
    show_and_wait(&window);
    TAboutBox* about = window.about_box();
    QCOMPARE(about->windowTitle(), QStringLiteral("Info"));
    QCOMPARE(control<QLabel>(about, "ProductName")->text(), QStringLiteral("Vuvar azu"));
    QVERIFY(!control<QLabel>(about, "ProgramIcon")->pixmap().isNull());
    QVERIFY(control<QPushButton>(about, "OKButton")->isDefault());

    // The texts come from the identity at activation; changing it shows through.
    fixture.settings.program_version = "9.99";
    for (int opening = 0; opening < 2; ++opening) {
      show_and_wait(about);
      QCOMPARE(control<QLabel>(about, "Version")->text(), QStringLiteral("Quenor 9.99"));
      QCOMPARE(control<QLabel>(about, "Label1")->text(), QStringLiteral("13.08.2009"));
      // Equal minimum and maximum sizes mean the box cannot be resized.
      QCOMPARE(about->minimumSize(), about->maximumSize());
      const QPoint offset = about->frameGeometry().center() - window.frameGeometry().center();
      // Allows the two frame centres to differ by up to 4 pixels in Manhattan length.
      QVERIFY2(offset.manhattanLength() <= 4,
               qPrintable(QStringLiteral("off centre by %1,%2").arg(offset.x()).arg(offset.y())));
      QTest::mouseClick(control<QPushButton>(about, "OKButton"), Qt::LeftButton);
      QVERIFY(!about->isVisible());
      // OK must close the box with the Accepted result, on every opening.
      QCOMPARE(about->result(), static_cast<int>(QDialog::Accepted));
    }
  }

  // Only a right press held with no move and no release shows the second credit. A move, a
  // release, or any other button leaves the normal text.
  void credit_label_follows_the_right_button_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("move_after");
    QTest::addColumn<bool>("release_after");
    QTest::addColumn<bool>("second_credit");
    QTest::newRow("right pressed") << static_cast<int>(Qt::RightButton) << false << false << true;
    QTest::newRow("right pressed, moved") << static_cast<int>(Qt::RightButton) << true << false << false;
    QTest::newRow("right pressed, released") << static_cast<int>(Qt::RightButton) << false << true << false;
    QTest::newRow("left pressed") << static_cast<int>(Qt::LeftButton) << false << false << false;
    QTest::newRow("middle pressed") << static_cast<int>(Qt::MiddleButton) << false << false << false;
  }

  void credit_label_follows_the_right_button() {
    QFETCH(int, button);
    QFETCH(bool, move_after);
    QFETCH(bool, release_after);
    QFETCH(bool, second_credit);
    Tsettings settings;
    TAboutBox about(settings);
    show_and_wait(&about);
    auto* comments = control<QLabel>(&about, "Comments");
    const QString normal = comments->text();
    QVERIFY(!normal.isEmpty());
    const QPoint inside = comments->rect().center();
    // The check after the optional move or release sees the state mid-gesture. The later release
    // always brings back the normal text.
    QTest::mousePress(comments, static_cast<Qt::MouseButton>(button), {}, inside);
    if (move_after) QTest::mouseMove(comments, inside + QPoint(1, 0));
    if (release_after) QTest::mouseRelease(comments, static_cast<Qt::MouseButton>(button), {}, inside);
    // The second credit is the normal text with "source code by " in front.
    QCOMPARE(comments->text(), second_credit ? QStringLiteral("source code by ") + normal : normal);
    if (!release_after) QTest::mouseRelease(comments, static_cast<Qt::MouseButton>(button), {}, inside);
    QCOMPARE(comments->text(), normal);
  }

  void help_opens_the_recorded_guide_or_says_why_not_data() {
    // An empty recorded name means no location is written to the store at all.
    QTest::addColumn<QString>("recorded");  // "" none, else a name in the scratch directory
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("error");  // "" none, "missing" not-found + location, "link"
    QTest::newRow("no location recorded") << "" << false << true << "missing";
    QTest::newRow("location of a missing file") << "help/index.html" << false << true << "missing";
    QTest::newRow("no application for the document") << "help/index.html" << true << false << "link";
    QTest::newRow("opened") << "help/index.html" << true << true << "";
  }

  void help_opens_the_recorded_guide_or_says_why_not() {
    QFETCH(QString, recorded);
    QFETCH(bool, exists);
    QFETCH(bool, opens);
    QFETCH(QString, error);
    Twindow_fixture fixture;
    // The guide path is absolute, inside the fixture's scratch directory.
    const QString guide = recorded.isEmpty() ? QString() : fixture.path(recorded);
    if (!guide.isEmpty()) {
      std::string msg;
      // The location is stored before the window opens. msg carries the failure reason into the
      // assertion message.
      QVERIFY2(record_help_path(to_path(guide), fixture.store_path(), msg), msg.c_str());
    }
    if (exists) {
      QDir().mkpath(fixture.path("help"));
      write_file(guide, "<html><body>guide</body></html>");
    }
    // Sets whether the scripted opening of the guide's URL reports success.
    fixture.script.url_opens = opens;
    TForm1& window = fixture.open_window();
    control<QAction>(&window, "Usehelpsystem1")->trigger();

    // For a missing guide the error text has the guide path appended with no separator, and no URL
    // is opened.
    if (error == QLatin1String("missing")) {
      QCOMPARE(fixture.script.errors,
               QStringList(
                   {"The help file (help\\replace.html) was not found!please check the programm directory!" + guide}));
      QVERIFY(fixture.script.urls.isEmpty());
      return;
    }
    // In the link-error and success rows the guide is opened exactly once, as a local file URL.
    QCOMPARE(fixture.script.urls, QList<QUrl>({QUrl::fromLocalFile(guide)}));
    if (error == QLatin1String("link")) {
      QCOMPARE(fixture.script.errors,
               QStringList({"There exist no link for *.html files!\r\nPlease generate a link between the *.html "
                            "extention and your standard internet browser\r\nbefor using this help system!"}));
    } else {
      QVERIFY(fixture.script.errors.isEmpty());
    }
    // The program only reads the location.
    QCOMPARE(help_path(fixture.store_path()), to_path(guide));
  }

  void help_location_command_records_an_absolute_path() {
    Twindow_fixture fixture;
    const QString store = fixture.path("store.reg");
    write_file(store, "REGEDIT4\r\n");  // a named store must exist
    QProcess record;
    record.setWorkingDirectory(fixture.dir.path());
    // The path is given relative to the process's working directory and must be stored resolved
    // against it.
    record.start(QStringLiteral(QUENOR_CLI), {"help-location", "--store", store, "guide/index.html"});
    // Each command-line run gets up to 60 seconds.
    QVERIFY(record.waitForFinished(60000));
    QCOMPARE(record.exitCode(), 0);
    QCOMPARE(from_path(help_path(to_path(store))), fixture.path("guide/index.html"));

    QProcess show;
    // Without a file argument the command prints the stored location instead of recording one.
    show.start(QStringLiteral(QUENOR_CLI), {"help-location", "--store", store});
    QVERIFY(show.waitForFinished(60000));
    QCOMPARE(show.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(show.readAllStandardOutput()).trimmed(), fixture.path("guide/index.html"));
  }
};

// Returns qExec's result, nonzero when any test failed.
int run_about_help_tests(int argc, char** argv) {
  TestAboutHelp tests;
  return QTest::qExec(&tests, argc, argv);
}

#include "about_help_test.moc"
