#include "settings/printer_list.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <chrono>

#include "framework/text/printer_choice.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/ui/ui.h"

namespace till::printerlist {

namespace {

std::string cp(const char* utf8) { return cp1250::fromUtf8(utf8); }

struct SystemSlots {
  const char* code;
  const char* heading;
  std::vector<const char*> captions;  // UTF-8
};

const std::vector<SystemSlots>& layout() {
  static const char* kOriginal = "faktura - oryginał";
  static const char* kFirst = "faktura - pierwsza kopia";
  static const char* kOthers = "faktura - pozostałe kopie";
  static const std::vector<SystemSlots> l = {
      {"WHX", "WHX",
       {kOriginal, kFirst, kOthers, "dokumenty magazynowe", "inne wydruki", "WZ do faktury",
        "etykiety z kodem paskowym"}},
      {"WKX", "WKX", {kOriginal, kFirst, kOthers, "WZ do zlecenia", "inne wydruki"}},
      {"VHX", "VHX", {kOriginal, kFirst, kOthers, "dokumenty magazynowe", "inne wydruki"}},
      {"IVX", "IVX", {kOriginal, kFirst, kOthers, "inne wydruki"}},
      {"KAS", "ZORU", {kOriginal, kFirst, kOthers, "inne wydruki"}},
  };
  return l;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::string PrinterSlot::controlName(char prefix) const {
  std::string n(1, prefix);
  for (char c : system) n += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return n + "_" + std::to_string(number);
}

PrinterListForm::PrinterListForm() {
  for (const SystemSlots& s : layout())
    for (size_t i = 0; i < s.captions.size(); ++i)
      slots_.push_back({s.code, s.heading, static_cast<int>(i + 1), cp(s.captions[i]), true, ""});
}

void PrinterListForm::load(const std::filesystem::path& file) {
  for (const framework::PrinterListLine& line : framework::readPrinterList(file)) {
    const int i = indexOf(line.system, line.slot);
    if (i < 0) continue;
    slots_[static_cast<size_t>(i)].printer = line.name;
    slots_[static_cast<size_t>(i)].ticked = line.name.empty();
  }
}

int PrinterListForm::indexOf(std::string_view system, int number) const {
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].system == system && slots_[i].number == number) return static_cast<int>(i);
  return -1;
}

void PrinterListForm::setTicked(int i, bool ticked) {
  if (i < 0 || i >= static_cast<int>(slots_.size())) return;
  slots_[static_cast<size_t>(i)].ticked = ticked;
}

bool PrinterListForm::chooserEnabled(int i) const {
  return i >= 0 && i < static_cast<int>(slots_.size()) && !slots_[static_cast<size_t>(i)].ticked;
}

bool PrinterListForm::choosePrinter(int i) {
  if (!chooserEnabled(i)) return false;
  PrinterSlot& s = slots_[static_cast<size_t>(i)];
  const std::optional<std::string> chosen = ui::current().choosePrinter(s.heading + " - " + s.caption);
  s.printer = chosen ? rtrim(chosen->substr(0, 200)) : std::string();
  return true;
}

std::string PrinterListForm::fileBytes() const {
  std::string out;
  for (const PrinterSlot& s : slots_) {
    const std::string name = s.ticked ? std::string() : rtrim(s.printer);
    out += "\"" + s.system + "\"\t" + std::to_string(s.number) + "\t\"" + name + "\"\r\n";
  }
  return out;
}

bool PrinterListForm::save(const std::filesystem::path& file, std::string* error) const {
  const QString path = QString::fromStdString(file.string());
  QSaveFile out(path);
  const std::string bytes = fileBytes();
  if (out.open(QIODevice::WriteOnly) &&
      out.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
      out.commit())
    return true;
  out.cancelWriting();
  if (error) *error = cp("Nie mogę zapisać ustawień drukarek w pliku ") + framework::kPrinterListPath;
  return false;
}

std::optional<std::filesystem::path> workstationListFile() {
  const ResolvedPath p = PathMap::current().resolve(QString::fromLatin1(framework::kPrinterListPath), PathIntent::Write);
  if (!p.ok()) return std::nullopt;
  return std::filesystem::path(p.native.toStdString());
}

std::optional<std::filesystem::path> preparePrinterFolder() {
  const ResolvedPath folder = PathMap::current().resolve(QStringLiteral("c:\\pelnor"), PathIntent::Write);
  if (folder.ok() && (QFileInfo(folder.native).isDir() || QDir().mkpath(folder.native)) &&
      QFileInfo(folder.native).isDir()) {
    if (std::optional<std::filesystem::path> file = workstationListFile()) return file;
  }
  ui::current().message(cp("Opcja wymaga utworzenia foldera c:\\pelnor, w którym zostaną zapisane ustawienia drukarek..."),
                        cp("Nie mogę utworzyć foldera c:\\pelnor..."), ui::Icon::Warning, ui::Buttons::Ok,
                        std::chrono::milliseconds(4000));
  return std::nullopt;
}

}  // namespace till::printerlist
