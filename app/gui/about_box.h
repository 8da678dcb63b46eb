// The About box: logo, product name, program name and version, date, maker's notice and credit.
#pragma once

#include <QDialog>

#include "app/settings.h"

class QLabel;

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  TAboutBox(const Tsettings& settings, QWidget* parent = nullptr);

  // The credit label's two texts: normally the name, while the right button is held the second.
  static QString credit_text();
  static QString second_credit_text();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const Tsettings& settings_;
  QLabel* version_ = nullptr;
  QLabel* date_ = nullptr;
  QLabel* comments_ = nullptr;
};
