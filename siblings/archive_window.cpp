#include "siblings/archive_window.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>

#include "framework/settings/globals.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/tables/fs.h"
#include "platform/tables/index_maint.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "siblings/area_guard.h"
#include "siblings/locks.h"
#include "siblings/picker_list.h"
#include "siblings/picture_viewer.h"
#include "siblings/table_fields.h"

namespace till::siblings {
namespace {

namespace docs = documents;
using rows::trimmed;
using docs::Entry;
using docs::Line;

constexpr const char* kCursor = "DKS_TMP";
constexpr int kDateTimeWidth = 30;  // room for every date-time form a line may hold

QString pl(const char* utf8) { return QString::fromUtf8(utf8); }
QString nativeOf(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
std::filesystem::path pathOf(const QString& native) { return std::filesystem::path(native.toStdString()); }

void refuse(const char* utf8) {
  ui::current().message(cp1250::fromUtf8(utf8), cp1250::fromUtf8("Nic z tego..."), ui::Icon::Warning, ui::Buttons::Ok,
                        std::chrono::seconds(4));
}
void notSaved() { refuse("Nie udało się zapisać listy dokumentów kontrahenta..."); }

bool endsWithAny(const QString& path, std::initializer_list<const char*> tails) {
  return std::any_of(tails.begin(), tails.end(),
                     [&](const char* t) { return path.endsWith(QLatin1String(t), Qt::CaseInsensitive); });
}

std::vector<tables::FieldSpec> cursorLayout() {
  return {{"NUM_EWID", 'N', 6},   {"TIME_REJ", 'C', kDateTimeWidth}, {"USER_REJ", 'C', 4},
          {"PRAC_REJ", 'N', 6},   {"TIME_DEL", 'C', kDateTimeWidth}, {"USER_DEL", 'C', 4},
          {"PRAC_DEL", 'N', 6},   {"PIC_PLK", 'C', 150},             {"OPIS", 'C', 100},
          {"STATUS", 'C', 3},     {"RODZAJ", 'C', 3},                {"TEST", 'C', 1},
          {"REKORD", 'N', 10}};
}

// The list's lock file <K>_<code6>.LCK, held locked for the life of the
// object. Only a plain file is used: a link there is refused.
class ListLock {
 public:
  // True once the lock is held; false after the message that says why not.
  bool take(const std::filesystem::path& folder, std::string_view kind, int64_t code) {
    std::string name = docs::listName(kind, code);
    name.replace(name.size() - 3, 3, "LCK");
    const QString path = nativeOf(folder / name);
    tables::FileSystem& fs = tables::posixFileSystem();
    if (QFileInfo(path).isSymLink()) return notSaved(), false;
    tables::IoStatus st = fs.open(path.toStdString(), tables::OpenMode::CreateNew, &file_);
    if (st == tables::IoStatus::Exists) st = fs.open(path.toStdString(), tables::OpenMode::ReadWrite, &file_);
    if (st != tables::IoStatus::Ok) return notSaved(), false;
    held_ = tryOrTell([this] { return file_->tryLock(0, 1, tables::LockKind::Exclusive) == tables::IoStatus::Ok; });
    return held_;
  }
  ~ListLock() {
    if (held_) (void)file_->unlock(0, 1);
  }

 private:
  std::unique_ptr<tables::File> file_;
  bool held_ = false;
};

// Copies `source` into `target` through a temporary name in the target's
// folder, moved to `target` only while no file or link has that name.
bool copyNew(const QString& source, const QString& target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  QTemporaryFile out(QFileInfo(target).absolutePath() + "/.kopia-XXXXXX");
  if (!out.open()) return false;
  // Shared with every workstation: the usual permissions, not a temporary file's.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  (void)::fchmod(out.handle(), 0666 & ~mask);
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(1 << 20);
    if (chunk.isEmpty() && in.error() != QFileDevice::NoError) return false;
    if (out.write(chunk) != chunk.size()) return false;
  }
  if (!out.flush() || ::fsync(out.handle()) != 0) return false;
  const QByteArray from = QFile::encodeName(out.fileName()), to = QFile::encodeName(target);
  // link() never replaces a name; a folder that holds no links gets the
  // rename that never replaces one either.
  if (::link(from.constData(), to.constData()) == 0) return true;
  if (errno == EEXIST) return false;
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) return false;
  out.setAutoRemove(false);
  return true;
}

// The folder of this run's temporary copies for opening; it goes with the
// program.
QString openingFolder() {
  static QTemporaryDir dir(QDir::tempPath() + "/till-dokumenty-XXXXXX");
  return dir.isValid() ? dir.path() : QString();
}

}  // namespace

