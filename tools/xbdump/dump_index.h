#pragma once
// Dumps a compound index (.CDX) as JSON lines, read from the index file
// itself: one line of facts ({"kind":"index","tags":n}), then per tag in
// number order one line of its definition ({"kind":"tag","number":n,
// "name":...,"key":...,"for":...,"key_length":...,"descending":...,
// "unique":...,"key_type":...}) followed by one line per entry in index
// order ({"kind":"key","tag":n,"recno":r,"key":...}).
//
// The file does not say what kind of keys a tag holds; the type is taken
// from the key expression compiled against the fields of the table of the
// same name beside the index, when there is one. A character key is shown
// as text (its trailing blanks kept), a numeric one as its number, a date
// or date-time as the Julian day (with the fraction of the day); keys of a
// tag whose type is not known are shown as {"hex":...} and key_type is
// "unknown". Nothing is written.

#include <ostream>
#include <string>

namespace xbdump {

// Writes the dump to `out`; 0 when the whole index was listed, 1 with
// `*error` set when the file cannot be opened (nothing written) or a tag
// cannot be read to its end (the lines before stay).
int dumpIndex(const std::string& path, std::ostream& out, std::string* error);

}  // namespace xbdump
