#include "siblings/account_picker.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "platform/ui/window_rules.h"
#include "siblings/contract.h"
#include "siblings/picker_list.h"
#include "siblings/row_fields.h"

namespace till::siblings {

namespace {

using tables::workAreas;

constexpr std::string_view kCursor = "PL_TMP";
constexpr int kListedFieldWidth = 50;
// More found than this: the window's activation puts the focus into the filter.
constexpr int kFilterFocusAbove = 20;
// This many found or more: the search leaves the focus in the filter.
constexpr int kTooManyForTheList = 1000;

std::string pl(const char* utf8) { return cp1250::fromUtf8(utf8); }

std::string cut(std::string s, size_t width) {
  if (s.size() > width) s.resize(width);
  return s;
}

// Polish letters to plain ones, then capitals.
std::string folded(std::string_view text) {
  std::string s = textpl::cnv_pl(text, 'W', 'N');
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Whether an account is one of the level, by the length of its prefix.
bool ofLevel(const std::string& konto, size_t prefixLength) {
  const std::string k = konto.size() < 15 ? konto + std::string(15 - konto.size(), ' ') : konto;
  switch (prefixLength) {
    case 0: return k.compare(4, 11, "0000-000000") == 0 && k.compare(0, 3, "000") != 0;
    case 3: return k.compare(9, 6, "000000") == 0 && k.compare(4, 4, "0000") != 0;
    case 8: return k.compare(9, 6, "000000") != 0;
    default: return true;
  }
}

bool passes(const std::string& filter, const LedgerAccountRow& r) {
  if (filter.empty()) return true;
  const std::string f = folded(filter);
  if (contains(folded(r.opis), f)) return true;
  if (contains(folded(r.nazwa) + textpl::cnv_nip(r.nip), f)) return true;
  const std::string key = textpl::cnv_nip(f);
  return !fields::trimRight(key).empty() && key == textpl::cnv_nip(folded(r.nip));
}

// The name lines of the account's address row, trimmed, joined by blanks.
void addressOf(tables::Table* adr, const std::string& konto, LedgerAccountRow* row) {
  if (!adr || !adr->seekKey(konto).isOk() || !adr->found()) return;
  std::string name;
  for (const char* field : {"nazwa_1", "nazwa_2", "nazwa_3", "nazwa_4"}) {
    const std::string line = textpl::trim(fields::text(*adr, field));
    if (line.empty()) continue;
    if (!name.empty()) name += ' ';
    name += line;
  }
  row->nazwa = cut(name, kListedFieldWidth);
  row->nip = fields::trimRight(fields::text(*adr, "nip"));
}

class WaitText {
 public:
  WaitText() { ui::current().showWait("Wyszukiwanie kont wskazanego typu, czekaj..."); }
  ~WaitText() { ui::current().clearWait(); }
  WaitText(const WaitText&) = delete;
  WaitText& operator=(const WaitText&) = delete;
};

}  // namespace

AccountLookup::AccountLookup(std::string_view level, std::string_view part) : level_(level) {
  const std::string syn = globals::text("k_syn").substr(0, 3);
  const std::string an1 = globals::text("k_an1").substr(0, 4);
  const std::string an2 = globals::text("k_an2").substr(0, 6);
  const std::string given = fields::trimRight(part);
  if (level_ == "S") {
    prefix_.clear();
    opening_account_ = given;
  } else if (level_ == "1") {
    prefix_ = syn;
  } else if (level_ == "2") {
    prefix_ = syn + "-" + an1;
  } else {
    prefix_ = syn + "-" + an1 + "-" + an2;
    opening_account_ = prefix_;
  }
  if ((level_ == "1" || level_ == "2") && !given.empty()) opening_account_ = prefix_ + "-" + given;
  area_ = openCursor(kCursor, {{"KONTO", 'C', 15}, {"OPIS", 'C', kListedFieldWidth},
                               {"NAZWA", 'C', kListedFieldWidth}, {"NIP", 'C', kListedFieldWidth}});
}

AccountLookup::~AccountLookup() { closeCursor(area_, kCursor); }

int AccountLookup::search(std::string_view filterText, const std::function<void(int, int)>& progress) {
  const std::string filter = textpl::up_pl(textpl::trim(filterText));
  WaitText wait;
  rows_.clear();
  found_ = 0;
  opening_ = -1;
  tables::Table* out = area_ ? workAreas().table(area_) : nullptr;
  if (out) (void)out->zap();
  tables::Table* konta = workAreas().byAlias("KONTA");
  tables::Table* adr = workAreas().byAlias("ADR_KNT");
  if (!konta) return 0;
  const uint32_t was = konta->eof() ? 0 : konta->recno();
  if (adr) (void)adr->setOrder(tag::kAccount);
  if (konta->setOrder(tag::kAccount).isOk()) {
    const bool any = prefix_.empty() ? konta->goTop().isOk() : konta->seekKey(prefix_).isOk();
    int looked = 0;
    for (; any && !konta->eof(); (void)konta->skip(1)) {
      LedgerAccountRow row;
      row.konto = fields::text(*konta, "konto");
      if (row.konto.compare(0, prefix_.size(), prefix_) != 0) break;
      ++looked;
      if (!ofLevel(row.konto, prefix_.size())) continue;
      row.opis = cut(fields::trimRight(fields::text(*konta, "opis")), kListedFieldWidth);
      addressOf(adr, row.konto, &row);
      if (passes(filter, row)) {
        if (out && out->appendBlank().isOk())
          (void)out->replaceRow({{0, Value::text(row.konto)}, {1, Value::text(row.opis)},
                                 {2, Value::text(row.nazwa)}, {3, Value::text(row.nip)}});
        if (!opening_account_.empty() && row.konto.compare(0, opening_account_.size(), opening_account_) == 0)
          opening_ = found_;
        rows_.push_back(std::move(row));
        ++found_;
      }
      if (progress) progress(looked, found_);
    }
  }
  if (was && was <= konta->recCount()) (void)konta->goTo(was);
  if (opening_ < 0 && found_ > 0) opening_ = 0;
  if (out) {
    if (opening_ >= 0) (void)out->goTo(static_cast<uint32_t>(opening_) + 1);
    else (void)out->goTop();
  }
  return found_;
}

bool AccountLookup::choose(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
  const std::string k = rows_[row].konto + std::string(15 - std::min<size_t>(15, rows_[row].konto.size()), ' ');
  chosen_ = k;
  if (tables::Table* out = area_ ? workAreas().table(area_) : nullptr) (void)out->goTo(static_cast<uint32_t>(row) + 1);
  if (level_ == "S") globals::setText("k_syn", k.substr(0, 3));
  else if (level_ == "1") globals::setText("k_an1", k.substr(4, 4));
  else if (level_ == "2") globals::setText("k_an2", k.substr(9, 6));
  return true;
}

// ---------------------------------------------------------------------------

AccountPicker::AccountPicker(std::string_view level, std::string_view part, QWidget* parent)
    : QDialog(parent), lookup_(level, part) {
  formPicker(this, false);
  setWindowTitle(QStringLiteral("Wyszukiwanie konta"));
  filter_ = new QLineEdit(this);
  filter_->setObjectName(QStringLiteral("pole_filtr"));
  auto* find = new QPushButton(QStringLiteral("szukaj"), this);
  auto* enough = new QPushButton(QString::fromUtf8("dość"), this);
  count_ = new QLabel(QStringLiteral("Wynik szukania"), this);
  count_->setTextFormat(Qt::PlainText);
  list_ = makePickerList(this, {QStringLiteral("Konto"), QStringLiteral("Opis"), QStringLiteral("Nazwa i adres"),
                                QStringLiteral("NIP")});
  list_->setObjectName(QStringLiteral("lista_kont"));

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QString::fromUtf8("Filtr poszukiwań"), this));
  top->addWidget(filter_, 1);
  top->addWidget(find);
  top->addWidget(enough);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(count_);
  layout->addWidget(list_);
  resize(900, 480);

