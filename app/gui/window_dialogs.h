// The modal dialogs and the document opener the windows use, as a record of callbacks: the
// program passes the real toolkit dialogs, tests pass answers of their own.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <string_view>

class QWidget;

// One open or save dialog: what it shows, and on confirmation what the user chose.
struct Tfile_dialog {
  QString title;
  QString directory;     // initial directory
  QString file_name;     // proposed file name (save dialog)
  QStringList filters;   // toolkit name filters, one per filter entry
  int filter_index = 1;  // 1-based entry preselected; on confirmation the entry left selected
  QStringList files;     // on confirmation: the chosen files, absolute paths
};

struct Twindow_dialogs {
  // Open dialog with multiple selection; true when confirmed with at least one file.
  std::function<bool(QWidget* owner, Tfile_dialog& dialog)> open_files;
  // Save dialog; true when confirmed, the name in files[0].
  std::function<bool(QWidget* owner, Tfile_dialog& dialog)> save_file;
  // Modal error box with an OK button; returns when the user has acknowledged it.
  std::function<void(QWidget* owner, const QString& text)> show_error;
  // Hands a document to the desktop's default application; false when that failed.
  std::function<bool(const QUrl& url)> open_url;
};

// The toolkit's dialogs, message box and desktop services.
Twindow_dialogs standard_dialogs();

// Turns a filter text of the form "label|patterns|label|patterns" (patterns separated by ';')
// into toolkit name filters "label (patterns)", the label's blanks simplified as the toolkit
// does; "*.*" becomes "*", which matches every file.
QStringList name_filters(std::string_view filter_text);
