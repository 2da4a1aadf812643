/*
 * Shows one picture file in a non-modal window and, for a known record, changes the path stored in
 * that record. The constructor builds the window and calls load, which decodes the file into
 * image_; fit then scales that copy to the label, again at each resize. replacePicture and
 * clearPicture both write through store, which locks the row, replaces the field and puts the row
 * pointer and the selected work area back. The picture number decides the table, the field and the
 * title.
 */
#include "siblings/picture_viewer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>
#include <string>

#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "siblings/area_guard.h"
#include "siblings/keys.h"
#include "siblings/locks.h"
#include "siblings/table_fields.h"

namespace till::siblings {
namespace {

using tables::Table;
using tables::workAreas;

QString pl(const char* utf8) { return QString::fromUtf8(utf8); }

// The table holding the stored path: ZLC for a numbered picture, PJ for the
// vehicle card's one.
const char* aliasOf(int picture) { return picture == 0 ? "PJ" : "ZLC"; }
// Picture 3 gives pic_3 and picture 0 gives pic_plk; store rejects a number whose field the table
// lacks.
std::string fieldOf(int picture) { return picture == 0 ? "pic_plk" : "pic_" + std::to_string(picture); }

// Puts the table's row pointer back where the viewer found it, whatever the
// routine did with it in between.
class RowKeeper {
 public:
  explicit RowKeeper(Table& t) : t_(t), recno_(t.recno()), eof_(t.eof()) {}
  ~RowKeeper() {
    // The end of the file is no record that goTo could reach, so that position is rebuilt by
    // stepping past the last row.
    if (eof_) {
      (void)t_.goBottom();
      (void)t_.skip(1);
    } else if (recno_ >= 1 && recno_ <= t_.recCount()) {
      (void)t_.goTo(recno_);
    }
  }
  RowKeeper(const RowKeeper&) = delete;
  RowKeeper& operator=(const RowKeeper&) = delete;

