/*
 * Lists the rows of one register, shows the current row's card beside them and turns clicks, keys
 * and search text into calls on the finder logic. The table's own record pointer is the shared
 * state: an operation moves it through finder_, refreshList() puts the list's current row on it,
 * and pole_ref() reads the card from it into card_ and fills the boxes. The model caches one walk
 * of the table per order, so moving about needs no new reading. The helpers pok_roz(),
 * pole_p_knt() and showPicture() read card_ only, so they show a new row only after pole_ref() has
 * replaced it.
 */
#include "siblings/finder_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/base/cp1250.h"
#include "platform/base/picture.h"
#include "platform/ui/window_rules.h"
#include "siblings/contract.h"
#include "siblings/registration_window.h"

namespace till::siblings {

namespace {

QString q(const std::string& cp1250) { return cp1250::toQString(cp1250); }

// A text of the tables with CR (and CR LF) line breaks, for a text box.
QString lines(const std::string& cp1250) {
  // The pair CR LF is replaced before the lone CR. In the other order "a\r\nb" would become
  // "a\n\nb", with an empty line between; this way "a\r\nb\rc" gives three lines.
  QString s = q(cp1250);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

// Changes the text role alone in a copy of the field's palette, so the field's other colours stay
// as they are.
void setTextColour(QLineEdit* field, const QColor& colour) {
  QPalette p = field->palette();
  p.setColor(QPalette::Text, colour);
  field->setPalette(p);
}

// Used twice, so the two must agree: it formats the amounts in pok_roz() and sizes the boxes that
// hold them, twelve characters with nine places before the point.
constexpr const char* kAmountPicture = "999999999.99";

}  // namespace

// ---- the list ---------------------------------------------------------------

RegisterListModel::RegisterListModel(const CounterpartyFinder& finder, QObject* parent)
    : QAbstractTableModel(parent), finder_(finder) {}

// Builds or reuses the walk for the table's present order. Everything happens between
// beginResetModel() and endResetModel(), since views drop their indexes then; the view's current
// row is lost with them, and refreshList() sets it again.
void RegisterListModel::refresh(bool reread) {
  beginResetModel();
  shown_.reset();
  // Clears the walks of every order, not just the present one, because changed cells would be out
  // of date in all of them.
  if (reread) walks_.clear();
  // With no open table shown_ stays null, and the model then reports 0 rows.
  if (tables::Table* t = finder_.table()) {
    const std::pair<int, bool> order{t->order(), t->descendingOrder()};
    const uint32_t recCount = t->recCount();
    auto kept = walks_.find(order);
    // The record count is the only sign of change tested here. A card edited in place leaves it
    // equal, so the old cells would be shown again; after such a change the caller must pass
    // reread as true.
    if (kept != walks_.end() && kept->second->recCount == recCount) {
      shown_ = kept->second;
    } else {
      auto walk = std::make_shared<Walk>();
      walk->recCount = recCount;
      // The position is noted before the walk, which moves the table's own record pointer. Search,
      // card and choice all work from that pointer, so it has to come back to the same row.
      const bool wasEof = t->eof();
      const uint32_t recno = t->recno();
      for (tables::Status s = t->goTop(); s.isOk() && !t->eof(); s = t->skip(1)) {
        const tables::RowView row = t->row();
        Line l;
        l.recno = t->recno();
        const std::array<std::string, 4> cells = finder_.cells(row);
        for (size_t i = 0; i < cells.size(); ++i) l.cells[i] = q(cells[i]);
        l.colour = finder_.rowColour(row);
        // Must come before the push_back: the size of lines is then the index the new line is
        // about to get. If the first record walked is number 7, rowOf maps 7 to 0.
        walk->rowOf.emplace(l.recno, static_cast<int>(walk->lines.size()));
        walk->lines.push_back(std::move(l));
      }
      // The walk ends past the end, where a table without a current row stays.
      if (!wasEof) {
        (void)t->goTo(recno);
      } else if (!t->eof()) {
        (void)t->goBottom();
        (void)t->skip(1);
      }
      // The cache and shown_ share one walk, which is not changed from here on; switching back to
      // this order later needs only the pointer.
      walks_[order] = walk;
      shown_ = std::move(walk);
    }
  }
  endResetModel();
}

// Turns a record number into a list row by hash lookup, so following the table's pointer does not
// scan the list.
int RegisterListModel::rowOf(uint32_t recno) const {
  if (!shown_) return -1;
  auto at = shown_->rowOf.find(recno);
  return at == shown_->rowOf.end() ? -1 : at->second;
}

// The reverse of rowOf(); a row outside the list gives 0 instead of reading past the vector.
uint32_t RegisterListModel::recnoAt(int row) const {
  return shown_ && row >= 0 && row < static_cast<int>(shown_->lines.size()) ? shown_->lines[size_t(row)].recno : 0;
}

int RegisterListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !shown_ ? 0 : static_cast<int>(shown_->lines.size());
}

int RegisterListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant RegisterListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !shown_ || index.row() >= static_cast<int>(shown_->lines.size())) return {};
  const Line& l = shown_->lines[size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole: return l.cells[size_t(index.column())];
    case Qt::TextAlignmentRole:
      // Only the code column is aligned to the right, so that its digits line up; an empty
      // QVariant leaves the other columns to the view's default.
      return index.column() == 0 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::BackgroundRole:
      return l.colour ? QVariant(QColor(l.colour->r, l.colour->g, l.colour->b)) : QVariant();
    default: return {};
  }
}

