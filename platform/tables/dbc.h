#pragma once
// Database containers (.DBC with its .DCT memo): a container is itself a
// table whose rows are objects: the database itself, tables, their fields
// and index tags. A table belongs to a container when the container lists
// it and the table's header backlink names the container.
//
// Object rows are kept minimal (see dbc.cpp for what is written and why).
//
// The container's structural index (.DCX beside the .DBC) holds the two
// tags the dialect gives every container, kept current by every write made
// through the container's table; see dbc.cpp for the tags. A container whose
// header does not claim an index (one written before this program kept it)
// is used without one, as its header says.

#include <memory>
#include <string>
#include <vector>

#include "platform/tables/errors.h"
#include "platform/tables/table.h"

namespace till::tables {

class Database {
 public:
  // Creates an empty container at path (".DBC" added when missing),
  // overwriting one that is there. 1426 when it cannot be written.
  static Status create(const std::string& path, FileSystem* fs = nullptr);
  // Opens a container shared or exclusively (1 when missing, 108 when the
  // access conflicts with another open, 2091 when it is not a container).
  // When the header claims an index, the .DCX is checked against the rows:
  // an exclusive open rebuilds one that is missing, unreadable, lacks a tag
  // or disagrees with the rows; any other open reports it (1707 missing,
  // 114 otherwise) and fails. An index with tags other than the
  // container's own is reported (114) and never rebuilt, since a rebuild
  // would lose them.
  static Status open(const std::string& path, Access access, std::unique_ptr<Database>* out,
                     FileSystem* fs = nullptr);
  ~Database();

  const std::string& path() const;
  // The names of its tables (as stored, lower case), in the order attached.
  std::vector<std::string> tables();
  bool hasTable(const std::string& name);
  // The table file of a listed table (relative paths resolved against the
  // container's folder); "" when not listed.
  std::string tablePath(const std::string& name);

  // Lists the table file at tablePath and writes its backlink (the table's
  // file must not be open elsewhere: exclusive access is taken for the
  // header rewrite). A table already listed under the name is an Ok no-op.
  Status addTable(const std::string& tablePath);
  // Takes a table out: its object rows and those of its fields and tags are
  // deleted and its backlink is cleared when the file exists. The files stay.
  Status removeTable(const std::string& name);
  // Clears the backlink of a table file without a container (the structure
  // tools' first step before attaching to a new container).
  static Status clearBacklink(const std::string& tablePath, FileSystem* fs = nullptr);

  // Tags (index objects under a table).
  Status addTag(const std::string& table, const std::string& tag);
  Status removeTag(const std::string& tag);
  // The table that holds a tag of that name, "" when none (case-insensitive).
  std::string findTag(const std::string& tag);

  // The container's table. Writes made through it keep the index current.
  Table& table() { return *t_; }

  class Index;

 private:
  Database() = default;
  Status syncIndex();
  std::unique_ptr<Table> t_;
  FileSystem* fs_ = nullptr;
  std::shared_ptr<Index> idx_;  // null when the header claims no index
};

}  // namespace till::tables
