#pragma once
// The settings families, declared once, as data: for each family its file,
// its name pattern, its start-up mode, whether a per-user copy exists, and
// every variable with its type, width and decimals and its default.
//
// A family is every global whose name matches the pattern; it is saved whole
// into its file and loaded over its defaults. Three files (FK, RTC, S_INFO)
// have no pattern: they are never written, and what they hold may set any
// declared setting. The flags that happen to match a pattern without being
// settings (`fisk_ek`, `kas_obj`, `scr_800`) are not declared here; the
// program keeps them apart (framework/settings/globals.h).
//
// The table is built on first use and never changes afterwards; lookups
// never fail (a name that nothing declares gives nullptr).

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/value.h"

namespace till::settings {

// What start-up does with the family's file.
enum class StartMode {
  Create,    // load it when it exists, else write the defaults to it
  LoadOnly,  // load it when it exists, never write it at start-up
};

// Where the family's file lives.
enum class FamilyPlace {
  DataFolder,   // the current folder, by bare name
  StartFolder,  // the folder the program was started in (the pointer file)
};

// How a default is found: most are fixed; a few depend on the day of the
// start or on the installation.
enum class DefaultRule {
  Fixed,
  Today,         // the day of the start
  InvoiceTitle,  // "FAKTURA VAT" up to 2012-12-31, "FAKTURA" from 2013-01-01
  LeadAddress,   // the lead service's address on the installation's server
};

struct SettingDef {
  std::string name;  // lower-case, as the program spells it
  Value value;       // the fixed default; Windows-1250 text, number, date or logical
  int width = 0;     // numbers: the field width the file records; 0 otherwise
  int decimals = 0;  // numbers: digits after the point; 0 otherwise
  DefaultRule rule = DefaultRule::Fixed;

  ValueType type() const { return value.type(); }
};

struct FamilyDef {
  std::string key;      // "STP"
  std::string file;     // "STP.MEM"
  std::string pattern;  // "stp_*"; empty for the files that belong to no pattern
  StartMode mode = StartMode::Create;
  FamilyPlace place = FamilyPlace::DataFolder;
  bool perUserCopy = false;  // a read-only copy in the user's base folder wins
  std::vector<SettingDef> vars;

  // True for FK, RTC and S_INFO: files of additional values, never written.
  bool isOverrideFile() const { return pattern.empty(); }
};

// Every family, in the order start-up first touches them.
const std::vector<FamilyDef>& families();

// The family of that key ("STP", any letter case), or nullptr.
const FamilyDef* family(std::string_view key);

// The declaration of a setting (any letter case) and, when `owner` is given,
// its family; nullptr when no family declares it.
const SettingDef* declared(std::string_view name, const FamilyDef** owner = nullptr);

// What the non-fixed defaults depend on.
struct DefaultInputs {
  Date today;
  std::string leadHost;  // host of the lead service, from the installation
};

// The default of `def` for that start.
Value defaultValue(const SettingDef& def, const DefaultInputs& in);

// The invoice title by date: "FAKTURA VAT" up to 2012-12-31, else "FAKTURA".
std::string invoiceTitleFor(const Date& day);

// The lead service's address on `host`: "https://" + host +
// "/WS/PelNor.cfc?wsdl".
std::string leadAddressFor(std::string_view host);

}  // namespace till::settings
