/*
 * Offers the categories that apply to one type and account and leaves the answer in glob_kat.
 * selectCategories() copies the matching KATS rows into the working cursor KATS_TMP;
 * CategoryPicker lists that cursor, keeps its position in step with the current row and closes it
 * when destroyed. The row numbers in rows_ run parallel to the list, which is how a list row finds
 * its cursor record.
 */
#include "siblings/category_picker.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/window_rules.h"
#include "siblings/contract.h"
#include "siblings/keys.h"
#include "siblings/lookups.h"
#include "siblings/picker_list.h"
#include "siblings/row_fields.h"

namespace till::siblings {

namespace {

using tables::workAreas;

constexpr std::string_view kCursor = "KATS_TMP";
constexpr size_t kAccountWidth = 15;

tables::Table* cursorIn(int area) { return area ? workAreas().table(area) : nullptr; }

}  // namespace

// Returns the cursor's area, which the caller must close, or 0 when there is none. An area with an
// empty cursor means that no category applies.
int selectCategories(std::string_view type, std::string_view account) {
  tables::Table* kats = workAreas().byAlias("KATS");
  // The seek and the walk below need KATS ordered by type and account. Without that, a cursor left
  // from an earlier call is closed, so its old rows are not taken for an answer.
  if (!kats || kats->order() != tag::kKatsTypeAccount) {
    closeCursor(workAreas().areaOf(kCursor), kCursor);
    return 0;
  }
  const std::string pattern = get_kat_pattern(type, account, "");
  const int area = openCursor(kCursor, kats->structure());
  tables::Table* out = cursorIn(area);
  if (!out) return 0;
  const std::string wanted = fields::trimRight(pattern);
  if (wanted.empty()) return area;  // no pattern: nothing applies
  std::string key = pattern;
  // The account part of the key is filled with blanks to 15 characters: "401" gets 12 of them.
  if (key.size() < kAccountWidth) key.resize(kAccountWidth, ' ');
  if (!kats->seekKey(keys::category(type, key)).isOk()) return area;
  for (; !kats->eof(); (void)kats->skip(1)) {
    // Matching rows lie together in this order, so the first different type or account ends the
    // walk. Trailing blanks are ignored on both sides.
    if (fields::trimRight(fields::text(*kats, "typ")) != fields::trimRight(type) || fields::trimRight(fields::text(*kats, "konto")) != wanted) break;
    if (!out->appendBlank().isOk() || !out->gather(kats->scatter()).isOk()) break;
  }
  (void)out->goTop();
  return area;
}

CategoryPicker::CategoryPicker(std::string_view type, std::string_view account, QWidget* parent) : QDialog(parent) {
  formPicker(this, false);
  setWindowTitle(cp1250::toQString("Konto: " + std::string(account) + "  Kategorie typu: " + std::string(type)));
  list_ = makePickerList(this, {QStringLiteral("Konto"), QStringLiteral("Kategoria"), QStringLiteral("Opis")});
  list_->setObjectName(QStringLiteral("lista_kat"));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Rezygnacja"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);
  resize(620, 360);

  area_ = selectCategories(type, account);
  std::vector<std::vector<std::string>> rows;
  int current = -1;
  if (tables::Table* c = cursorIn(area_)) {
    const std::string code = textpl::trim(globals::text("glob_kat"));
    rows_ = visibleRows(*c);
    for (const uint32_t r : rows_) {
      (void)c->goTo(r);
      const std::string kategoria = fields::text(*c, "kategoria");
      // The first row whose category begins with the code in glob_kat becomes current: "12"
      // matches "12" and also "120", whichever comes first. An empty code matches nothing, and the
      // first row is taken instead.
      if (current < 0 && !code.empty() && kategoria.compare(0, code.size(), code) == 0)
        current = static_cast<int>(rows.size());
      rows.push_back({fields::text(*c, "konto"), kategoria, fields::text(*c, "opis")});
    }
  }
  if (current < 0 && !rows.empty()) current = 0;
  fillPickerList(list_, rows, current);
  // Reading the rows left the cursor on the last one, and the row signal is not connected yet, so
  // the cursor is placed by hand.
  follow(current);

  connect(ok, &QPushButton::clicked, this, &CategoryPicker::choose);
  connect(cancel, &QPushButton::clicked, this, &CategoryPicker::reject);
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    follow(row);
    choose();
  });
  connect(list_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { follow(row); });
  chooseOnEnter(list_, [this] { choose(); });
  list_->setFocus();
}

CategoryPicker::~CategoryPicker() { closeCursor(area_, kCursor); }

void CategoryPicker::follow(int row) {
  if (tables::Table* c = cursorIn(area_)) standOn(*c, rows_, row);
}

void CategoryPicker::choose() {
  if (tables::Table* c = cursorIn(area_)) {
    // The cursor is set on the list's current row again before its category is read, so the answer
    // is the highlighted row.
    follow(currentRow(list_));
    globals::setText("glob_kat", fields::text(*c, "kategoria"));
  }
  accept();
}

// Esc arrives here as well as the button; both leave glob_kat empty, so the caller can tell a
// cancelled choice from a made one.
void CategoryPicker::reject() {
  globals::setText("glob_kat", "");
  QDialog::reject();
}

void CategoryPicker::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  ui::centreOnScreen(this);
}

void get_kat(std::string_view type, std::string_view account) {
  CategoryPicker picker(type, account);
  picker.exec();
}

}  // namespace till::siblings