ArchiveWindow::ArchiveWindow(std::string_view base, std::string_view kind, int64_t code, std::string_view name,
                             QWidget* parent)
    : QDialog(parent), code_(code) {
  setObjectName("doks_kln");
  setModal(true);
  for (char c : kind) kind_ += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string title = "Dokumenty ";
  title += kind_ == "O" ? "klienta" : "dostawcy";
  title += " (" + std::to_string(code) + " - " + trimmed(name) + ")";
  setWindowTitle(cp1250::toQString(title));

  // The kind and the code become the names of files: one letter, a code
  // that fills no more than its six digits.
  const bool named = kind_.size() == 1 && std::isalpha(static_cast<unsigned char>(kind_[0])) && code_ >= 1 &&
                     code_ <= 999999;
  const std::string baseText = trimmed(base);
  const QString wanted = PathMap::join(cp1250::toQString(baseText), "dokument");
  const ResolvedPath resolved = PathMap::current().resolve(wanted, PathIntent::Write);
  if (named && resolved.ok()) {
    QDir().mkpath(resolved.native);
    if (QFileInfo(resolved.native).isDir()) {
      folder_ = pathOf(QFileInfo(resolved.native).absoluteFilePath());
      usable_ = true;
    }
  }

  list_ = makePickerList(this, {QString(), pl("Data zapisu"), pl("Num.ewid."), pl("Typ"), pl("Opis dokumentu"),
                                pl("Osoba"), pl("Data skasowania"), pl("Osoba"), pl("Położenie")});
  list_->setObjectName("lista");
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_->horizontalHeader()->setStretchLastSection(false);
  connect(list_, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) { showEntry(); });
  connect(list_, &QTableWidget::cellClicked, this, [this](int, int) { showEntry(); });

  opis_ = new QLineEdit(this);
  opis_->setObjectName("opis");
  opis_->setMaxLength(100);
  path_ = new QLineEdit(this);
  path_->setObjectName("sciezka");
  path_->setReadOnly(true);
  author_ = new QLabel(this);
  deleter_ = new QLabel(this);
  note_ = new QLabel(pl("plik nie jest dostępny w podanej lokalizacji"), this);
  note_->setObjectName("uwaga");
  preview_ = new QLabel(this);
  preview_->setObjectName("podglad");
  preview_->setFixedSize(240, 180);
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setFrameShape(QFrame::Box);
  preview_->installEventFilter(this);
  formats_ = new QLabel(pl("(dopuszczalne formaty: JPG, BMP, TIF, DOC, XLS, TXT, PDF)"), this);
  link_ = new QCheckBox(pl("użyj bieżącej lokalizacji pliku (jeśli jest na lokalnym dysku będzie \"tylko mój\")"), this);
  copy_ = new QCheckBox(pl("skopiuj do kartoteki centralnej  i zapamiętaj kopię (będzie ogólnodostępny)"), this);
  // Exactly one of the two is ticked, whichever the user clicks.
  connect(link_, &QCheckBox::toggled, this, [this](bool on) {
    const QSignalBlocker quiet(copy_);
    copy_->setChecked(!on);
  });
  connect(copy_, &QCheckBox::toggled, this, [this](bool on) {
    const QSignalBlocker quiet(link_);
    link_->setChecked(!on);
  });
  for (QLabel* l : {author_, deleter_, note_, formats_}) l->setTextFormat(Qt::PlainText);
  auto* folderLine = new QLabel(pl("Folder danych: ") + nativeOf(folder_), this);
  folderLine->setTextFormat(Qt::PlainText);

  new_ = new QPushButton(pl("Nowy"), this);
  browse_ = new QPushButton(pl("szukaj"), this);
  save_ = new QPushButton(pl("Zapisz"), this);
  remove_ = new QPushButton(pl("Skasuj plik"), this);
  open_ = new QPushButton(pl("Otwórz ten plik"), this);
  auto* quit = new QPushButton(pl("Rezygnacja"), this);
  for (QPushButton* b : {new_, browse_, save_, remove_, open_, quit}) b->setAutoDefault(false);
  connect(new_, &QPushButton::clicked, this, &ArchiveWindow::startNew);
  connect(browse_, &QPushButton::clicked, this, &ArchiveWindow::browse);
  connect(save_, &QPushButton::clicked, this, &ArchiveWindow::save);
  connect(remove_, &QPushButton::clicked, this, &ArchiveWindow::removeEntry);
  connect(open_, &QPushButton::clicked, this, &ArchiveWindow::openFile);
  connect(quit, &QPushButton::clicked, this, &QDialog::reject);

  auto* form = new QGridLayout;
  form->addWidget(new QLabel(pl("Opis pliku"), this), 0, 0);
  form->addWidget(opis_, 0, 1, 1, 2);
  form->addWidget(new QLabel(pl("Ścieżka do pliku"), this), 1, 0);
  form->addWidget(path_, 1, 1);
  form->addWidget(browse_, 1, 2);
  form->addWidget(new QLabel(pl("Rejestrował:"), this), 2, 0);
  form->addWidget(author_, 2, 1, 1, 2);
  form->addWidget(new QLabel(pl("Skasował"), this), 3, 0);
  form->addWidget(deleter_, 3, 1, 1, 2);
  form->addWidget(note_, 4, 0, 1, 3);
  form->addWidget(link_, 5, 0, 1, 3);
  form->addWidget(copy_, 6, 0, 1, 3);
  form->addWidget(formats_, 7, 0, 1, 3);
  auto* middle = new QHBoxLayout;
  middle->addLayout(form, 1);
  middle->addWidget(preview_);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {new_, save_, remove_, open_}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(quit);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(pl("Wszystkie pliki kontrahenta"), this));
  layout->addWidget(list_, 1);
  layout->addLayout(middle);
  layout->addWidget(folderLine);
  layout->addLayout(buttons);
  resize(980, 620);

  if (usable_) {
    cursorArea_ = openCursor(kCursor, cursorLayout());
    cursor_ = tables::workAreas().table(cursorArea_);
    if (cursor_) (void)tables::createTag(*cursor_, tables::NewTag{"dks1", "NUM_EWID", "", false, false});
  }
  readAgain();
}

