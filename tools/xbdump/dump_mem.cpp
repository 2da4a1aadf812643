#include "tools/xbdump/dump_mem.h"

#include <vector>

#include "platform/memvars/memfile.h"
#include "tools/xbdump/jsonl.h"
#include "tools/xbdump/values.h"

namespace xbdump {

int dumpMem(const std::filesystem::path& path, std::ostream& out, std::string* error) {
  std::vector<till::MemVar> vars;
  till::MemStatus st = till::readMemFile(path, &vars);
  if (!st.ok()) {
    *error = st.message();
    return 1;
  }
  for (const till::MemVar& v : vars) {
    const char* type = "U";
    switch (v.value.type()) {
      case till::ValueType::Text: type = "C"; break;
      case till::ValueType::Number: type = "N"; break;
      case till::ValueType::Date: type = "D"; break;
      case till::ValueType::Logical: type = "L"; break;
      default: break;
    }
    JsonLine line;
    line.utf8("kind", "memvar").text("name", v.name).utf8("type", type)
        .raw("value", valueJson(v.value));
    if (v.value.type() == till::ValueType::Number)
      line.number("width", v.width).number("decimals", v.decimals);
    out << line.str() << '\n';
  }
  return 0;
}

}  // namespace xbdump
