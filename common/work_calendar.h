#pragma once
// The family's work calendar `kalend`: month sheets of the firm's, an
// employee's, a department's or a workstation's working time from the
// host's DAY, with the employee's leave and, for employees and
// workstations, a bar per appointment of the day; also a date picker.
//
// The window works on the tables the host opened; one that is not open
// counts as empty (no bars, no texts). While the sheets are built it makes
// sure each month record exists (as the family does) and removes a month
// record with an empty type; it writes nothing else but `glob_data`. Day
// cells and bars are `ShapeKal` items reacting to click (the date pick, or
// the task closing of the logged employee's open tasks of that day),
// right click (the day-type editor, then the calendar closes) and double
// click (the day into `glob_data` and the host's date field, then close).
// Texts are Windows-1250 bytes; GUI thread only; nothing throws.

#include <QDialog>
#include <QGraphicsPathItem>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/task_closing.h"
#include "platform/base/date.h"

class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QGraphicsView;

namespace till::calendar {

class WorkCalendar;

// A day cell or a bar: a shape whose comment begins with its day as
// yyyy.mm.dd; its clicks act on that day of its calendar.
class ShapeKal : public QGraphicsPathItem {
 public:
  ShapeKal(const QRectF& rect, bool rounded, const QColor& fill, const Date& day, WorkCalendar* owner);
  QString comment() const { return comment_; }
  Date day() const { return day_; }
  bool rounded() const { return rounded_; }
  QColor fill() const;
  // The tooltip as composed, lines ended by CR ("" for none).
  std::string tip() const { return tip_; }
  void setTip(std::string tip);

 protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

 private:
  Date day_;
  QString comment_;
  bool rounded_;
  std::string tip_;
  QPointer<WorkCalendar> owner_;
};

// What was drawn for one day, for the host's and the tests' eyes.
struct DayDrawing {
  ShapeKal* cell = nullptr;
  QGraphicsSimpleTextItem* smallText = nullptr;
  ShapeKal* workingBar = nullptr;        // nullptr when none
  std::vector<ShapeKal*> bars;           // the appointments, in order
  int ticks = 0;                         // hour ticks drawn in the cell
  int weekNumber = 0;                    // of the row the day stands in
  int column = 0;                        // 1 Monday .. 7 Sunday
};

class WorkCalendar : public QDialog {
  Q_OBJECT
 public:
  // `mode` "D" picks a date; anything else is "C".
  WorkCalendar(const Date& start, int days, std::string_view type, int64_t code, std::string_view mode = "C",
               QWidget* parent = nullptr);

  QGraphicsView* view() const { return view_; }
  QGraphicsScene* scene() const { return scene_; }
  // The days drawn, by day; the month headings ("MARZEC 2023") in order.
  const std::map<Date, DayDrawing>& days() const { return drawn_; }
  const std::vector<QString>& headings() const { return headings_; }

  void dayClick(const Date& day);
  void dayRightClick(const Date& day);
  void dayDoubleClick(const Date& day);

 private:
  void buildSheets(const Date& start, int days);
  double drawHeading(int year, int month, double top);
  void drawDay(const Date& day, const QRectF& rect, DayDrawing& out);
  void fill_kto(const Date& day, const QRectF& rect, DayDrawing& out);
  ShapeKal* one_kwa(const QRectF& rect, const Date& day, int start, int end, bool working, const QColor& colour,
                    bool rounded);
  int dod_time(const QRectF& rect);
  void openTasks(const Date& day);

  std::string type_;
  int64_t code_;
  bool pick_;
  std::string host_;
  int windowFrom_ = 0, windowTo_ = 0;
  bool window_ = false;
  QGraphicsScene* scene_ = nullptr;
  QGraphicsView* view_ = nullptr;
  std::map<Date, DayDrawing> drawn_;
  std::vector<QString> headings_;
};

// Opens the calendar modal over the active window; the day picked or
// double-clicked is in `glob_data` afterwards.
void kalend(const Date& dt, int ild, std::string_view tp, int64_t kto, std::string_view tz = "C");

// The host's date field (`prd_obj.pole_data`) a double click fills; an
// empty function when the host has none.
void setHostDateField(std::function<void(const Date&)> field);

// The task-closing window the calendar keeps open (`crs_obj`), or nullptr.
QPointer<TaskClosingWindow>& crs_obj();

}  // namespace till::calendar
