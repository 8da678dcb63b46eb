#include "app/gui/window_dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

#include "app/plot/text_codec.h"

namespace {

bool run_file_dialog(QWidget* owner, Tfile_dialog& dialog, QFileDialog::AcceptMode mode) {
  QFileDialog box(owner, dialog.title, dialog.directory);
  box.setAcceptMode(mode);
  if (mode == QFileDialog::AcceptOpen) {
    box.setFileMode(QFileDialog::ExistingFiles);
  } else {
    box.setFileMode(QFileDialog::AnyFile);
    // Only the directory of the answer is used, so an existing name needs no confirmation.
    box.setOption(QFileDialog::DontConfirmOverwrite);
  }
  box.setNameFilters(dialog.filters);
  // The dialog keeps its own, whitespace-simplified copies of the filters: select and look up
  // entries by position in that list.
  const QStringList filters = box.nameFilters();
  if (dialog.filter_index >= 1 && dialog.filter_index <= filters.size()) {
    box.selectNameFilter(filters[dialog.filter_index - 1]);
  }
  if (!dialog.file_name.isEmpty()) box.selectFile(dialog.file_name);
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
  dialog.files = box.selectedFiles();
  const qsizetype chosen = filters.indexOf(box.selectedNameFilter());
  if (chosen >= 0) dialog.filter_index = static_cast<int>(chosen) + 1;
  return true;
}

}  // namespace

Twindow_dialogs standard_dialogs() {
  Twindow_dialogs dialogs;
  dialogs.open_files = [](QWidget* owner, Tfile_dialog& dialog) {
    return run_file_dialog(owner, dialog, QFileDialog::AcceptOpen);
  };
  dialogs.save_file = [](QWidget* owner, Tfile_dialog& dialog) {
    return run_file_dialog(owner, dialog, QFileDialog::AcceptSave);
  };
  dialogs.show_error = [](QWidget* owner, const QString& text) {
    // Messages separate their lines by CR LF; the box breaks lines at LF alone.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox::critical(owner, QString(), shown, QMessageBox::Ok);
  };
  dialogs.open_url = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return dialogs;
}

QStringList name_filters(std::string_view filter_text) {
  const QStringList parts = from_cp1252(filter_text).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    }
    filters.append(parts[i].simplified() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
  }
  return filters;
}
