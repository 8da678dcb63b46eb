/*
 * Builds the doubles the window tests run against: dialogs that record each request in a
 * Tdialog_script and answer from its fields, a window on the fixture's settings with a store file
 * in its scratch directory, and file and setting helpers. The lambdas capture the script by
 * reference, so it must outlive the returned dialogs and any window holding them.
 */
#include "gui_fixture.h"

#include <QFile>

#include "app/plot/text_codec.h"

Twindow_dialogs scripted_dialogs(Tdialog_script& script) {
  Twindow_dialogs dialogs;
  dialogs.open_files = [&script](QWidget*, Tfile_dialog& dialog) {
    // Recorded before the answer, so a cancelled request is still seen; on cancel files and
    // filter_index stay as passed.
    script.open_requests.append(dialog);
    if (!script.open_confirm) return false;
    dialog.files = script.open_answer;
    dialog.filter_index = script.open_filter;
    return true;
  };
  dialogs.save_file = [&script](QWidget*, Tfile_dialog& dialog) {
    script.save_requests.append(dialog);
    // Runs before the confirm check, so it fires even when the save is refused.
    if (script.during_save) script.during_save();
    if (!script.save_confirm) return false;
    dialog.files = {script.save_answer};
    return true;
  };
  dialogs.show_error = [&script](QWidget*, const QString& text) { script.errors.append(text); };
  dialogs.open_url = [&script](const QUrl& url) {
    script.urls.append(url);
    return script.url_opens;
  };
  return dialogs;
}

std::string Twindow_fixture::store_path() const { return to_path(dir.filePath(QStringLiteral("user.reg"))); }

TForm1& Twindow_fixture::open_window() {
  window = std::make_unique<TForm1>(settings, scripted_dialogs(script), store_path());
  return *window;
}

void write_file(const QString& path, const std::string& content) {
  QFile file(path);
  // A short write fails like a failed open, ending the run through qFatal.
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size())) {
    qFatal("cannot write %s", qPrintable(path));
  }
}

// For names {"a","b"} the last lines are "; [u] [u]", ";" and "1 1.5 2.5".
std::string tob_content(const std::vector<std::string>& names) {
  std::string text = "test header\r\nsecond line\r\n;\r\n; Datasets";
  for (const std::string& name : names) text += " " + name;
  text += "\r\n;";
  for (std::size_t i = 0; i < names.size(); ++i) text += " [u]";
  text += "\r\n;\r\n1";
  for (std::size_t i = 0; i < names.size(); ++i) text += " " + std::to_string(i + 1) + ".5";
  text += "\r\n";
  return text;
}

QString setting_text(const Tsettings& settings, const char* name) {
  std::string value;
  if (!get_setting(settings, name, value)) qFatal("no setting %s", name);
  return from_cp1252(value);
}

QStringList all_settings(const Tsettings& settings) {
  QStringList values;
  for (const std::string& name : setting_names()) {
    values.append(QString::fromStdString(name) + QLatin1Char('=') + setting_text(settings, name.c_str()));
  }
  return values;
}