QVariant RegisterListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // The literal is split after \xB3 because a hex escape takes all hex digits that follow, and the
  // "c" of "cona" is one. The bytes are UTF-8, hence fromUtf8 below.
  static const char* const kHeaders[] = {"Kod", "Nazwa skr\xC3\xB3" "cona", "Nazwa", "Adres"};
  return section >= 0 && section < 4 ? QString::fromUtf8(kHeaders[section]) : QVariant();
}

// ---- the window -------------------------------------------------------------

QString FinderWindow::lineName(int line) { return QStringLiteral("pole_nazwa_%1").arg(line); }

// Makes each box read-only from the start and gives it the object name by which it can be looked
// up.
QLineEdit* FinderWindow::field(const char* name, QWidget* parent) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(QString::fromLatin1(name));
  f->setReadOnly(true);
  return f;
}

FinderWindow::FinderWindow(std::string_view kind, std::string_view source, QWidget* parent)
    : QDialog(parent), finder_(kind, source) {
  setWindowTitle(q(finder_.caption()));
  setModal(true);

  seek_ = new QLineEdit(this);
  seek_->setObjectName(kSeekName);
  seek_->setMaxLength(15);
  auto* seekButton = new QPushButton(QStringLiteral("szukaj"), this);
  seekButton->setObjectName(kSeekButtonName);

  model_ = new RegisterListModel(finder_, this);
  grid_ = new QTableView(this);
  grid_->setObjectName(kGridName);
  grid_->setModel(model_);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->hide();
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid_->horizontalHeader()->setSectionsClickable(true);
  const int widths[] = {40, 120, 140, 140};
  for (int c = 0; c < 4; ++c) grid_->setColumnWidth(c, widths[c]);
  ui::fitColumn(grid_, 0, QStringLiteral("999999"));
  // Lets eventFilter() see the list's keys before the list does, so that Enter chooses the row.
  grid_->installEventFilter(this);
  grid_->setMinimumWidth(480);

  kind_ = field(kKindName, this);
  kind_->setText(q(finder_.kind()));
  kind_->hide();

  // The detail panel.
  auto* detail = new QWidget(this);
  auto* form = new QGridLayout(detail);
  code_ = field(kCodeName, detail);
  shortName_ = field(kShortName, detail);
  for (int i = 0; i < 4; ++i) lines_[size_t(i)] = field(lineName(i + 1).toLatin1().constData(), detail);
  nip_ = field(kNipName, detail);
  pesel_ = field(kPeselName, detail);
  kraj_ = field(kKrajName, detail);
  kbis_ = field(kKbisName, detail);
  nameLabel_ = new QLabel(detail);
  nameLabel_->setObjectName(kNameLabelName);
  nameLabel_->setText(finder_.listed() == Listed::Prac ? QString::fromUtf8("Nazwisko i Imię")
                                                       : QString::fromUtf8("Nazwisko i imię / Nazwa"));
  // Counts the grid rows: the last widget of a row carries the row++. Code, label and short name
  // share row 0, and only the third moves on to row 1.
  int row = 0;
  form->addWidget(code_, row, 0);
  form->addWidget(new QLabel(QString::fromUtf8("Skrót"), detail), row, 1);
  form->addWidget(shortName_, row++, 2);
  form->addWidget(nameLabel_, row++, 0, 1, 3);
  form->addWidget(lines_[0], row++, 0, 1, 3);
  form->addWidget(lines_[1], row++, 0, 1, 3);
  form->addWidget(new QLabel(QStringLiteral("Kod pocztowy i Miasto"), detail), row++, 0, 1, 3);
  form->addWidget(lines_[2], row++, 0, 1, 3);
  form->addWidget(new QLabel(QStringLiteral("Adres"), detail), row++, 0, 1, 3);
  form->addWidget(lines_[3], row++, 0, 1, 3);
  form->addWidget(new QLabel(QStringLiteral("NIP:"), detail), row, 0);
  form->addWidget(nip_, row++, 1, 1, 2);
  form->addWidget(new QLabel(QStringLiteral("Regon/Pesel"), detail), row, 0);
  form->addWidget(pesel_, row++, 1, 1, 2);
  form->addWidget(new QLabel(QStringLiteral("Kraj"), detail), row, 0);
  form->addWidget(kraj_, row++, 1, 1, 2);
  form->addWidget(new QLabel(QStringLiteral("Kod karty klienta"), detail), row, 0);
  form->addWidget(kbis_, row++, 1, 1, 2);

  status_ = new QGroupBox(detail);
  status_->setObjectName(kStatusName);
  auto* statusLayout = new QHBoxLayout(status_);
  auto* statusGroup = new QButtonGroup(status_);
  const char* const statusCaptions[] = {"kraj", "unia", "zagranica"};
  for (int i = 0; i < 3; ++i) {
    statusButtons_[size_t(i)] = new QRadioButton(QString::fromLatin1(statusCaptions[i]), status_);
    statusButtons_[size_t(i)]->setObjectName(QStringLiteral("opc_") + QString::fromLatin1(statusCaptions[i]));
    statusButtons_[size_t(i)]->setEnabled(false);
    // The ids 0, 1 and 2 follow the captions, and pole_ref() picks from statusButtons_ by the same
    // positions. The buttons are disabled for the user but can still be checked from code.
    statusGroup->addButton(statusButtons_[size_t(i)], i);
    statusLayout->addWidget(statusButtons_[size_t(i)]);
  }
  form->addWidget(status_, row++, 0, 1, 3);
  if (finder_.listed() == Listed::Prac) status_->hide();

  flagArea_ = new QWidget(detail);
  flagArea_->hide();
  form->addWidget(flagArea_, row++, 0, 1, 3);

  picture_ = new QLabel(detail);
  picture_->setObjectName(kPictureName);
  picture_->setFixedSize(200, 150);
  picture_->setAlignment(Qt::AlignCenter);
  form->addWidget(picture_, 0, 3, 6, 1);

  info_ = new QPlainTextEdit(detail);
  info_->setObjectName(kInfoName);
  info_->setReadOnly(true);
  // Fills column 3 below the picture, which takes rows 0 to 5. At this point row is 14, so the box
  // spans 8 rows, 6 to 13, and ends level with the flag area. A row added above lengthens it by
  // one.
  form->addWidget(info_, 6, 3, row - 6, 1);

  contacts_ = new QPlainTextEdit(detail);
  contacts_->setObjectName(kContactsBoxName);
  contacts_->setReadOnly(true);
  contacts_->setMaximumHeight(90);
  form->addWidget(contacts_, row++, 0, 1, 4);

  // The unpaid-documents panel.
  unpaidPanel_ = new QWidget(detail);
  unpaidPanel_->setObjectName(kUnpaidPanelName);
  auto* unpaid = new QHBoxLayout(unpaidPanel_);
  unpaid->setContentsMargins(0, 0, 0, 0);
  source_ = field(kSourceName, unpaidPanel_);
  source_->setText(q(finder_.source()));
  unpaidBox_ = field(kUnpaidName, unpaidPanel_);
  overdueBox_ = field(kOverdueName, unpaidPanel_);
  for (QLineEdit* f : {unpaidBox_, overdueBox_}) {
    f->setAlignment(Qt::AlignRight);
    ui::fitField(f, QString::fromLatin1(kAmountPicture));
  }
  ui::fitField(source_, ui::widestText(3));
  // Pins the source box to its minimum width, so that spare room in the panel does not widen it.
  source_->setMaximumWidth(source_->minimumWidth());
  unpaid->addWidget(source_);
  unpaid->addWidget(new QLabel(QString::fromUtf8("Niezapłacone f-ry"), unpaidPanel_));
  unpaid->addWidget(unpaidBox_);
  unpaid->addWidget(new QLabel(QString::fromUtf8("zł"), unpaidPanel_));
  unpaid->addWidget(new QLabel(QStringLiteral("w tym po terminie"), unpaidPanel_));
  unpaid->addWidget(overdueBox_);
  unpaid->addWidget(new QLabel(QString::fromUtf8("zł"), unpaidPanel_));
  unpaid->addStretch();
  form->addWidget(unpaidPanel_, row++, 0, 1, 4);

  // The buttons.
  documents_ = new QPushButton(QStringLiteral("dokumenty klienta"), this);
  documents_->setObjectName(kDocumentsName);
  contactsButton_ = new QPushButton(QStringLiteral("kontakty klienta"), this);
  contactsButton_->setObjectName(kContactsName);
  // Matches the logic, where contactPersons() does nothing for a kind other than "O".
  contactsButton_->setVisible(finder_.kind() == "O");
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(kOkName);
  auto* cancel = new QPushButton(QStringLiteral("Rezygnacja"), this);
  cancel->setObjectName(kCancelName);
  buttonRow_ = new QHBoxLayout;
  buttonRow_->addWidget(documents_);
  buttonRow_->addWidget(contactsButton_);
  buttonRow_->addStretch();
  buttonRow_->addWidget(ok);
  buttonRow_->addWidget(cancel);

  auto* seekRow = new QHBoxLayout;
  seekRow->addWidget(seek_);
  seekRow->addWidget(seekButton);
  auto* left = new QVBoxLayout;
  left->addLayout(seekRow);
  left->addWidget(grid_);
  auto* body = new QHBoxLayout;
  body->addLayout(left, 1);
  body->addWidget(detail, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addLayout(buttonRow_);
  resize(1100, 640);

  connect(seek_, &QLineEdit::textChanged, this, &FinderWindow::seekTyped);
  connect(seekButton, &QPushButton::clicked, this, &FinderWindow::search);
  // Only the first two columns have an order of their own; a click on "Nazwa" or "Adres" does
  // nothing.
  connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (section == 0) orderBy(tag::kCode);
    else if (section == 1) orderBy(tag::kName);
  });
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // Without the syncing_ test, the move made by refreshList() after a search would reach
            // picked(), which makes the next "szukaj" start from the top; repeated searches would
            // then find the same first match again.
            if (syncing_ || !current.isValid()) return;
            // The table has to move first, since pole_ref() loads whatever row is current there.
            finder_.picked(model_->recnoAt(current.row()));
            pole_ref();
          });
  // A click on the row that is already current raises no currentRowChanged, so this handler loads
  // the detail panel again in that case.
  connect(grid_, &QTableView::clicked, this, [this] {
    if (!syncing_) pole_ref();
  });
  connect(grid_, &QTableView::doubleClicked, this, &FinderWindow::choose);
  connect(ok, &QPushButton::clicked, this, &FinderWindow::choose);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(documents_, &QPushButton::clicked, this, &FinderWindow::documents);
  connect(contactsButton_, &QPushButton::clicked, this, &FinderWindow::contactPersons);

  // Registration, correction and the flag boxes live in the rows left for them.
  new CardEditor(*this);

  sys_rozl();
  refreshList();
  pole_ref();
  seek_->setFocus();
}

