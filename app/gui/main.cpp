// quenor [FILE...]: the desktop window of the batch processor; files named here start in the
// input list.
#include <QApplication>
#include <QIcon>

#include "app/gui/main_window.h"
#include "app/interrupt.h"

int main(int argc, char** argv) {
  settle_files_on_interrupt("quenor");
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quenor"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/quenor/logo.png")));
  // The settings record lives for the whole process; the window loads it and stores it on close.
  Tsettings settings;
  TForm1 window(settings);
  window.add_named_files(QApplication::arguments().mid(1));
  window.show();
  return QApplication::exec();
}
