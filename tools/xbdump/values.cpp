#include "tools/xbdump/values.h"

#include <cstdio>

#include "platform/base/cp1250.h"
#include "tools/xbdump/jsonl.h"

namespace xbdump {

namespace {
std::string isoDate(const till::Date& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
  return buf;
}
}  // namespace

std::string valueJson(const till::Value& v) {
  switch (v.type()) {
    case till::ValueType::Null:
      return "null";
    case till::ValueType::Text:
      return quote(till::cp1250::toUtf8(v.asText()));
    case till::ValueType::Number:
      return quote(v.asNumber().toString());
    case till::ValueType::Date:
      return v.asDate().isEmpty() ? "null" : quote(isoDate(v.asDate()));
    case till::ValueType::DateTime: {
      const till::DateTime& t = v.asDateTime();
      if (t.isEmpty()) return "null";
      char buf[16];
      std::snprintf(buf, sizeof buf, "T%02d:%02d:%02d", t.hour(), t.minute(), t.second());
      return quote(isoDate(t.date()) + buf);
    }
    case till::ValueType::Logical:
      return v.asLogical() ? "true" : "false";
  }
  return "null";
}

}  // namespace xbdump