ArchiveWindow::~ArchiveWindow() {
  if (viewer_) viewer_->close();
  // Another archive window may have put its own working list there since.
  if (cursor_ && tables::workAreas().table(cursorArea_) == cursor_) closeCursor(cursorArea_, kCursor);
}

void ArchiveWindow::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!usable_) QTimer::singleShot(0, this, &QDialog::reject);
}

bool ArchiveWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == preview_ && e->type() == QEvent::MouseButtonRelease) previewClicked();
  return QDialog::eventFilter(watched, e);
}

void ArchiveWindow::readAgain() {
  lines_.clear();
  rowLines_.clear();
  if (usable_) (void)docs::readList(folder_, kind_, code_, &lines_);
  // The working list, in entry-number order.
  std::vector<uint32_t> order;
  std::vector<size_t> lineOfRecno;
  if (tables::Table* t = cursor_; t && tables::workAreas().table(cursorArea_) == t) {
    KeepSelectedArea keep;
    (void)t->zap();
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (!lines_[i].entry) continue;
      const Entry& e = *lines_[i].entry;
      auto num = [](int64_t v) { return Value::number(Decimal::fromInt(v)); };
      (void)t->appendRow({{0, num(e.numEwid)},
                          {1, Value::text(e.timeRej)},
                          {2, Value::text(e.userRej)},
                          {3, num(e.pracRej)},
                          {4, Value::text(e.timeDel)},
                          {5, Value::text(e.userDel)},
                          {6, num(e.pracDel)},
                          {7, Value::text(e.picPlk)},
                          {8, Value::text(e.opis)},
                          {9, Value::text(e.status)},
                          {10, Value::text(e.rodzaj)},
                          {11, Value::text("")},
                          {12, num(e.rekord)}});
      lineOfRecno.push_back(i);
    }
    (void)t->setOrder(1);
    order = visibleRows(*t);
  }
  std::vector<std::vector<std::string>> rows;
  for (uint32_t recno : order) {
    if (recno < 1 || recno > lineOfRecno.size()) continue;
    const size_t at = lineOfRecno[recno - 1];
    const Entry& e = *lines_[at].entry;
    rowLines_.push_back(at);
    auto n = [](int64_t v) { return v == 0 ? std::string() : std::to_string(v); };
    rows.push_back({"", e.timeRej, std::to_string(e.numEwid), e.rodzaj, e.opis, n(e.pracRej), e.timeDel, n(e.pracDel),
                    e.picPlk});
  }
  fillPickerList(list_, rows, rows.empty() ? -1 : 0);
  for (int r = 0; r < list_->rowCount(); ++r) {
    const Entry& e = *lines_[rowLines_[r]].entry;
    const QColor colour = !e.picPlk.empty()    ? QColor(255, 255, 0)
                          : e.status == "DEL" ? QColor(200, 200, 200)
                                               : QColor(240, 240, 240);
    for (int c = 0; c < list_->columnCount(); ++c)
      if (QTableWidgetItem* item = list_->item(r, c)) item->setBackground(colour);
  }
  showEntry();
}

