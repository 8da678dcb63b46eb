// quenor: the desktop window of the batch processor.
#include <QApplication>
#include <QIcon>

#include "app/gui/main_window.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quenor"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/quenor/logo.png")));
  // The settings record lives for the whole process; the window loads it and stores it on close.
  Tsettings settings;
  TForm1 window(settings);
  window.show();
  return QApplication::exec();
}
