#pragma once
// The program-wide set of functions that index keys and FOR conditions may
// call beyond the built-in ones.
//
// The sibling programs build some of their tags over their own functions
// (strzero(magazyn,3)+...). A tag is reproduced, and its table writable,
// only when every function its texts call can be computed here, so the
// program registers those functions once at start-up, before the first
// table opens; every tag of every table (and every tag built anew) is then
// compiled with this set as the parent of its scope. The set is empty until
// the program fills it.
//
// Only a function whose result depends on its arguments alone (no row
// position, setting, clock or file) may be registered: an index keeps the
// keys computed once, and any other function would let them drift from the
// rows. A tag calling a function outside the set still opens for reading
// only, reported once under 1718.
//
// The set is not guarded against concurrent change: register before tables
// open, from the thread that opens them. Nothing here throws.

#include <string_view>

#include "platform/tables/expr.h"

namespace till::tables {

// The set, for compiling key and FOR texts against (as the parent scope).
const ExprScope& keyFunctions();

// Adds f to the set; false (the set unchanged) when ExprScope::addFunction
// refuses it: a malformed or built-in name, a name already registered, no
// body. Tables opened before keep the tags they compiled then.
bool registerKeyFunction(ExprFunction f);

// Removes a function from the set (false when it holds none of that name).
// Tags compiled before keep it; tables opened afterwards do not see it.
bool unregisterKeyFunction(std::string_view name);

}  // namespace till::tables
