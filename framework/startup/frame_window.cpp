/*
 * Builds the main window around a plain central surface and a status-bar clock, which a one-second
 * timer rewrites from the program's clock. The look from the settings is applied afterwards in one
 * pass, on a hidden or a visible window. A close request never closes the window here; it is
 * passed to a stored callback, which may be empty.
 */
#include "framework/startup/frame_window.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QPalette>
#include <QStatusBar>

#include "platform/base/clock.h"
#include "platform/base/cp1250.h"

namespace till::framework {

// The position is kept and each side is capped on its own: 1000 x 30 becomes 800 x 30.
QRect limitedFrame(const QRect& r) {
  return QRect(r.x(), r.y(), std::min(r.width(), kFrameMaxWidth), std::min(r.height(), kFrameMaxHeight));
}

FrameWindow::FrameWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("till_frame"));
  screen_ = new QWidget(this);
  screen_->setObjectName(QStringLiteral("till_screen"));
  setCentralWidget(screen_);
  clock_ = new QLabel(this);
  clock_->setObjectName(QStringLiteral("till_clock"));
  statusBar()->addPermanentWidget(clock_);
  statusBar()->show();
  menuBar()->setNativeMenuBar(false);  // the program's bar replaces the platform's
  // Fills the label now, since the timer first fires a second later.
  tickClock();
  clockTimer_.setInterval(1000);
  connect(&clockTimer_, &QTimer::timeout, this, &FrameWindow::tickClock);
  clockTimer_.start();
}

void FrameWindow::applyLook(const commini::FrameLook& look) {
  QPalette pal = palette();
  // Colours are packed as 0xRRGGBB: 0x102030 gives red 16, green 32, blue 48.
  const QColor bg((look.backgroundRgb >> 16) & 0xFF, (look.backgroundRgb >> 8) & 0xFF, look.backgroundRgb & 0xFF);
  const QColor fg((look.textRgb >> 16) & 0xFF, (look.textRgb >> 8) & 0xFF, look.textRgb & 0xFF);
  pal.setColor(QPalette::Window, bg);
  pal.setColor(QPalette::WindowText, fg);
  // Colours and font belong to the frame's surface; the menu bar and the
  // status bar keep the desktop's, so that they fit the small frame.
  screen_->setPalette(pal);
  screen_->setAutoFillBackground(true);
  QFont f = screen_->font();
  f.setPointSize(look.fontSize);
  screen_->setFont(f);
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint;
  if (look.sizableBorder) flags |= Qt::WindowMaximizeButtonHint;
  if (look.closeBox) flags |= Qt::WindowCloseButtonHint;
  // Changing the window flags hides a visible window, so visibility is read first and restored at
  // the end.
  const bool shown = isVisible();
  setWindowFlags(flags);
  setMinimumSize(look.minWidth, look.minHeight);
  setGeometry(look.left, look.top, look.width, look.height);
  setWindowState(Qt::WindowNoState);
  // An empty caption leaves the present title standing.
  if (!look.caption.empty()) setCaption(look.caption);
  if (shown) show();
}

void FrameWindow::setCaption(const std::string& cp1250) { setWindowTitle(cp1250::toQString(cp1250)); }

QString FrameWindow::clockText() const { return clock_->text(); }

void FrameWindow::tickClock() { clock_->setText(QString::fromStdString(Clock::now().timeText())); }

void FrameWindow::closeEvent(QCloseEvent* e) {
  // The window stays until the program ends; the handler ends it.
  e->ignore();
  if (onClose_) onClose_();
}

}  // namespace till::framework
