/*
 * Builds line edits that upper-case typing or hold a masked date, and the text for such dates.
 */
#include "siblings/edit_fields.h"

#include <QLineEdit>

#include "platform/base/cp1250.h"

namespace till::siblings {

void upperAsTyped(QLineEdit* f) {
  // textEdited fires for typing but not for setText(), so the replacement below does not call this
  // handler again.
  QObject::connect(f, &QLineEdit::textEdited, f, [f](const QString& t) {
    if (t == t.toUpper()) return;
    const int at = f->cursorPosition();
    f->setText(t.toUpper());
    f->setCursorPosition(at);
  });
}

QLineEdit* dateField(QWidget* parent, const char* name) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(QString::fromLatin1(name));
  f->setInputMask(QStringLiteral("9999.99.99"));
  return f;
}

QString dateText(const Date& d) { return d.isEmpty() ? QString() : cp1250::toQString(d.toText()); }

}  // namespace till::siblings
