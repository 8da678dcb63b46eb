// Shared pieces of the window tests: dialogs answered by a script, a scratch directory with
// its own settings store, widget lookup by control name, and small file makers.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>

#include "app/gui/main_window.h"
#include "app/gui/window_dialogs.h"
#include "app/settings.h"

// What the scripted dialogs answer, and what they were asked.
struct Tdialog_script {
  bool open_confirm = true;
  QStringList open_answer;
  int open_filter = 1;
  bool save_confirm = true;
  QString save_answer;                // the confirmed file name of the save dialog
  std::function<void()> during_save;  // runs while the save dialog is "open"
  bool url_opens = true;

  QList<Tfile_dialog> open_requests;
  QList<Tfile_dialog> save_requests;
  QStringList errors;
  QList<QUrl> urls;
};

Twindow_dialogs scripted_dialogs(Tdialog_script& script);

// A scratch directory with a store path inside; a window created through it uses both.
struct Twindow_fixture {
  QTemporaryDir dir;
  Tdialog_script script;
  Tsettings settings;
  std::unique_ptr<TForm1> window;

  std::string store_path() const;
  QString path(const QString& name) const { return dir.filePath(name); }
  TForm1& open_window();
};

// The child of `parent` with that object name; fails the running test when missing.
template <class T>
T* control(QObject* parent, const char* name) {
  T* found = parent->findChild<T*>(QString::fromLatin1(name));
  if (found == nullptr) qFatal("no control %s", name);
  return found;
}

void write_file(const QString& path, const std::string& content);
// A TOB file with the given column names (8-bit texts), units and one data row.
std::string tob_content(const std::vector<std::string>& names);
// The text a setting holds, as the store shows it.
QString setting_text(const Tsettings& settings, const char* name);
// Every stored setting as text, for before/after comparisons.
QStringList all_settings(const Tsettings& settings);
