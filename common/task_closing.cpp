/*
 * Shows one CRM task and writes its closing into the task row. The constructor builds the controls
 * and copies the customer and the task text once; after that the window keeps just the record
 * number, so closeTask() finds the row again by that number. Closing runs in a fixed order:
 * position, check the status, lock, check again, replace the fields, flush, unlock, close the
 * window. The window deletes itself on closing, which is why crm_old() hands out a QPointer that
 * turns null by itself.
 */
#include "common/task_closing.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "framework/family/defaults.h"
#include "framework/settings/globals.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/tables/workareas.h"
#include "siblings/area_guard.h"
#include "siblings/keys.h"
#include "siblings/locks.h"
#include "siblings/table_fields.h"

namespace till::calendar {

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// The status is trimmed first, so blanks padding the field do not matter. closeTask() asks this
// twice, before and after taking the lock.
bool closable(const tables::Table& crm) {
  const std::string status = siblings::rows::trimmed(siblings::rows::text(crm, "STATUS"));
  return status == "NEW" || status == "AKT";
}

QPlainTextEdit* readOnlyText(QWidget* parent) {
  auto* e = new QPlainTextEdit(parent);
  e->setReadOnly(true);
  return e;
}

}  // namespace

TaskClosingWindow::TaskClosingWindow(uint32_t recno, QWidget* parent) : QWidget(parent, Qt::Window), recno_(recno) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(q("Zapis"));
  auto* box = new QVBoxLayout(this);
  box->addWidget(new QLabel(q("Kontrahent"), this));
  customer_ = readOnlyText(this);
  box->addWidget(customer_);
  box->addWidget(new QLabel(q("Treść zadania:"), this));
  text_ = readOnlyText(this);
  box->addWidget(text_);
  box->addWidget(new QLabel(q("Opis końcowy"), this));
  note_ = new QPlainTextEdit(this);
  box->addWidget(note_);

  auto* choices = new QHBoxLayout;
  // Button ids count from 1 in the order of the options, and closeTask() stores the checked id as
  // text: "poczta" is the third way and is written as "3". Reordering the options therefore
  // changes what the stored numbers mean.
  auto group = [&](const char* title, std::initializer_list<const char*> options, int chosen) {
    auto* col = new QVBoxLayout;
    col->addWidget(new QLabel(q(title), this));
    auto* g = new QButtonGroup(this);
    int id = 1;
    for (const char* o : options) {
      auto* r = new QRadioButton(q(o), this);
      g->addButton(r, id);
      r->setChecked(id == chosen);
      col->addWidget(r);
      ++id;
    }
    choices->addLayout(col);
    return g;
  };
  ways_ = group("Sposób", {"telefon", "e-mail, fax", "poczta", "callcenter", "osobiście"}, 1);
  levels_ = group("Poziom satysfakcji klienta",
                  {"1 - bardzo niezadowolony", "2 - niezadowolony", "3 - obojętny / brak danych", "4 - zadowolony",
                   "5 - bardzo zadowolony"},
                  3);
  box->addLayout(choices);
  auto* buttons = new QHBoxLayout;
  save_ = new QPushButton(q("Zapisz"), this);
  cancel_ = new QPushButton(q("Rezygnacja"), this);
  buttons->addWidget(save_);
  buttons->addWidget(cancel_);
  box->addLayout(buttons);
  connect(save_, &QPushButton::clicked, this, [this] { closeTask(); });
  connect(cancel_, &QPushButton::clicked, this, &QWidget::close);

  // All controls exist by now, so the accessors return valid pointers even when the task cannot be
  // loaded.
  if (recno_ == 0) return;
  siblings::KeepSelectedArea keep;
  tables::Table* crm = tables::workAreas().byAlias(family::kTaskAlias);
  if (crm == nullptr || !crm->goTo(recno_) || crm->eof()) return;
  setWindowTitle(cp1250::toQString("Zadanie z dnia: " +
                                   siblings::keys::dateTime(siblings::rows::dateTime(*crm, "TIME_REJ"))));
  customer_->setPlainText(cp1250::toQString(siblings::rows::trimmedRight(siblings::rows::text(*crm, "KTR_OPIS"))));
  text_->setPlainText(cp1250::toQString(siblings::rows::trimmedRight(siblings::rows::text(*crm, "TRESC"))));
}

QString TaskClosingWindow::customer() const { return customer_->toPlainText(); }
QString TaskClosingWindow::taskText() const { return text_->toPlainText(); }

bool TaskClosingWindow::closeTask() {
  if (recno_ == 0) return false;
  siblings::KeepSelectedArea keep;
  tables::Table* crm = tables::workAreas().byAlias(family::kTaskAlias);
  if (crm == nullptr) return false;
  // The lock helper is given neither table nor row, so the task area is selected and positioned
  // before it is called.
  tables::workAreas().select(tables::workAreas().areaOf(family::kTaskAlias));
  if (!crm->goTo(recno_) || crm->eof() || !closable(*crm)) return false;
  if (!siblings::lockRowOrTell()) return false;
  // The lock read the row again: another workstation may have closed it.
  bool ok = closable(*crm);
  if (ok) {
    const DateTime now = Clock::now();
    // checkedId() is -1 when no button is checked; max() turns that into 1.
    const std::string way = std::to_string(std::max(ways_->checkedId(), 1));
    const std::string level = std::to_string(std::max(levels_->checkedId(), 1));
    // The chain stops at the first replacement that fails, so STATUS becomes "OLD" after the
    // fields before it were taken, and ok needs the flush to succeed too.
    ok = crm->replace("USER_KON", Value::text(globals::text("has_user"))) &&
         crm->replace("TIME_KON", Value::dateTime(now)) &&
         crm->replace("TRESC_KON", Value::text(cp1250::fromQString(note_->toPlainText()))) &&
         crm->replace("TIME_UPD", Value::dateTime(now)) && crm->replace("STAMP_UPD", Value::text(now.toTtoc1())) &&
         crm->replace("JAK_OUT", Value::text(way)) && crm->replace("POZIOM", Value::text(level)) &&
         crm->replace("STATUS", Value::text("OLD")) && crm->flush();
  }
  // Reached on success and on failure alike, so the row lock does not outlive this call. close()
  // deletes the window later, from the event loop, so returning after it is fine.
  crm->unlockRecord(recno_);
  if (ok) close();
  return ok;
}

// A plain QWidget, unlike QDialog, does not close on Escape by itself.
void TaskClosingWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

QPointer<TaskClosingWindow> crm_old(uint32_t recno) {
  auto* w = new TaskClosingWindow(recno);
  w->show();
  return w;
}

}  // namespace till::calendar
