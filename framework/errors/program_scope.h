#pragma once
// The one expression scope of the program's printouts: the program's memory
// variables (framework/settings/globals.h) and the functions the start-up
// registers in it (the amount in words, the date formatters ...). Every
// report of the program compiles its layout against this scope, directly
// or as the parent of a scope of its own, so a layout finds the same names
// whichever window prints it. GUI thread only; nothing here throws.

#include "platform/tables/expr.h"

namespace till::framework {

// The scope; it lives for the whole run. Functions are added once at
// start-up, before the first printout.
ExprScope& programScope();

}  // namespace till::framework