  connect(find, &QPushButton::clicked, this, &AccountPicker::runSearch);
  connect(enough, &QPushButton::clicked, this, &AccountPicker::reject);
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { choose(row); });
  chooseOnEnter(list_, [this] { choose(currentRow(list_)); });

  search("");
}

void AccountPicker::runSearch() { search(cp1250::fromQString(filter_->text())); }

void AccountPicker::search(std::string_view filter) {
  int shown = 0;
  lookup_.search(filter, [&](int looked, int found) {
    count_->setText(cp1250::toQString(pl("Przejrzałem: ") + std::to_string(looked) + "  " + pl("Znalazłem: ") +
                                      std::to_string(found)));
    // Let the user see it move on a long search, without a repaint for each account.
    if (++shown % 256 == 0) count_->repaint();
  });
  count_->setText(QStringLiteral("Kont zadanego typu: ") + QString::number(lookup_.found()));
  std::vector<std::vector<std::string>> texts;
  texts.reserve(lookup_.rows().size());
  for (const LedgerAccountRow& r : lookup_.rows()) texts.push_back({r.konto, r.opis, r.nazwa, r.nip});
  fillPickerList(list_, texts, lookup_.openingRow());
  if (currentRow(list_) >= 0 && lookup_.found() < kTooManyForTheList) list_->setFocus();
  else filter_->setFocus();
}

void AccountPicker::choose(int row) {
  if (lookup_.choose(row)) accept();
}

bool AccountPicker::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) {
    if (lookup_.found() > kFilterFocusAbove) filter_->setFocus();
    else list_->setFocus();
  }
  return QDialog::event(e);
}

void get_konto(std::string_view level, std::string_view part) {
  AccountPicker picker(level, part);
  picker.move(static_cast<int>(globals::integer("p_l")) + 20, static_cast<int>(globals::integer("p_t")));
  picker.exec();
}

}  // namespace till::siblings
