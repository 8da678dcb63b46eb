// quenor-screenshots OUT_DIR RESULT_DIR INPUT_FILE...: renders the pictures of README and the guide. It
// opens the main window on a private settings store, lists the input files, previews the first
// one, shows the configuration page and the About box, runs the batch into RESULT_DIR
// (answering the dialogs itself; an input that does not exist gives the picture taken while
// its error box is up), previews the first result, shows its Profile page, opens the spectra of
// a section of the first input and saves each view as a PNG file in OUT_DIR. Run it under a display, e.g. xvfb-run.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "app/gui/about_box.h"
#include "app/gui/control_names.h"
#include "app/gui/main_window.h"
#include "app/gui/profile_page.h"
#include "app/plot/text_codec.h"

namespace {

void settle(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget* widget, const QString& file) {
  settle(150);
  if (!widget->grab().save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() < 4) {
    std::fprintf(stderr, "usage: quenor-screenshots OUT_DIR RESULT_DIR INPUT_FILE...\n");
    return 2;
  }
  const QDir out(arguments[1]);
  QStringList inputs;
  for (qsizetype i = 3; i < arguments.size(); ++i) inputs.append(QFileInfo(arguments[i]).absoluteFilePath());
  QTemporaryDir work;
  const QString results = QFileInfo(arguments[2]).absoluteFilePath();
  if (!out.exists() || !QDir(results).exists() || !work.isValid()) {
    std::fprintf(stderr, "missing directory %s or %s\n", qPrintable(arguments[1]), qPrintable(results));
    return 2;
  }

  QStringList answer = inputs;
  QWidget* window_for_errors = nullptr;
  bool ok = true;
  Twindow_dialogs dialogs;
  dialogs.open_files = [&answer](QWidget*, Tfile_dialog& dialog) {
    dialog.files = answer;
    return true;
  };
  dialogs.save_file = [&results](QWidget*, Tfile_dialog& dialog) {
    dialog.files = {results + QLatin1Char('/') + dialog.file_name};
    return true;
  };
  dialogs.show_error = [&](QWidget*, const QString& text) {
    std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    if (window_for_errors != nullptr)
      ok = save(window_for_errors, out.filePath(QStringLiteral("window-running.png"))) && ok;
  };
  dialogs.open_url = [](const QUrl&) { return false; };

  Tsettings settings;
  TForm1 window(settings, dialogs, to_path(work.filePath(QStringLiteral("user.reg"))));
  window.move(40, 40);
  window.show();
  window.activateWindow();
  settle(300);
  window.updatecontrols();

  window.select_files();
  auto* list = window.findChild<QListWidget*>(QString::fromLatin1(control_name::file_list));
  auto* pages = window.findChild<QTabWidget*>(QString::fromLatin1(control_name::pages));
  list->setCurrentRow(0);
  window.preview();
  ok = save(&window, out.filePath(QStringLiteral("window-files.png"))) && ok;

  // The configuration page at the window's stored size: its groups wrap to fit.
  pages->setCurrentIndex(1);
  settle(200);
  ok = save(&window, out.filePath(QStringLiteral("window-configuration.png"))) && ok;
  pages->setCurrentIndex(0);
  settle(200);

  TAboutBox* about = window.about_box();
  about->show();
  about->activateWindow();
  ok = save(about, out.filePath(QStringLiteral("about.png"))) && ok;
  about->close();

  window_for_errors = &window;
  QEventLoop until_finished;
  QObject::connect(&window, &TForm1::run_finished, &until_finished, &QEventLoop::quit);
  window.processdata();
  if (window.running()) until_finished.exec();
  window_for_errors = nullptr;

  answer.clear();
  for (const QFileInfo& result : QDir(results).entryInfoList({QStringLiteral("*_eps.*")}, QDir::Files, QDir::Name)) {
    answer.append(result.absoluteFilePath());
  }
  if (answer.isEmpty()) {
    std::fprintf(stderr, "the run wrote no result file\n");
    return 1;
  }
  window.add_files();
  list->setCurrentRow(static_cast<int>(list->row(list->findItems(answer.front(), Qt::MatchExactly).front())));
  window.preview();
  ok = save(&window, out.filePath(QStringLiteral("window-results.png"))) && ok;

  pages->setCurrentWidget(window.profile_page());
  // The page loads its file off the window thread.
  while (window.profile_page()->loading()) settle(50);
  TProfileView* view = window.profile_page()->view();
  const Tprofile_layout layout = view->current_layout();
  if (!layout.panels.empty()) {
    // The crosshair at a third of the depth, as a user's cursor would put it.
    const QRectF plot = layout.panels.front().plot;
    view->point_at(plot.top() + plot.height() / 3);
  }
  ok = save(&window, out.filePath(QStringLiteral("window-profile.png"))) && ok;

  // The spectra dialog: the first input's profile, a click at a third of its depth.
  list->setCurrentRow(static_cast<int>(list->row(list->findItems(inputs.front(), Qt::MatchExactly).front())));
  pages->setCurrentIndex(0);
  pages->setCurrentWidget(window.profile_page());
  while (window.profile_page()->loading()) settle(50);
  const Tprofile_layout input_layout = view->current_layout();
  if (!input_layout.panels.empty()) {
    const QRectF plot = input_layout.panels.front().plot;
    window.profile_page()->show_spectra(input_layout.coord_of(plot.top() + plot.height() / 3));
    while (window.profile_page()->loading()) settle(50);
    ok = save(window.profile_page()->spectra_dialog(), out.filePath(QStringLiteral("window-spectra.png"))) && ok;
  }
  return ok ? 0 : 1;
}
