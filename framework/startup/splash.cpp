#include "framework/startup/splash.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "framework/settings/globals.h"
#include "platform/ui/qt_ui.h"

namespace till::framework {

namespace {
constexpr int kWidth = 520, kHeight = 330;
}

Starter::Starter(const QString& pictureFile)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("starter"));
  setAttribute(Qt::WA_DeleteOnClose);
  // It goes away by itself: no box of the program stands on it.
  setProperty(ui::QtUi::kPassiveWindow, true);
  setFixedSize(kWidth, kHeight);
  const QString pic = pictureFile.isEmpty()
                          ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("baza_spl.jpg"))
                          : pictureFile;
  QPixmap pixmap;
  if (pixmap.load(pic)) {
    auto* back = new QLabel(this);
    back->setObjectName(QStringLiteral("starter_picture"));
    back->setPixmap(pixmap.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    back->setGeometry(rect());
    hasPicture_ = true;
  } else {
    setStyleSheet(QStringLiteral("QWidget#starter { background: rgb(192,192,192); }"));
  }
  const QString texts[4] = {globals::qtext("ver_sys"), globals::qtext("ver_opis").replace(QLatin1Char('\r'), QLatin1Char('\n')),
                            globals::qtext("ver_nr"), globals::qtext("ver_dat")};
  const int points[4] = {28, 13, 12, 12};
  // The version and the date lie below where the description moves after
  // five seconds, so that nothing is ever drawn over another text.
  const QRect places[4] = {{180, 30, 320, 50}, {30, 110, 470, 60}, {30, 295, 200, 24}, {300, 295, 200, 24}};
  for (int i = 0; i < 4; ++i) {
    for (int s = 1; s >= 0; --s) {  // the shadow first, so the text lies above it
      auto* l = new QLabel(texts[i], this);
      QFont f = l->font();
      f.setPointSize(points[i]);
      f.setBold(i == 0);
      l->setFont(f);
      l->setStyleSheet(s ? QStringLiteral("color: rgb(90,90,90);") : QStringLiteral("color: rgb(0,0,128);"));
      l->setGeometry(places[i].translated(s * 2, s * 2));
      labels_[i][s] = l;
    }
  }
  if (QScreen* scr = QGuiApplication::primaryScreen()) move(scr->availableGeometry().center() - rect().center());
}

void Starter::start() {
  show();
  raise();
  QTimer::singleShot(5000, this, &Starter::moveLabels);
  QTimer::singleShot(7000, this, &Starter::finish);
}

void Starter::moveLabels() {
  const QRect desc = labels_[1][0]->geometry();
  for (int s = 0; s < 2; ++s) {
    QLabel* code = labels_[0][s];
    code->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    code->move(desc.left() + s * 2, desc.top() - 25 + s * 2);
    labels_[1][s]->move(labels_[1][s]->x(), labels_[1][s]->y() + 100);
  }
}

void Starter::finish() {
  closing_ = true;
  close();
}

void Starter::closeEvent(QCloseEvent* e) {
  if (closing_) e->accept();
  else e->ignore();
}

Starter* starter() {
  auto* s = new Starter();
  s->start();
  return s;
}

}  // namespace till::framework
