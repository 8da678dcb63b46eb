/*
 * Builds a fixed-size dialog with a logo, the product name, version and date labels, a notice, a
 * credit label and an OK button that accepts it. The version and date texts are read from the
 * settings record each time the dialog is activated or shown, so the dialog holds a reference to
 * that record, which must outlive it. The dialog filters the credit label's events: a right-button
 * press swaps in the second credit text, and any release or mouse move puts the first one back.
 */
#include "app/gui/about_box.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>

#include "app/plot/text_codec.h"

namespace {

constexpr const char* credit_name = "Quenor developers";

}  // namespace

TAboutBox::TAboutBox(const Tsettings& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("Info"));

  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("ProgramIcon"));
  picture->setPixmap(QPixmap(QStringLiteral(":/quenor/logo.png")));
  picture->setScaledContents(true);
  // Scaled contents in a fixed 96 by 96 square make a logo of any pixel size fill the same space.
  picture->setFixedSize(96, 96);

  auto* product_name = new QLabel(QStringLiteral("Vuvar azu"), this);
  product_name->setObjectName(QStringLiteral("ProductName"));
  QFont large = product_name->font();
  // The title font grows by a factor of 1.6 from the label's own font, so a 9 point font becomes
  // 14.4 points.
  large.setPointSizeF(large.pointSizeF() * 1.6);
  large.setBold(true);
  product_name->setFont(large);

  version_ = new QLabel(this);
  version_->setObjectName(QStringLiteral("Version"));
  date_ = new QLabel(this);
  date_->setObjectName(QStringLiteral("Label1"));

  auto* notice = new QLabel(QStringLiteral("Turbulence profiles from microstructure profiler recordings.\n"
                                           "Made by the Quenor developers; free to use, study and change."),
                            this);
  notice->setObjectName(QStringLiteral("Copyright"));

  comments_ = new QLabel(credit_text(), this);
  comments_->setObjectName(QStringLiteral("Comments"));
  // Mouse tracking lets moves without a held button reach the filter too, so merely moving over
  // the label restores the first credit text.
  comments_->setMouseTracking(true);
  comments_->installEventFilter(this);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OKButton"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QGridLayout(this);
  // The logo spans rows 0 to 3 of column 0 and the texts stack beside it in column 1; the notice
  // and the button below span both columns.
  layout->addWidget(picture, 0, 0, 4, 1, Qt::AlignTop);
  layout->addWidget(product_name, 0, 1);
  layout->addWidget(version_, 1, 1);
  layout->addWidget(date_, 2, 1);
  layout->addWidget(comments_, 3, 1, Qt::AlignTop);
  layout->addWidget(notice, 4, 0, 1, 2);
  layout->addWidget(ok, 5, 0, 1, 2, Qt::AlignHCenter);
  layout->setColumnMinimumWidth(1, 220);
  // A fixed size constraint keeps the dialog at its layout's size hint, so the user cannot resize
  // it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString TAboutBox::credit_text() { return QString::fromLatin1(credit_name); }

QString TAboutBox::second_credit_text() { return QStringLiteral("source code by ") + credit_text(); }

bool TAboutBox::event(QEvent* event) {
  // Activation sets the texts; showing does too, for window systems that activate late.
  if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show) {
    version_->setText(from_cp1252(settings_.program_name + " " + settings_.program_version));
    date_->setText(from_cp1252(settings_.program_date));
  }
  return QDialog::event(event);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == comments_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        // The cast holds because the event type was checked first; only the right button switches
        // the text.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
          comments_->setText(second_credit_text());
        }
        break;
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove: comments_->setText(credit_text()); break;
      default: break;
    }
  }
  // The base result is returned, so the filter never swallows an event and the label still gets
  // every event the filter saw.
  return QDialog::eventFilter(watched, event);
}
