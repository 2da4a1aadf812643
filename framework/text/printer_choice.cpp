/*
 * Finds the printer for a system code and slot in a tab-separated list on disk, and runs the
 * external label program. A look-up first settles which list file applies, then parses it into
 * records and takes the first match; the resulting name is wrapped into a print target. Paths from
 * settings are in Windows form and go through `PathMap` before the disk is touched. Nothing is
 * cached between calls.
 */
#include "framework/text/printer_choice.h"

#include <QFile>
#include <QFileInfo>

#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"

namespace till::framework {

namespace {

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A field as read: without its enclosing double quotes, cut to `width`.
std::string field(std::string_view raw, size_t width) {
  // The quotes go before the cut, so they don't count towards the width: "ABCD" in quotes with
  // width 3 gives ABC. Text after the closing quote is dropped; without a closing quote the rest
  // of the field is kept.
  std::string_view f = raw;
  if (!f.empty() && f.front() == '"') {
    f.remove_prefix(1);
    const size_t close = f.find('"');
    if (close != std::string_view::npos) f = f.substr(0, close);
  }
  return std::string(f.substr(0, width));
}

// Accepts one or two decimal digits with blanks around them, so "07" gives 7; a sign, a letter or
// an empty text gives 0.
int slotNumber(std::string_view text) {
  const std::string t = textpl::trim(text);
  if (t.empty() || t.size() > 2) return 0;
  int v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

// An unresolvable path and one that is no regular file both give an empty path, so callers need
// only test `empty()`.
std::filesystem::path existingFile(const QString& windowsPath) {
  const ResolvedPath p = PathMap::current().resolve(windowsPath);
  if (!p.ok() || !QFileInfo(p.native).isFile()) return {};
  return std::filesystem::path(p.native.toStdString());
}

}  // namespace

std::vector<PrinterListLine> readPrinterList(const std::filesystem::path& file) {
  std::vector<PrinterListLine> out;
  // A folder or a device in the list's place reads as no list.
  if (!QFileInfo(QString::fromStdString(file.string())).isFile()) return out;
  QFile in(QString::fromStdString(file.string()));
  if (!in.open(QIODevice::ReadOnly)) return out;
  const QByteArray data = in.readAll();
  const std::string bytes(data.constData(), static_cast<size_t>(data.size()));
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + at, end - at);
    // Steps past the line feed before any `continue`, so a skipped empty line still advances the
    // loop. The last line may lack its line feed.
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    std::vector<std::string_view> fields;
    size_t from = 0;
    // Stops after three fields, so further columns are ignored. A line with fewer tabs leaves the
    // loop early.
    while (fields.size() < 3) {
      const size_t tab = line.find('\t', from);
      fields.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    // Pads a short line with empty fields, so the three indexes below always exist; a line holding
    // only a system code becomes a record with slot 0 and no name.
    fields.resize(3);
    out.push_back({field(fields[0], 3), slotNumber(field(fields[1], 2)), rtrim(field(fields[2], 200))});
  }
  return out;
}

std::filesystem::path activePrinterList() {
  const std::string folder = textpl::trim(globals::text("has_fol_prt"));
  if (!folder.empty()) {
    const std::filesystem::path own =
        existingFile(PathMap::join(cp1250::toQString(folder), QString::fromLatin1(kPrinterListName)));
    if (!own.empty()) return own;
  }
  return existingFile(QString::fromLatin1(kPrinterListPath));
}

// The list is located and read afresh on each call, so an edited file or a changed folder setting
// counts from the next call on.
std::string ask_druk(std::string_view system, int slot) {
  const std::filesystem::path list = activePrinterList();
  if (list.empty()) return "";
  for (const PrinterListLine& l : readPrinterList(list))
    if (l.system == system && l.slot == slot) return textpl::trim(l.name);
  return "";
}

print::Target printTargetFor(std::string_view system, int slot, int copies, std::string promptTitle) {
  return print::Target::named(ask_druk(system, slot), copies, std::move(promptTitle));
}

bool dymo_lab_dr(std::string_view kind, std::string_view labelFile) {
  const std::string folder = textpl::trim(globals::text("std_lab_pth"));
  if (folder.empty()) return true;
  const std::filesystem::path program =
      existingFile(PathMap::join(cp1250::toQString(folder), QStringLiteral("QZ_LAB_PRINT.EXE")));
  if (!program.empty())
    runProgram(QString::fromStdString(program.string()),
               {cp1250::toQString(kind), cp1250::toQString(labelFile),
                cp1250::toQString(textpl::trim(globals::text("std_lab_drk")))});
  // The deletion has to follow the program run, since the program is handed this file by name.
  // Only a regular file is removed.
  const ResolvedPath label = PathMap::current().resolveCp1250(labelFile);
  if (label.ok() && QFileInfo(label.native).isFile()) QFile::remove(label.native);
  return true;
}

}  // namespace till::framework
