/*
 * Builds and reads checksummed message frames. The writer assembles the command and fields into a
 * body, then appends the checksum text of that body; the reader cuts the first complete frame out
 * of a byte stream, recomputes the same checksum text and compares. Both directions rely on one
 * table-driven CRC, whose table is filled at first use.
 */
#include "framework/textlib/hd_frame.h"

#include <array>

namespace till::textpl {

namespace {

// The byte-wise table, kept as its high and its low bytes.
struct CrcTables {
  std::array<uint8_t, 256> high{}, low{};
  CrcTables() {
    for (int i = 0; i < 256; ++i) {
      uint16_t crc = static_cast<uint16_t>(i << 8);
      // Shifts one bit out per round, folding in the polynomial when the top bit was set. For i =
      // 1, seven shifts give 0x8000 and the eighth gives 0x1021, stored as high 0x10 and low 0x21.
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
      high[i] = static_cast<uint8_t>(crc >> 8);
      low[i] = static_cast<uint8_t>(crc & 0xFF);
    }
  }
};

const CrcTables& tables() {
  static const CrcTables t;
  return t;
}

bool isFieldName(std::string_view f) {
  if (!f.empty() && f[0] == '?') return true;
  return f.size() >= 2;
}

}  // namespace

uint16_t crc16Xmodem(std::string_view text) {
  const CrcTables& t = tables();
  uint8_t hi = 0, lo = 0;
  for (unsigned char byte : text) {
    const uint8_t index = hi ^ byte;
    // Needs the old `lo`, so it must run before the next line overwrites it.
    hi = static_cast<uint8_t>(lo ^ t.high[index]);
    lo = t.low[index];
  }
  return static_cast<uint16_t>((hi << 8) | lo);
}

std::string sum_16(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  uint16_t crc = crc16Xmodem(text);
  // The loop below yields no digits for zero, hence the fixed text. Other values lose their
  // leading zeros: 0x0A3F becomes "A3F".
  if (crc == 0) return "00";
  std::string out;
  while (crc != 0) {
    out.insert(out.begin(), kHex[crc & 0xF]);
    crc = static_cast<uint16_t>(crc >> 4);
  }
  return out;
}

std::string hdFrame(std::string_view command, const HdFields& fields) {
  std::string body(command);
  body.push_back(kTab);
  for (const auto& [name, value] : fields) {
    body += name;
    body += value;
    body.push_back(kTab);
  }
  std::string frame(1, kStx);
  frame += body;
  frame.push_back('#');
  // The checksum covers the body with its final TAB, but neither STX nor "#".
  frame += sum_16(body);
  frame.push_back(kEtx);
  return frame;
}

std::optional<std::string> HdMessage::field(std::string_view name) const {
  for (const auto& [n, v] : fields)
    if (n == name) return v;
  return std::nullopt;
}

std::optional<HdMessage> readHdFrame(std::string_view bytes, std::size_t* used) {
  const std::size_t start = bytes.find(kStx);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t end = bytes.find(kEtx, start + 1);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view inner = bytes.substr(start + 1, end - start - 1);
  // Searches from the end because the hexadecimal checksum holds no "#", so an earlier one stays
  // part of the body.
  const std::size_t mark = inner.rfind('#');
  HdMessage m;
  const std::string_view body = inner.substr(0, mark == std::string_view::npos ? inner.size() : mark);
  const std::string_view crc = mark == std::string_view::npos ? std::string_view{} : inner.substr(mark + 1);
  // Compares texts, not numbers: lower-case digits or a padded "0A3F" count as a mismatch.
  m.crcOk = mark != std::string_view::npos && crc == sum_16(body);
  std::size_t pos = body.find(kTab);
  m.command = std::string(body.substr(0, pos));
  // `pos` stands on the TAB before the next field; a TAB ending the body ends the loop. A field
  // "ab12" splits into name "ab" and value "12", and "?5" into "?" and "5". Empty fields and
  // single bytes other than "?" are dropped.
  while (pos != std::string_view::npos && pos + 1 < body.size()) {
    const std::size_t next = body.find(kTab, pos + 1);
    const std::string_view f = body.substr(pos + 1, (next == std::string_view::npos ? body.size() : next) - pos - 1);
    if (!f.empty()) {
      const std::size_t nameLen = (f[0] == '?') ? 1 : std::min<std::size_t>(2, f.size());
      if (isFieldName(f) || f[0] == '?') m.fields.emplace_back(std::string(f.substr(0, nameLen)), std::string(f.substr(nameLen)));
    }
    pos = next;
  }
  // Counts from the start of `bytes`, including anything skipped before STX, so a caller can drop
  // that many bytes and read on.
  if (used) *used = end + 1;
  return m;
}

}  // namespace till::textpl
