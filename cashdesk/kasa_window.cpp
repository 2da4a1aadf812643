#include "cashdesk/kasa_window.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <array>

#include "framework/settings/globals.h"
#include "framework/text/amounts.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"

namespace till::cashdesk {

namespace {

std::array<PageFactory, 6>& factories() {
  static std::array<PageFactory, 6> f;
  return f;
}

std::function<void()>& exitHook() {
  static std::function<void()> h;
  return h;
}

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

bool hasRight(char right) { return globals::text("has_status").find(right) != std::string::npos; }

std::string trimmed(const char* name) { return textpl::trim(globals::text(name)); }

}  // namespace

void setPageFactory(int page, PageFactory factory) {
  if (page >= 1 && page <= 5) factories()[static_cast<size_t>(page)] = std::move(factory);
}

void setExitHook(std::function<void()> hook) { exitHook() = std::move(hook); }

KasaWindow::KasaWindow(QWidget* parent) : QWidget(parent), pole_data_(Clock::today()) {
  setObjectName(QStringLiteral("kasa"));
  setAttribute(Qt::WA_AlwaysShowToolTips);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* user = new QLabel(q("Użytkownik"), this);
  lab_nazwisko_ = new QLabel(this);
  lab_nazwisko_->setObjectName(QStringLiteral("lab_nazwisko"));
  command2_ = new QPushButton(q("Wyloguj użytkownika"), this);
  command2_->setObjectName(QStringLiteral("Command2"));
  bt_end_ = new QPushButton(q("KONIEC PRACY"), this);
  bt_end_->setObjectName(QStringLiteral("bt_end"));
  // Tab walks the pages' fields, never onto leaving the program.
  command2_->setFocusPolicy(Qt::ClickFocus);
  bt_end_->setFocusPolicy(Qt::ClickFocus);
  lab_czas_ = new QLabel(this);
  lab_czas_->setObjectName(QStringLiteral("lab_czas"));
  lab_kurs_ = new QLabel(q("kurs euro:"), this);
  lab_kurs_->setObjectName(QStringLiteral("lab_kurs"));
  top->addWidget(user);
  top->addWidget(lab_nazwisko_);
  top->addWidget(command2_);
  top->addWidget(bt_end_);
  top->addStretch();
  top->addWidget(lab_kurs_);
  top->addWidget(lab_czas_);
  for (const auto& [name, text] : {std::pair{"lab_kw1", "Kwota zbiorcza:"}, std::pair{"lab_kw2", ""},
                                   std::pair{"lab_ro1", "Pozostało do rozliczenia:"}, std::pair{"lab_ro2", ""}}) {
    auto* l = new QLabel(q(text), this);
    l->setObjectName(QString::fromLatin1(name));
    l->hide();
    top->addWidget(l);
  }
  auto* crc = new QPushButton(q("test CRC"), this);
  crc->setObjectName(QStringLiteral("Command1"));
  crc->hide();
  layout->addLayout(top);

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("pages"));
  const char* captions[] = {"Bieżące płatności", "Inne operacje kasowe", "Archiwum dokumentów",
                            "Rozliczenia i inne raporty", "Parametry"};
  for (int page = 1; page <= 5; ++page) {
    const PageFactory& make = factories()[static_cast<size_t>(page)];
    QWidget* w = make ? make(*this) : nullptr;
    if (!w) w = new QWidget;
    w->setObjectName(QStringLiteral("page%1").arg(page));
    pages_->addTab(w, q(captions[page - 1]));
  }
  layout->addWidget(pages_);

  lab_czas_->setText(cp1250::toQString(pole_data_.toText() + " - " + textpl::trim(amounts::dzien(pole_data_)) + " "));
  showUser();
  ktr_flt = 0;
  pages_->setTabEnabled(0, hasRight('K') || hasRight('B'));
  pages_->setCurrentIndex(1);

  connect(bt_end_, &QPushButton::clicked, this, [this] {
    if (exitHook())
      exitHook()();
    else
      close();
  });
  activate();
}

void KasaWindow::showUser() {
  lab_nazwisko_->setText(cp1250::toQString(trimmed("has_imie") + " " + trimmed("has_nazwisko")));
  QPalette p = lab_nazwisko_->palette();
  p.setColor(QPalette::WindowText, hasRight('A') ? Qt::red : Qt::black);
  lab_nazwisko_->setPalette(p);
}

void KasaWindow::activate() {
  std::string title = trimmed("ap_name") + "   " + trimmed("ap_ver") + "    ";
  const std::string central = trimmed("tkb_cent_adr");
  if (!central.empty())
    title += " > " + central + " <";
  else
    title += trimmed("line_adr1") + " " + trimmed("line_adr2") + " " + trimmed("line_adr3");
  title += " " + globals::text("tkb_cent_dop");
  setWindowTitle(cp1250::toQString(title));
  const bool reports = hasRight('D') || hasRight('A');
  pages_->setTabEnabled(3, reports);
  pages_->setTabEnabled(4, reports);
}

bool KasaWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) activate();
  return QWidget::event(e);
}

QObject* openKasaWindow() {
  auto* w = new KasaWindow;
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->resize(1000, 700);
  if (QScreen* s = QGuiApplication::primaryScreen()) w->move(s->availableGeometry().center() - w->rect().center());
  w->show();
  return w;
}

}  // namespace till::cashdesk