// Brings the list in line with the table, never the reverse; syncing_ spans both the reset and the
// move of the current row.
void FinderWindow::refreshList(bool reread) {
  syncing_ = true;
  model_->refresh(reread);
  tables::Table* t = finder_.table();
  // Gives -1 for a closed table, a pointer past the end or a record that the walk does not hold.
  // All three leave the list without a current row.
  const int row = t != nullptr && !t->eof() ? model_->rowOf(t->recno()) : -1;
  if (row >= 0) {
    const QModelIndex at = model_->index(row, 0);
    grid_->setCurrentIndex(at);
    grid_->scrollTo(at);
  } else {
    grid_->clearSelection();
    // clearSelection() removes the highlight only; the current index is separate and must be
    // cleared too, or the keyboard would go on from an old row.
    grid_->setCurrentIndex(QModelIndex());
  }
  syncing_ = false;
}

void FinderWindow::sys_rozl() { unpaidPanel_->setVisible(finder_.unpaidShown()); }

void FinderWindow::pole_black() {
  for (QLineEdit* f : {code_, shortName_, nip_, pesel_}) setTextColour(f, Qt::black);
}

// Loads the card once and fills the boxes from that copy, after putting fields, buttons and the
// info colour back to browsing, so a state left by editing does not outlast a change of row. The
// signal goes out last, when listeners find the boxes already filled.
void FinderWindow::pole_ref() {
  card_ = finder_.card();
  for (QLineEdit* f : {code_, shortName_, lines_[0], lines_[1], lines_[2], lines_[3], nip_, pesel_, kraj_, kbis_})
    f->setReadOnly(true);
  documents_->setEnabled(true);
  contactsButton_->setEnabled(true);
  QPalette p = info_->palette();
  p.setColor(QPalette::Base, QColor(240, 240, 240));
  info_->setPalette(p);

  code_->setText(QString::number(card_.code));
  shortName_->setText(q(card_.shortName));
  for (size_t i = 0; i < 4; ++i) lines_[i]->setText(q(card_.lines[i]));
  // Fields of the central registers only keep what they showed elsewhere:
  // nothing, since a window lists one table for its life.
  if (card_.central) {
    pesel_->setText(q(card_.regon));
    kraj_->setText(q(card_.kraj));
    kbis_->setText(q(card_.kodBis));
    // 'U' gives button 1, 'Z' button 2 and any other value button 0, "kraj". Checking one unchecks
    // the others through the button group.
    statusButtons_[card_.status == 'U' ? 1 : card_.status == 'Z' ? 2 : 0]->setChecked(true);
    info_->setPlainText(lines(card_.info));
    showPicture();
  }
  if (finder_.listed() == Listed::Odb) pole_p_knt();
  nip_->setText(q(card_.nip));
  pok_roz();
  emit detailLoaded();
}

