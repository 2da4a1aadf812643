#pragma once
// The family's test-drive chart `poj_graf`: one day of the host's
// test-drive schedule (SCH order 3) as bars on 22 vehicle rows, 06:00 to
// 22:00, the rows' vehicles from the host's slots `grf_nrp1`..`grf_nrp22`
// and PJ. A row's "?" hands its vehicle number back; "Rezygnacja", Esc and
// the title-bar close hand nothing back.
//
// The bars are drawn again each time the window becomes active. Tables the
// host did not open count as empty (no bars, no texts). Texts are
// Windows-1250 bytes; GUI thread only; nothing throws.

#include <QDialog>
#include <QGraphicsRectItem>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/date.h"

class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QPushButton;

namespace till::calendar {

// The upper bar of an entry (the host's `linia_zlec`): its comment is the
// entry's description, its tag the entry's line for the host. A click hands
// the tag to the host's handler when one is set.
class OrderBar : public QGraphicsRectItem {
 public:
  OrderBar(const QRectF& rect, std::string comment, std::string tag);
  const std::string& comment() const { return comment_; }
  const std::string& tag() const { return tag_; }

 protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

 private:
  std::string comment_, tag_;
};

// The host's handler of a click on an order bar (empty: none).
void setOrderBarHandler(std::function<void(const std::string& tag)> handler);

// One entry as drawn: the two bars, the minutes it covers after clipping,
// and its tooltip (lines separated by CR).
struct DriveBar {
  QGraphicsRectItem* lower = nullptr;
  OrderBar* upper = nullptr;
  int from = 0, to = 0;  // minutes after midnight, as drawn
  std::string tip;
};

class TestDriveChart : public QDialog {
  Q_OBJECT
 public:
  explicit TestDriveChart(const Date& day, QWidget* parent = nullptr);

  static constexpr double kBandWidth = 720;  // pixels for 06:00..22:00

  // Row n (1..22).
  QLineEdit* vehicleNumber(int n) const { return rows_[size_t(n - 1)].number; }
  QLineEdit* description(int n) const { return rows_[size_t(n - 1)].description; }
  QPushButton* pickButton(int n) const { return rows_[size_t(n - 1)].pick; }
  QGraphicsScene* band(int n) const { return rows_[size_t(n - 1)].scene; }
  const std::vector<DriveBar>& bars(int n) const { return rows_[size_t(n - 1)].bars; }
  int ticks() const { return ticks_; }
  // The vehicle picked by a "?", if any.
  std::optional<int64_t> picked() const { return picked_; }

  // Draws every row again (done on each activation).
  void fill();

 protected:
  bool event(QEvent* e) override;

 private:
  struct Row {
    QLineEdit* number = nullptr;
    QLineEdit* description = nullptr;
    QGraphicsScene* scene = nullptr;
    QGraphicsView* view = nullptr;
    QPushButton* pick = nullptr;
    std::vector<DriveBar> bars;
  };
  void drawBars(Row& row, int slot, int64_t vehicle);
  void drawTicks(Row& row);

  Date day_;
  std::array<Row, 22> rows_;
  int ticks_ = 0;
  bool ticksDrawn_ = false;
  std::optional<int64_t> picked_;
};

// Opens the chart modal for `day`; on a "?" the row's vehicle number goes
// into `*nr_poj` (when given) and is returned; otherwise nothing changes.
std::optional<int64_t> poj_graf(const Date& day, int64_t* nr_poj = nullptr);

}  // namespace till::calendar
