#pragma once
// The common initialisation: what the program sets up once, after the data
// folder has become the current folder and before the settings families are
// loaded. It fixes the program's name and version, loads its own small
// families (version, window geometry, company identifiers, rate-table
// names), declares the globals of the error handler, of printing and of the
// VAT summary, sets the VAT rates by the day of the start, takes the
// installation settings, and declares the code tables and the CRM texts.
//
// Windows are not touched here: the look of the main window is handed out
// as data (frameLook) for the frame to apply, and so is the interim caption.
// Nothing throws; a failing settings file is returned as a status naming it.

#include <QStringList>
#include <array>
#include <functional>
#include <vector>
#include <string>

#include "framework/settings/families.h"
#include "platform/base/date.h"
#include "platform/base/decimal.h"
#include "platform/memvars/memfile.h"

namespace till::commini {

inline constexpr const char* kApName = "Pelnor-ZORU";
inline constexpr const char* kApVer = "v.1.44p";
inline constexpr const char* kApVerData = "2023.03.14";

// The VAT rates in percent and the list offered on documents.
struct VatRates {
  int a = 0, b = 0, c = 0;  // main, reduced, second reduced
  std::string lista;        // "23,08,05,00,-1,-2"
};
// 22/7/3 before 2011-01-01, 23/8/5 from then; 19/7/0 in German mode
// whatever the day.
VatRates vatRatesFor(const Date& day, bool german);

// The VAT summary of a printed invoice, filled by the printouts.
struct VatSummaryRow {
  std::string rate;  // rate text
  Decimal net, vat;
};
struct VatLine {
  Decimal rate, net, vat;  // rate -1 exempt, -2 not subject
};
struct VatSummary {
  std::array<VatSummaryRow, 10> stopka{};
  // One row at start; an invoice with several rates fills one row per rate.
  std::vector<VatLine> tr = std::vector<VatLine>(1);
  int tr_lp = 0;
  std::string tr_typ = "N";
  Decimal sum_netto, sum_vat, sum_brutto;
};
VatSummary& vatSummary();

// The look of the main window, for the frame to apply.
struct FrameLook {
  int backgroundRgb = 0xC0C0C0;  // grey 192, 192, 192
  int textRgb = 0x000000;
  bool sizableBorder = true;
  int fontSize = 18;
  bool closeBox = false;
  bool movable = true;
  int top = 100, left = 20, height = 60, width = 750;
  int minHeight = 10, minWidth = 450;
  std::string caption;  // Windows-1250
};
// From the geometry globals: the top at least 100, the left at least 20.
FrameLook frameLook();

// "(Pelnor-ZORU v.1.44p[ biuro rachunkowe]) (<line 1> <line 2> <line 3>)",
// the office words only when `line_biuro` is "1"; from the globals.
std::string interimCaption();

// Runs the common initialisation: the environment settings first, then the
// rest in its order. The installation settings come from the
// installation file (framework/settings/install_settings.h), which becomes the run's;
// its problems (a secret that could not be hashed into the file, ...) go to
// `problems` when given. A failing settings file stops it with that failure;
// what was set before stays.
MemStatus comm_ini(QStringList* problems = nullptr);

// What comm_ini applies first of all: the program's environment settings,
// which live above this folder (the start-up installs them). Without one,
// nothing is applied.
void setEnvironmentSettings(std::function<void()> apply);

// What the families' non-fixed defaults depend on for this start: today by
// the program's clock and the installation's lead-service host.
settings::DefaultInputs startInputs();

}  // namespace till::commini