// Shows the sums that card() already worked out; it does not ask the logic for them again.
void FinderWindow::pok_roz() {
  if (!finder_.unpaidShown()) return;
  unpaidBox_->setText(q(numberInPicture(card_.unpaid.unpaid, kAmountPicture)));
  overdueBox_->setText(q(numberInPicture(card_.unpaid.overdue, kAmountPicture)));
  // The central registers' info box holds the lines after the card's own text.
  if (!card_.central) info_->setPlainText(lines(card_.info));
}

void FinderWindow::pole_p_knt() { contacts_->setPlainText(lines(card_.contacts)); }

void FinderWindow::showPicture() {
  // Cleared before the tests below, so that a card with no picture, or a file that cannot be read,
  // does not keep the previous card's image.
  picture_->clear();
  if (card_.picture.empty()) return;
  QImageReader reader(QString::fromStdString(card_.picture));
  // Applies the orientation stored in the image file; it has to be set before read().
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull()) return;
  // Fits the image into the 200 by 150 label without distortion: 400 by 600 becomes 100 by 150.
  picture_->setPixmap(QPixmap::fromImage(image.scaled(picture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Runs at each change of the search text. The old red is taken off first, so the mark shows the
// latest hit only. When nothing matches, the table stands past its end, so the list has no current
// row and the card shows code 0.
void FinderWindow::seekTyped() {
  pole_black();
  const SearchHit hit = finder_.typed(cp1250::fromQString(seek_->text()));
  if (hit == SearchHit::Code) setTextColour(code_, QColor(255, 0, 0));
  if (hit == SearchHit::Name) setTextColour(shortName_, QColor(255, 0, 0));
  // A keystroke only moves in the list: the walk of that order is reused.
  refreshList(false);
  pole_ref();
  // Keeps the focus in the search box, so typing can go on.
  seek_->setFocus();
}

void FinderWindow::search() {
  finder_.search(cp1250::fromQString(seek_->text()));
  refreshList(false);
  pole_ref();
  // Moves the focus to the list, so that Enter chooses the row just found.
  grid_->setFocus();
}

void FinderWindow::orderBy(int tag) {
  finder_.orderBy(tag);
  // Reads the rows again, which drops the walks of all orders. The detail panel is not reloaded,
  // because a change of order keeps the current record.
  refreshList();
  grid_->setFocus();
}

// The mailboxes are written before accept() ends the dialog, since the caller reads them once
// exec() has returned.
void FinderWindow::choose() {
  finder_.choose();
  accept();
}

// Passes the card on display instead of reading the table again, so the archive opens for the
// counterparty the user sees.
void FinderWindow::documents() { finder_.documents(card_); }

void FinderWindow::contactPersons() { finder_.contactPersons(card_); }

bool FinderWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return and the keypad's Enter are separate keys in Qt. Returning true stops the key here;
    // otherwise it could go on to the dialog, where Enter presses the default button.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      choose();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Blocks in exec() until the window closes, and the window is destroyed on return. How it was
// closed is not handed back; the mailboxes alone carry the result.
void get_kli(int /*windowType*/, std::string_view kind, std::string_view source) {
  FinderWindow w(kind, source, QApplication::activeWindow());
  ui::centreOnScreen(&w);
  w.exec();
}

}  // namespace till::siblings
