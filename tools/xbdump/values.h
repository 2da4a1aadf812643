#pragma once
// JSON forms of the engine's values for the dump tool: texts as strings,
// numbers as decimal text with their own digits after the point (so no
// reader rounds them through binary floating point), dates as "YYYY-MM-DD",
// date-times as "YYYY-MM-DDTHH:MM:SS", logicals as true/false, and empty
// dates, date-times and Nulls as null.

#include <string>

#include "platform/base/value.h"

namespace xbdump {

std::string valueJson(const till::Value& v);

}  // namespace xbdump
