#pragma once
// The picture viewer `pok_pic`: one picture file shown large in a window of
// its own, beside the window that opened it (not modal).
//
// Opened with a native path, a record number and a picture number. The
// picture fills the window's picture area scaled to fit with its proportions
// kept (again at every resize); a file that is missing or does not decode
// shows nothing and says nothing. The title is the path for picture number 0,
// "Zdjęcie" when there is no path. A double click on the picture, "Zamknij"
// and Esc close the window.
//
// With record number 0 the window only shows. Otherwise "Zamień zdjęcie" and
// "Usuń zdjęcie" act on the stored path of that record: field pic_<n> of the
// workshop-order table under the alias ZLC for picture number n (1..9), or
// field pic_plk of the vehicle table PJ for picture number 0. With a picture
// number other than 0 the title names the order from that record of ZLC
// ("Zlecenie: (<number>) z dnia: <yyyy.mm.dd>    <registration>   Zdjęcie nr:
// <n>"). A change is written under the row's lock (siblings/locks.h); a lock
// not had, a table not open, a record that is not there, or a path too long
// for the field or with a character Windows-1250 lacks leaves the record as
// it was. The table's row pointer and the selected work area are as before.
// Texts from the tables are shown as plain text. GUI thread only; nothing
// throws.

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <cstdint>

class QLabel;
class QPushButton;

namespace till::siblings {

class PictureViewer final : public QDialog {
  Q_OBJECT
 public:
  PictureViewer(const QString& path, uint32_t record, int picture, QWidget* parent = nullptr);

  // "Zamień zdjęcie": the file dialog, the chosen file stored and shown.
  void replacePicture();
  // "Usuń zdjęcie": the question, Yes empties the stored path; closes after
  // either answer.
  void clearPicture();

  const QString& path() const { return path_; }
  QLabel* pictureLabel() const { return picture_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void load();
  void fit();
  bool store(const QString& native);

  QString path_;
  uint32_t record_;
  int number_;
  QLabel* picture_;
  QPixmap image_;
};

// Opens the viewer (deleted when it closes) and returns it, so that the
// opener can close an earlier one before opening the next.
PictureViewer* pok_pic(const QString& path, uint32_t record = 0, int picture = 0, QWidget* parent = nullptr);

}  // namespace till::siblings
