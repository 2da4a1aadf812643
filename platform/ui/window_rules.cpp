#include "platform/ui/window_rules.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QTranslator>
#include <algorithm>

namespace till::ui {

namespace {

constexpr const char* kEnterButton = "tillEnterButton";

bool oneLineField(QWidget* w) {
  return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w);
}

QPushButton* enterButtonOf(QWidget* window) {
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->property(kEnterButton).toBool() && b->window() == window && b->isVisible()) return b;
  return nullptr;
}

// The focus goes to the next control that Tab would reach.
void moveFocusOn(QWidget* from) {
  for (QWidget* next = from->nextInFocusChain(); next && next != from; next = next->nextInFocusChain()) {
    if (next->window() != from->window() || !next->isVisible() || !next->isEnabled()) continue;
    if (!(next->focusPolicy() & Qt::TabFocus) || next->focusProxy()) continue;
    if (next->isAncestorOf(from) || from->isAncestorOf(next)) continue;
    next->setFocus(Qt::TabFocusReason);
    return;
  }
}

class WindowRules final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* e) override {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !w->isWindow()) return false;
    if (e->type() == QEvent::Show) {
      settleButtons(w);
      return false;
    }
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
    if (k->modifiers() & ~Qt::KeypadModifier) return false;
    // Here the key has passed the focused control without being taken.
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() != w) focus = nullptr;
    if (auto* b = qobject_cast<QAbstractButton*>(focus)) {
      if (b->isEnabled()) b->click();
    } else if (QPushButton* def = enterButtonOf(w)) {
      if (def->isEnabled()) def->click();
    } else if (focus && (oneLineField(focus) || oneLineField(focus->parentWidget()))) {
      moveFocusOn(focus);
    }
    return true;
  }

 private:
  // The default button a window chose before it was shown keeps the role;
  // every other loses it, so that Qt does not hand it to the first button.
  static void settleButtons(QWidget* window) {
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
      if (b->window() != window) continue;
      if (b->isDefault() || b->property(kEnterButton).toBool()) {
        b->setProperty(kEnterButton, true);
        continue;
      }
      b->setAutoDefault(false);
    }
  }
};

bool& polishLoaded() {
  static bool loaded = false;
  return loaded;
}

}  // namespace

void installWindowRules() {
  static WindowRules* rules = nullptr;
  if (rules || !qApp) return;
  rules = new WindowRules(qApp);
  qApp->installEventFilter(rules);
  auto* qt = new QTranslator(qApp);
  if (qt->load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt);
    polishLoaded() = true;
  } else {
    delete qt;
  }
}

bool polishQtTexts() { return polishLoaded(); }

int titleRoom(const QString& title, const QWidget* near) {
  QFont f = QApplication::font("QMdiSubWindowTitleBar");
  f.setBold(true);
  // The bar's own icon, its three buttons and its margins.
  constexpr int kBarExtras = 160;
  const int want = QFontMetrics(f).horizontalAdvance(title) + kBarExtras;
  QScreen* s = near && near->screen() ? near->screen() : QGuiApplication::primaryScreen();
  return s ? std::min(want, s->availableGeometry().width()) : want;
}

void keepOnScreen(QWidget* window) {
  QScreen* s = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect area = s->availableGeometry();
  const QRect f = window->frameGeometry();
  if (area.contains(f)) return;
  QRect r(QPoint(0, 0), f.size());
  r.moveCenter(area.center());
  r.moveTop(std::max(r.top(), area.top()));
  r.moveLeft(std::max(r.left(), area.left()));
  window->move(r.topLeft());
}

void centreOnScreen(QWidget* window) {
  QScreen* s = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect area = s->availableGeometry();
  QRect r(QPoint(0, 0), window->frameGeometry().size());
  r.moveCenter(area.center());
  r.moveTop(std::max(r.top(), area.top()));
  r.moveLeft(std::max(r.left(), area.left()));
  window->move(r.topLeft());
}

QString widestText(int chars) { return QString(std::max(chars, 0), QLatin1Char('W')); }

void fitField(QLineEdit* field, const QString& longest) {
  const QFontMetrics fm(field->font());
  const QMargins tm = field->textMargins();
  const QMargins cm = field->contentsMargins();
  // Qt keeps two pixels of room on each side of a field's text, and one
  // for the cursor.
  const int inner = fm.horizontalAdvance(longest) + 2 * 2 + 1 + tm.left() + tm.right() + cm.left() + cm.right();
  QStyleOptionFrame opt;
  opt.initFrom(field);
  opt.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, field) : 0;
  const QSize need =
      field->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(inner, fm.height()), field);
  field->setMinimumWidth(std::max(field->minimumWidth(), need.width()));
}

int cellTextRoom(const QTableView* view, int column) {
  // The item's text margin on each side, as the item delegate draws it.
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  return view->columnWidth(column) - 2 * margin - (view->showGrid() ? 1 : 0);
}

void fitColumn(QTableView* view, int column, const QString& longest) {
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  int need = QFontMetrics(view->font()).horizontalAdvance(longest) + 2 * margin + (view->showGrid() ? 1 : 0);
  if (QHeaderView* h = view->horizontalHeader(); h && !h->isHidden()) need = std::max(need, h->sectionSizeHint(column));
  if (view->columnWidth(column) < need) view->setColumnWidth(column, need);
}

}  // namespace till::ui