const Entry* ArchiveWindow::currentEntry() const {
  const int row = currentRow(list_);
  if (row < 0 || row >= static_cast<int>(rowLines_.size())) return nullptr;
  return &*lines_[rowLines_[row]].entry;
}

QString ArchiveWindow::resolvedPath(const Entry& e) const {
  if (!e.picPlk.empty()) {
    const ResolvedPath r = PathMap::current().resolveCp1250(e.picPlk);
    if (r.ok() && QFileInfo(r.native).isFile()) return r.native;
  }
  // The copy's name is made of the entry's fields: only a safe kind and a
  // number of three digits name a file of this folder.
  if (e.numEwid < 1 || e.numEwid > 999 || !docs::safeRodzaj(e.rodzaj)) return {};
  const std::string copy = (folder_ / docs::copyName(kind_, code_, e.numEwid, e.rodzaj)).string();
  return QString::fromStdString(tables::posixFileSystem().resolve(copy));
}

void ArchiveWindow::showEntry() {
  const Entry* e = currentEntry();
  auto who = [](int64_t prac, const std::string& when) {
    return cp1250::toQString((prac == 0 ? std::string() : std::to_string(prac)) + "  " + when).trimmed();
  };
  opis_->setText(e ? cp1250::toQString(e->opis) : QString());
  author_->setText(e ? who(e->pracRej, e->timeRej) : QString());
  deleter_->setText(e ? who(e->pracDel, e->timeDel) : QString());
  preview_->clear();
  previewPath_.clear();
  openPath_.clear();
  open_->setEnabled(false);
  const QString resolved = e ? resolvedPath(*e) : QString();
  path_->setText(resolved);
  const bool there = !resolved.isEmpty() && QFileInfo(resolved).isFile();
  note_->setVisible(!there);
  if (there) {
    if (endsWithAny(resolved, {"JPG", "BMP", "TIF"})) {
      QImageReader reader(resolved);
      reader.setAutoTransform(true);
      const QImage image = reader.read();
      if (!image.isNull()) {
        preview_->setPixmap(QPixmap::fromImage(image).scaled(preview_->size(), Qt::KeepAspectRatio,
                                                             Qt::SmoothTransformation));
        previewPath_ = resolved;
      }
    }
    openPath_ = resolved;
    open_->setEnabled(true);
  }
  setEditing(false);
}

