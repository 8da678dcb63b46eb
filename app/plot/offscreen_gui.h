// Drawing without a display: the figures need a Qt application for fonts; the command line
// and the benchmarks create one on Qt's offscreen platform.
#pragma once

#include <QGuiApplication>
#include <memory>

// Creates a QGuiApplication on the offscreen platform unless an application already exists
// (passing on only Qt's critical messages), and ends it on destruction.
class Toffscreen_gui {
 public:
  Toffscreen_gui();
  ~Toffscreen_gui();
  Toffscreen_gui(const Toffscreen_gui&) = delete;
  Toffscreen_gui& operator=(const Toffscreen_gui&) = delete;

 private:
  int argc_ = 1;
  char name_[16] = "quenor";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> application_;
};
