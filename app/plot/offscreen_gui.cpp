#include "app/plot/offscreen_gui.h"

#include <cstdio>

namespace {

// Qt's notes about its own environment (a missing runtime directory, say) would mix with the
// program's messages on stderr; only critical and fatal messages get through.
void pass_serious_messages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

}  // namespace

Toffscreen_gui::Toffscreen_gui() {
  if (QCoreApplication::instance() != nullptr) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(pass_serious_messages);
  application_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

Toffscreen_gui::~Toffscreen_gui() = default;
