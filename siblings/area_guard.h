#pragma once
// Keeps the selected work area: whatever a routine selects while the guard
// lives, the area selected when it was made is selected again when it goes.
// For routines that answer a value to any caller and must leave the
// caller's area as they found it.

#include "platform/tables/workareas.h"

namespace till::siblings {

class KeepSelectedArea {
 public:
  KeepSelectedArea() : area_(tables::workAreas().selected()) {}
  ~KeepSelectedArea() { tables::workAreas().select(area_); }
  KeepSelectedArea(const KeepSelectedArea&) = delete;
  KeepSelectedArea& operator=(const KeepSelectedArea&) = delete;

 private:
  int area_;
};

}  // namespace till::siblings
