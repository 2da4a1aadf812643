#pragma once
// Edit fields the windows of this folder share: a text field that shows
// what is typed in upper case, and a date field typed as yyyy.mm.dd.
// GUI thread only; nothing throws.

#include <QString>

#include "platform/base/date.h"

class QLineEdit;
class QWidget;

namespace till::siblings {

// Turns what the user types into `f` to upper case as it is typed, the
// cursor kept where it was. Text set by the program is left as given.
void upperAsTyped(QLineEdit* f);

// A date field named `name` in `parent`, masked "9999.99.99".
QLineEdit* dateField(QWidget* parent, const char* name);

// A date as a date field shows it: "2023.03.14", empty for the empty date.
QString dateText(const Date& d);

}  // namespace till::siblings
