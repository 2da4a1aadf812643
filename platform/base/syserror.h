#pragma once
// Polish texts for the system's error numbers, for messages that reach a
// user (a file that cannot be opened, written or renamed). The text has no
// final full stop. Never fails: an errno without a text of its own is given
// by its number.

#include <string>

namespace till {

// The reason behind errno `e`, in Polish, UTF-8.
std::string systemErrorText(int e);

}  // namespace till
