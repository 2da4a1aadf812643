// The confirmation, the identification and the small windows.

#include "framework/family/dialogs.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "framework/settings/globals.h"
#include "framework/settings/install_settings.h"
#include "framework/users/secret_prompt.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"

namespace till::framework {
namespace {

QString screenText(std::string_view cp) { return cp1250::toQString(cp); }

// Works on its own copy and strips trailing blanks only: leading blanks stay, and a text of
// nothing but blanks becomes "". The test for "A" in show_short_dst relies on this when the field
// is stored wider than its text.
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A field of the current row as text, "" when the layout lacks it.
std::string fieldText(const tables::Table& t, std::string_view name) {
  const int i = t.fieldIndex(name);
  // A negative index means the layout has no such field. Returning here keeps value() from being
  // asked for a column that does not exist, so callers may name fields freely.
  if (i < 0) return "";
  const Value v = t.value(i);
  switch (v.type()) {
    case ValueType::Text: return rtrim(v.asText());
    case ValueType::Number: return v.asNumber().toString();
    case ValueType::Date: return v.asDate().toText();
    // A type not named above reads as empty text, so the caller cannot tell such a field from a
    // missing one.
    default: return "";
  }
}

}  // namespace

// Qt::Dialog keeps this a window of its own even when a parent is given.
MalyForm::MalyForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setWindowTitle(QStringLiteral("..."));
}

void MalyForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centring happens once; a window hidden and shown again stays where the user moved it.
  if (centred_) return;
  centred_ = true;
  // The window's own screen comes first, the primary one is the fallback, and with neither the
  // position is left to the window system. The available area leaves out task bars.
  if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
    QRect r = frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }
}

bool phraseConfirmed(std::string_view typed, std::string_view phrase) {
  // A shorter text can never match, so it is refused before the cut. With the phrase "ABC", "ab"
  // stops here, while "abcdef" is cut to "abc" and then matches in capitals.
  if (typed.size() < phrase.size()) return false;
  return textpl::up_pl(typed.substr(0, phrase.size())) == textpl::up_pl(phrase);
}

bool tak_nie(const std::string& caption, const std::function<bool(std::string_view)>& accepts) {
  // Cleared before anything can return, so a yes from an earlier prompt cannot survive a cancel or
  // a missing test.
  globals::setLogical("glob_tak", false);
  ui::PhraseRequest req;
  req.title = caption;
  req.text = cp1250::fromUtf8("Jeśli chcesz to zrobić to musisz wpisać poniżej (bez błędów) specjalne hasło...");
  req.masked = true;
  req.acceptCaption = "Gotowe";
  req.cancelCaption = "Rezygnacja";
  // Without a test nothing could be confirmed.
  if (!accepts) return false;
  // The lambda refers to this call's own parameter, so the request must not be used after
  // askPhrase has returned.
  req.accepts = [&](const std::string& typed) { return accepts(typed); };
  // Having a value is what counts, not its content: a confirmed empty text is still a yes.
  const bool ok = ui::current().askPhrase(req).has_value();
  globals::setLogical("glob_tak", ok);
  return ok;
}

bool tak_nie(const std::string& caption, const std::string& phrase) {
  return tak_nie(caption, [&](std::string_view typed) { return phraseConfirmed(typed, phrase); });
}

std::string has_og() {
  // Only Ask goes on to the prompt; the two other answers already settle the result.
  switch (openSecret(SecretKind::AdminId)) {
    case SecretGate::Ask: break;
    case SecretGate::Chosen: return "X";
    case SecretGate::Closed: return "";
  }
  ui::PhraseRequest req;
  req.title = "Logowanie";
  req.text = "Identyfikator administratora";
  req.masked = true;
  req.acceptCaption = cp1250::fromUtf8("Zatwierdź");
  req.cancelCaption = "Rezygnacja";
  // The field holds the identifier's length, and Tab leaves it as Enter does.
  req.maxLength = static_cast<int>(kAdminIdLength);
  req.tabAccepts = true;
  // Any text closes the window: a wrong identifier gets no second try and
  // no message.
  const std::optional<std::string> typed = ui::current().askPhrase(req);
  if (!typed) return "";
  // Cutting again here keeps the result independent of whether the Ui service held to maxLength.
  // Capitals come before the check because a hash of lower-case letters would differ.
  const std::string entered = textpl::up_pl(std::string_view(*typed).substr(0, kAdminIdLength));
  return installSettings().verifyAdminId(entered) ? "X" : "";
}

std::string firm_header() {
  // The blanks between the parts are fixed, so three empty address lines still give a text of
  // eight blanks.
  return "   " + textpl::trim(globals::text("line_adr1")) + "   " + textpl::trim(globals::text("line_adr2")) + "  " +
         textpl::trim(globals::text("line_adr3"));
}

