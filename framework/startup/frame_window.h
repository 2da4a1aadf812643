#pragma once
// The application frame: the program's main window, kept small. It carries
// the caption, the menu bar and the status bar with the clock (24-hour,
// from the program's clock); the cash module and the dialogs are windows of
// their own. It shows no close box of its own; a close request that comes
// anyway (the window manager's button, Alt+F4) is the plain exit: it runs
// the handler the program set, and without one it is refused. Nothing
// throws.

#include <QLabel>
#include <QMainWindow>
#include <QRect>
#include <QTimer>
#include <functional>

#include "framework/settings/common_init.h"

namespace till::framework {

// The frame's size at the end of start-up: at most 50 pixels high and 800
// wide; a smaller size stays.
inline constexpr int kFrameMaxHeight = 50;
inline constexpr int kFrameMaxWidth = 800;
QRect limitedFrame(const QRect& r);

class FrameWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit FrameWindow(QWidget* parent = nullptr);

  // Applies the look and geometry of the common initialisation (colours,
  // font, border, smallest size, position and size, caption).
  void applyLook(const commini::FrameLook& look);

  // The caption from Windows-1250 bytes.
  void setCaption(const std::string& cp1250);

  // The clock's text now ("13:05:09"); it is refreshed every second.
  QString clockText() const;
  QLabel* clockLabel() const { return clock_; }

  // What a close request does (the program: the plain exit).
  void setCloseHandler(std::function<void()> handler) { onClose_ = std::move(handler); }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void tickClock();
  QWidget* screen_;  // the surface below the menu bar
  QLabel* clock_;
  QTimer clockTimer_;
  std::function<void()> onClose_;
};

}  // namespace till::framework
