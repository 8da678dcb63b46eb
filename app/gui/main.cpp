// quenor: the desktop window of the batch processor.
#include <QApplication>

#include "app/gui/main_window.h"
#include "app/registry.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quenor"));
  // The settings record lives for the whole process; the window loads it and stores it on close.
  Tsettings settings;
  TForm1 window(settings, standard_dialogs(), default_store_path());
  window.show();
  return QApplication::exec();
}
