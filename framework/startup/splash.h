#pragma once
// The splash window shown while a start with an existing database goes on:
// no title bar, not closable by the user, centred, always on top, with the
// picture baza_spl.jpg beside the program when it is there (without it the
// labels alone show). It shows the system code, the description, the
// version and its date, each in two labels, the second a shadow. After 5
// seconds the code moves to the left edge of the description, 25 pixels
// above it, and the description 100 pixels down; after 7 seconds the window
// closes (and deletes) itself. Start-up never waits for it. Nothing throws.

#include <QLabel>
#include <QWidget>

namespace till::framework {

class Starter : public QWidget {
  Q_OBJECT
 public:
  // Reads the version constants (ver_sys, ver_opis, ver_nr, ver_dat) of the
  // store; `pictureFile` empty: baza_spl.jpg beside the program.
  explicit Starter(const QString& pictureFile = {});

  // Shows the window and starts its two timers.
  void start();

  // The steps its timers take (public so that they can be driven directly).
  void moveLabels();
  void finish();

  bool hasPicture() const { return hasPicture_; }
  // The pairs of labels: 0 code, 1 description, 2 version, 3 date; the
  // second of each pair is the shadow.
  QLabel* label(int which, bool shadow) const { return labels_[which][shadow ? 1 : 0]; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  QLabel* labels_[4][2]{};
  bool hasPicture_ = false;
  bool closing_ = false;
};

// Opens the splash (modeless) and answers it; it deletes itself when it
// closes.
Starter* starter();

}  // namespace till::framework