 private:
  Table& t_;
  uint32_t recno_;
  bool eof_;
};

// The range is tested before the move, so record 0 or a number past the table's end fails without
// moving the pointer.
bool onRecord(Table& t, uint32_t record) { return record >= 1 && record <= t.recCount() && t.goTo(record).isOk(); }

// The order's title line from its record of ZLC; empty when the record is
// not there.
QString orderTitle(uint32_t record, int picture) {
  Table* t = workAreas().byAlias("ZLC");
  if (!t) return {};
  RowKeeper keep(*t);
  if (!onRecord(*t, record)) return {};
  std::string line = "Zlecenie: (";
  // The order number is a number in some of the family's tables and a
  // right-aligned text in others; the padding of either is not shown.
  const int at = t->fieldIndex("zlecenie");
  const std::string number = rows::trimmed(at >= 0 && t->field(at).type == 'C' ? rows::text(*t, "zlecenie")
                                                                                : rows::number(*t, "zlecenie").toString());
  line += number + ") z dnia: " + keys::date(rows::date(*t, "data")) + "    " + rows::text(*t, "nr_rej_pl");
  // The literal is split after \xEA because a hex escape takes every hex digit that follows, and
  // the "c" would become part of it.
  line += "   Zdj\xEA" "cie nr: " + std::to_string(picture);
  return cp1250::toQString(line);
}

}  // namespace

PictureViewer::PictureViewer(const QString& path, uint32_t record, int picture, QWidget* parent)
    : QDialog(parent), path_(path), record_(record), number_(picture) {
  setObjectName("pok_pic");
  setModal(false);
  picture_ = new QLabel(this);
  picture_->setObjectName("img_pic");
  picture_->setAlignment(Qt::AlignCenter);
  // An explicit minimum overrides the label's own hint, which follows its pixmap; without it a
  // fitted picture would keep the window from being made smaller.
  picture_->setMinimumSize(320, 240);
  picture_->setTextFormat(Qt::PlainText);
  // The label receives its own double clicks and resizes, so the dialog has to watch it to see
  // them.
  picture_->installEventFilter(this);

  auto* close = new QPushButton(pl("Zamknij"), this);
  auto* replace = new QPushButton(pl("Zamień zdjęcie"), this);
  auto* clear = new QPushButton(pl("Usuń zdjęcie"), this);
  const bool editable = record_ != 0 && number_ >= 0 && number_ <= 9;
  replace->setEnabled(editable);
  clear->setEnabled(editable);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(replace, &QPushButton::clicked, this, &PictureViewer::replacePicture);
  connect(clear, &QPushButton::clicked, this, &PictureViewer::clearPicture);
  // Enter then closes the window instead of starting a change to the record.
  close->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(replace);
  buttons->addWidget(clear);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(picture_, 1);
  layout->addLayout(buttons);
  resize(800, 600);

  // The title stays empty for an order picture without a record or with one not found, and for an
  // empty path; the general caption then stands in.
  QString title;
  if (number_ == 0) title = path_;
  else if (record_ != 0) title = orderTitle(record_, number_);
  setWindowTitle(title.isEmpty() ? pl("Zdjęcie") : title);
  load();
}

void PictureViewer::load() {
  // The old image is dropped first, so a file that fails to decode leaves a null pixmap and fit
  // clears the label.
  image_ = QPixmap();
  if (!path_.isEmpty()) {
    QImageReader reader(path_);
    // Applies the orientation stored in the file, so that photographs taken with a turned camera
    // stand upright.
    reader.setAutoTransform(true);
    const QImage read = reader.read();
    if (!read.isNull()) image_ = QPixmap::fromImage(read);
  }
  fit();
}

void PictureViewer::fit() {
  if (image_.isNull()) {
    picture_->clear();
    return;
  }
  // Scaling starts from the full-size image_, not from the pixmap on show, so repeated resizing
  // does not wear the picture down.
  picture_->setPixmap(image_.scaled(picture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void PictureViewer::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  fit();
}

bool PictureViewer::eventFilter(QObject* watched, QEvent* e) {
  if (watched == picture_ && e->type() == QEvent::MouseButtonDblClick) {
    reject();
    return true;
  }
  // The resize is not consumed: the label still handles it after the picture has been fitted to
  // its new size.
  if (watched == picture_ && e->type() == QEvent::Resize) fit();
  return QDialog::eventFilter(watched, e);
}

// An empty path empties the field. True means that the replace succeeded; callers change nothing
// on show before that.
bool PictureViewer::store(const QString& native) {
  Table* t = workAreas().byAlias(aliasOf(number_));
  if (!t || record_ == 0) return false;
  const int field = t->fieldIndex(fieldOf(number_));
  if (field < 0) return false;
  std::string stored;
  if (!native.isEmpty()) {
    // The size compared is in Windows-1250 bytes. A form of 61 bytes is refused by a field 60
    // wide, while a field of type M has no such limit.
    const std::optional<std::string> form = PathMap::current().storedFormCp1250(native);
    // A path cut to the field's width, or with a letter the field cannot
    // hold, would name another file.
    if (!form || (t->field(field).type != 'M' && static_cast<int>(form->size()) > t->field(field).width)) {
      ui::current().message("\x8C" "cie\xBF" "ka do pliku jest za d\xB3uga dla kartoteki...", "Nic z tego...",
                            ui::Icon::Warning);
      return false;
    }
    stored = *form;
  }
  // Destructors run in reverse order, so keepRow puts the row back while the table's area is still
  // selected, and keepArea restores the area last.
  KeepSelectedArea keepArea;
  workAreas().select(workAreas().areaOf(aliasOf(number_)));
  RowKeeper keepRow(*t);
  // The row is reached before the lock is asked for, since lockRowOrTell is given neither table
  // nor record.
  if (!onRecord(*t, record_) || !lockRowOrTell()) return false;
  const bool done = t->replace(field, Value::text(stored)).isOk();
  (void)t->flush(true);
  // Unlocked only after the flush, so that the next holder of the lock finds the new path written.
  t->unlockRecord(record_);
  return done;
}

void PictureViewer::replacePicture() {
  if (record_ == 0) return;
  ui::FileRequest request;
  request.title = "Zmiana pliku ze zdj\xEA" "ciem";
  request.filters = ui::parseFileFilters("JPG");
  request.fileNameCaption = "Nazwa pliku:";
  request.acceptCaption = "To ten plik";
  const std::optional<std::filesystem::path> chosen = ui::current().pickFile(request);
  if (!chosen) return;
  const QString native = QString::fromStdString(chosen->string());
  // A refused path leaves path_ and the picture on show as they were.
  if (!store(native)) return;
  path_ = native;
  if (number_ == 0) setWindowTitle(path_);
  load();
}

void PictureViewer::clearPicture() {
  if (record_ == 0) return;
  const std::string text = number_ == 0 ? "Czy mam usun\xB9\xE6 zdj\xEA" "cie z kartoteki pojazdu?"
                                        : "Czy mam usun\xB9\xE6 zdj\xEA" "cie ze zlecenia?";
  const ui::Button answer = ui::current().message(text, "Nic nie wybra\xB3" "e\x9C", ui::Icon::Question,
                                                  ui::Buttons::YesNo, std::nullopt, ui::Button::No);
  // Any answer but Yes keeps the path. The empty QString skips the length check in store and is
  // written as an empty text.
  if (answer == ui::Button::Yes) (void)store(QString());
  reject();
}

// Returns at once, as show does not wait. The window deletes itself on closing, so the opener must
// not use a kept pointer after that.
PictureViewer* pok_pic(const QString& path, uint32_t record, int picture, QWidget* parent) {
  auto* viewer = new PictureViewer(path, record, picture, parent);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  viewer->show();
  return viewer;
}

}  // namespace till::siblings
