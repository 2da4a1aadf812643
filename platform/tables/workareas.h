#pragma once
// The program-wide set of numbered work areas (1..600). Each area holds at
// most one open table or cursor under an alias; aliases are unique
// (compared without regard to case); one area is selected, and the
// commands of the program act on it.
//
// Opening into an area first closes what the area held. Opening under an
// alias that another area uses fails with 24 and leaves the selected area
// empty; the caller then selects the other area (areaOf()). Opening a file
// that another area already holds fails with 3. Every failure went to the
// installed handler; the other areas are never touched.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tables/errors.h"
#include "platform/tables/table.h"

namespace till::tables {

class WorkAreas {
 public:
  static constexpr int kMaxAreas = 600;

  WorkAreas();
  ~WorkAreas();  // closes everything

  // The default alias of a table path: its file name without folder and
  // extension, upper case.
  static std::string defaultAlias(std::string_view path);

  // Selects area n (1..600); false for another number (nothing changes).
  bool select(int n);
  int selected() const { return selected_; }
  // The area of an alias, 0 when none.
  int areaOf(std::string_view alias) const;
  // Selects the area of an alias; false (selection unchanged) when none.
  bool selectAlias(std::string_view alias);
  // The lowest area holding nothing, 0 when all are used.
  int lowestFree() const;

  // Opens a table into the selected area under alias ("" = default alias).
  Status use(const std::string& path, Access access, std::string_view alias = {},
             FileSystem* fs = nullptr);
  // Puts an already open table or cursor into the selected area (closing
  // what it held); 24 when the alias is used elsewhere (the table is then
  // closed).
  Status put(std::unique_ptr<Table> t, std::string_view alias);
  // A new empty cursor of the given layout in the selected area.
  Status createCursor(std::string_view alias, const std::vector<FieldSpec>& fields);

  // Closes the table of the selected area / of area n / all areas.
  void close();
  void closeArea(int n);
  void closeAll();

  // The table of the selected area (null when empty), of area n, of an alias.
  Table* current() const { return table(selected_); }
  Table* table(int n) const;
  Table* byAlias(std::string_view alias) const;
  std::string alias(int n) const;
  std::shared_ptr<Table> shared(int n) const;

 private:
  struct Area {
    std::shared_ptr<Table> table;
    std::string alias;  // upper case
  };
  std::vector<Area> areas_;  // index 0 unused
  // Tables closed from inside the error handler, kept until no engine
  // routine that reported is still running on them.
  std::vector<std::shared_ptr<Table>> closedInHandler_;
  int selected_ = 1;
};

// The one program-wide set.
WorkAreas& workAreas();

}  // namespace till::tables