void ArchiveWindow::setEditing(bool editing) {
  newEntry_ = editing;
  opis_->setReadOnly(!editing);
  browse_->setEnabled(editing);
  save_->setEnabled(editing);
  new_->setEnabled(usable_ && !editing);
  remove_->setEnabled(usable_ && !editing);
  for (QCheckBox* b : {link_, copy_}) {
    const QSignalBlocker quiet(b);
    b->setChecked(editing && b == copy_);
    b->setVisible(editing);
  }
  formats_->setVisible(editing);
}

void ArchiveWindow::startNew() {
  if (!usable_) return;
  setEditing(true);
  open_->setEnabled(false);
  opis_->clear();
  path_->clear();
  preview_->clear();
  previewPath_.clear();
  openPath_.clear();
  note_->hide();
  browse_->setFocus();
}

void ArchiveWindow::browse() {
  if (!newEntry_) return;
  ui::FileRequest request;
  request.title = "Wyszukiwanie pliku do zapisania w archiwum";
  request.filters = ui::parseFileFilters("Teksty i arkusze:DOC,XLS,TXT,PDF;Pliki graficzne:JPG,BMP,TIF");
  request.fileNameCaption = "Nazwa pliku:";
  request.acceptCaption = "To ten plik";
  const std::optional<std::filesystem::path> chosen = ui::current().pickFile(request);
  path_->setText(chosen ? nativeOf(*chosen) : QString());
}

void ArchiveWindow::save() {
  if (!newEntry_) return;
  const QString source = path_->text().trimmed();
  if (source.isEmpty()) return;
  const std::string rodzaj = cp1250::fromQString(source.right(3));
  if (opis_->text().trimmed().isEmpty()) {
    ui::current().message(cp1250::fromUtf8("Przydałby się jakiś krótki opis tego dokumentu..."), "Nic z tego...",
                          ui::Icon::Warning, ui::Buttons::Ok, std::chrono::seconds(4));
    opis_->setFocus();
    return;
  }
  if (!docs::safeRodzaj(rodzaj))
    return refuse("Nazwa pliku musi kończyć się rozszerzeniem z liter lub cyfr...");
  const bool linked = link_->isChecked();
  std::string stored;
  if (linked) {
    const std::optional<std::string> form = PathMap::current().storedFormCp1250(source);
    // A path cut to the field, or with a letter the list cannot hold, would
    // name another file.
    if (!form || form->size() > 150) return refuse("Ścieżka do pliku jest za długa dla kartoteki...");
    stored = *form;
  }

  ListLock lock;
  if (!lock.take(folder_, kind_, code_)) return;
  std::vector<Line> lines;
  if (!docs::readList(folder_, kind_, code_, &lines)) return notSaved();
  int64_t number = docs::nextNumber(folder_, kind_, code_, lines);
  const auto listed = std::count_if(lines.begin(), lines.end(), [](const Line& l) { return l.entry.has_value(); });
  if (number != 0) number = std::max<int64_t>(number, listed + 1);
  if (number == 0 || number > 999) return refuse("Archiwum kontrahenta jest pełne (999 wpisów)...");

  const QString copy = nativeOf(folder_ / docs::copyName(kind_, code_, number, rodzaj));
  if (!linked && !copyNew(source, copy)) return refuse("Nie udało się skopiować pliku do archiwum...");
  Entry e;
  e.numEwid = number;
  e.timeRej = docs::listDateTime(Clock::now());
  e.userRej = trimmed(globals::text("has_user"));
  e.pracRej = globals::integer("has_prac");
  e.picPlk = stored;
  e.opis = cp1250::fromQString(opis_->text());
  e.rodzaj = rodzaj;
  lines.push_back({docs::formatLine(e), e});
  if (!docs::writeList(folder_, kind_, code_, lines)) {
    if (!linked) QFile::remove(copy);
    return notSaved();
  }
  readAgain();
}

