/*
 * Finds the user guide's path through the store and opens it with the desktop's default
 * application, reporting a missing file or a failure to open it in an error box.
 */
#include "app/gui/help_launcher.h"

#include <QFileInfo>

#include "app/plot/text_codec.h"
#include "app/settings.h"

void show_help(QWidget* owner, const Twindow_dialogs& dialogs, const std::string& store_path) {
  const std::string path = help_path(store_path);
  const QString file = from_path(path);
  if (file.isEmpty() || !QFileInfo::exists(file)) {
    dialogs.show_error(owner, from_cp1252(help_not_found_text) + file);
    return;
  }
  if (!dialogs.open_url(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()))) {
    dialogs.show_error(owner, from_cp1252(help_association_text));
  }
}
