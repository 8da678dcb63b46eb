// Runs every window test suite in one application on a private configuration directory.
#include <QApplication>
#include <QTemporaryDir>

#include "suites.h"

int main(int argc, char** argv) {
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication application(argc, argv);
  int status = 0;
  status |= run_codec_tests(argc, argv);
  status |= run_window_tests(argc, argv);
  status |= run_run_tests(argc, argv);
  status |= run_about_help_tests(argc, argv);
  status |= run_dialog_tests(argc, argv);
  status |= run_profile_tests(argc, argv);
  status |= run_layout_tests(argc, argv);
  return status;
}
