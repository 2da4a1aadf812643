#pragma once
// Builds one JSON object per line for the dump tool. Texts handed in are
// Windows-1250 bytes (the program's inner code page) and come out as UTF-8;
// bytes that are not text (binary fields) go through hex() first.
// Nothing here fails: every byte string has a JSON form.

#include <cstdint>
#include <string>
#include <string_view>

namespace xbdump {

class JsonLine {
 public:
  JsonLine& text(std::string_view key, std::string_view cp1250);
  JsonLine& utf8(std::string_view key, std::string_view utf8);
  JsonLine& number(std::string_view key, int64_t v);
  JsonLine& boolean(std::string_view key, bool v);
  JsonLine& null(std::string_view key);
  // A value already in JSON form (a nested object or array).
  JsonLine& raw(std::string_view key, std::string_view json);
  // The finished object, without the line end.
  std::string str() const { return "{" + body_ + "}"; }

 private:
  void key(std::string_view k);
  std::string body_;
};

// JSON string literal of UTF-8 text (control characters escaped).
std::string quote(std::string_view utf8);
// Lower-case hex of raw bytes.
std::string hex(std::string_view bytes);

}  // namespace xbdump