ShortInfo::ShortInfo(const std::string& text, QWidget* parent) : MalyForm(parent) {
  auto* layout = new QVBoxLayout(this);
  line_ = new QLineEdit(screenText(text), this);
  line_->setReadOnly(true);
  layout->addWidget(line_);
  // The window is the timer's context object, so the call is dropped if the window is destroyed
  // sooner.
  QTimer::singleShot(kCloseAfterMs, this, &QDialog::accept);
}

void ShortInfo::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Esc accepts here, where QDialog would reject, so both keys and the timer end the window with
    // the same result.
    case Qt::Key_Escape: accept(); return;
    default: MalyForm::keyPressEvent(event);
  }
}

HistZam::HistZam(QWidget* parent) : MalyForm(parent) {
  auto* layout = new QVBoxLayout(this);
  grid_ = new QTableWidget(this);
  layout->addWidget(grid_);
}

std::vector<GridColumn> dostawcyColumns() {
  return {{"ID.", "kod", 35, true},
          {"Nazwa-1", "nazwa_1", 70, false},
          {"Nazwa-2", "nazwa_2", 100, false},
          {cp1250::fromUtf8("Skrót"), "nazwa", 70, false},
          {"NIP", "nip", 50, false}};
}

SupplierCard show_short_dst(const tables::Table& dst) {
  SupplierCard c;
  c.nazwa = fieldText(dst, "nazwa");
  c.nazwa_1 = fieldText(dst, "nazwa_1");
  c.nazwa_2 = fieldText(dst, "nazwa_2");
  c.kod_poczt = fieldText(dst, "kod_poczt");
  c.miasto = fieldText(dst, "miasto");
  c.adres = fieldText(dst, "adres");
  const int k = dst.fieldIndex("kod");
  if (k >= 0) {
    const Value v = dst.value(k);
    // The code bypasses fieldText because it needs a fixed width. When toField gives no text, four
    // asterisks stand in; a code that is not a number leaves the card's code empty.
    if (v.type() == ValueType::Number) c.kod = v.asNumber().toField(4, 0).value_or("****");
  }
  c.inf_dod = fieldText(dst, "inf_dod");
  c.nip = fieldText(dst, "nip");
  c.tel = fieldText(dst, "tel");
  c.fax = fieldText(dst, "fax");
  // The button offers the opposite of the present state. A layout without `stat_acc` reads as "",
  // which gives "Usuń".
  c.deleteCaption = fieldText(dst, "stat_acc") == "A" ? cp1250::fromUtf8("Przywróć") : cp1250::fromUtf8("Usuń");
  return c;
}

bool dostawcy(QWidget* parent) {
  tables::Table* dst = tables::workAreas().byAlias("DST");
  if (!dst) return false;
  MalyForm form(parent);
  form.setWindowTitle(screenText(cp1250::fromUtf8(" Kartoteka dostawców")));
  auto* layout = new QVBoxLayout(&form);
  auto* grid = new QTableWidget(&form);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  const std::vector<GridColumn> cols = dostawcyColumns();
  grid->setColumnCount(static_cast<int>(cols.size()));
  QStringList heads;
  std::vector<int> index;
  for (size_t i = 0; i < cols.size(); ++i) {
    heads << screenText(cols[i].caption);
    grid->setColumnWidth(static_cast<int>(i), cols[i].widthPx);
    // Field positions are looked up once, before the rows are read. A column the table lacks keeps
    // a negative index and its cells stay empty.
    index.push_back(dst->fieldIndex(cols[i].field));
  }
  grid->setHorizontalHeaderLabels(heads);
  const uint32_t keep = dst->recno();
  (void)dst->scan({}, [&](const tables::RowView& row) {
    const int r = grid->rowCount();
    grid->insertRow(r);
    for (size_t i = 0; i < cols.size(); ++i) {
      if (index[i] < 0) continue;
      const Value v = row.field(index[i]);
      std::string text = v.type() == ValueType::Text     ? rtrim(v.asText())
                         : v.type() == ValueType::Number ? v.asNumber().toString()
                                                         : std::string();
      auto* item = new QTableWidgetItem(screenText(text));
      if (cols[i].alignRight) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid->setItem(r, static_cast<int>(i), item);
    }
    // True asks the scan for the next row, so no row ends the listing early.
    return true;
  });
  // The register's record pointer is the caller's; put it back.
  if (keep >= 1 && keep <= dst->recCount()) (void)dst->goTo(keep);
  layout->addWidget(grid);
  // The grid is filled before this blocking call and belongs to the form through its layout, so it
  // goes away with it. The result says that the card was shown, not how it was closed.
  form.exec();
  return true;
}

}  // namespace till::framework