void ArchiveWindow::removeEntry() {
  if (newEntry_ || !usable_) return;
  const Entry* e = currentEntry();
  if (!e || e->numEwid == 0) return;
  const bool author = e->pracRej == globals::integer("has_prac") && e->userRej == trimmed(globals::text("has_user"));
  if (!author && globals::text("has_status").find('A') == std::string::npos) {
    ui::current().message(cp1250::fromUtf8("Usunąć wpis może jedynie ten, kto go wprowadził lub Administrator..."),
                          "Nic z tego....", ui::Icon::Warning, ui::Buttons::Ok, std::chrono::seconds(4));
    return;
  }
  if (!ui::current().question(cp1250::fromUtf8("Czy rzeczywiście chcesz usunąć plik z archiwum?"),
                              cp1250::fromUtf8("Jesteś pewien?!")))
    return;
  const std::string shown = lines_[rowLines_[currentRow(list_)]].raw;
  {
    ListLock lock;
    if (!lock.take(folder_, kind_, code_)) return;
    std::vector<Line> lines;
    if (!docs::readList(folder_, kind_, code_, &lines)) return notSaved();
    // Only the line the user saw goes; one changed or gone meanwhile stays
    // as the file holds it.
    const auto at = std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return l.raw == shown; });
    if (at != lines.end()) {
      lines.erase(at);
      if (!docs::writeList(folder_, kind_, code_, lines)) return notSaved();
    }
  }
  readAgain();
}

void ArchiveWindow::openFile() {
  if (newEntry_ || openPath_.isEmpty()) return;
  const QFileInfo file(openPath_);
  const std::optional<std::string> extension = docs::openingExtension(cp1250::fromQString(file.fileName().right(3)));
  if (!extension) return refuse("Tego rodzaju pliku nie otwieram (dopuszczalne formaty: JPG, BMP, TIF, DOC, XLS, TXT, PDF)...");
  QString target = openPath_;
  const QString wantedTail = "." + QString::fromStdString(*extension);
  if (!file.fileName().endsWith(wantedTail, Qt::CaseInsensitive)) {
    // The application chooses by the extension: a copy that has the whole one.
    static int copies = 0;
    const QString folder = openingFolder();
    const QString stem = file.fileName().contains('.') ? file.completeBaseName() : file.fileName();
    const QString into = folder + "/" + QString::number(++copies);
    if (folder.isEmpty() || !QDir().mkpath(into) || !QFile::copy(openPath_, into + "/" + stem + wantedTail))
      return refuse("Nie udało się otworzyć pliku...");
    target = into + "/" + stem + wantedTail;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(target))) refuse("Nie udało się otworzyć pliku...");
}

PictureViewer* ArchiveWindow::viewer() const { return viewer_; }

void ArchiveWindow::previewClicked() {
  if (viewer_) viewer_->close();
  viewer_ = nullptr;
  if (!previewPath_.isEmpty() && endsWithAny(previewPath_, {"JPG", "BMP"})) viewer_ = pok_pic(previewPath_, 0, 0, this);
}

void doks_kln(std::string_view base, std::string_view kind, int64_t code, std::string_view name) {
  ArchiveWindow w(base, kind, code, name);
  w.exec();
}

}  // namespace till::siblings
