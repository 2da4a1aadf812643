/*
 * Takes the START action through its steps, each failing one ending it with its own outcome. The
 * tables must be open before pending registrations are completed and balances rolled forward, and
 * the work cursors come after both because they take over the ZAL alias. `kas_obj` decides whether
 * a start runs at all, and `akt_day` whether the day's roll-forward does.
 */
#include "cashdesk/module_start.h"

#include <QDir>
#include <QWidget>

#include "cashdesk/journal.h"
#include "cashdesk/registration_plan.h"
#include "cashdesk/roll_forward.h"
#include "framework/database/version_gate.h"
#include "framework/errors/error_handler.h"
#include "framework/errors/table_access.h"
#include "framework/settings/families.h"
#include "framework/settings/globals.h"
#include "framework/settings/loading.h"
#include "framework/textlib/polish_text.h"
#include "framework/users/login_window.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"

namespace till::cashdesk {

using namespace till::tables;

namespace a = framework::area;

const ModuleTable kModuleTables[10] = {
    {a::kNpr, "NPR", "NUM_PAR"},   {a::kZal, "ZAL", "ZALICZKI"}, {a::kStk, "STK", "STAN_KAS"},
    {a::kOpk, "OPK", "OPER_KAS"},  {a::kFakt, "FAKT", "FAKTURY"}, {a::kBnk, "BNK", "BANK"},
    {a::kLb, "LB", "LOG_BLOK"},    {a::kTabKur, "TAB_KUR", "TAB_KUR"}, {a::kEvs, "EVS", "EVENTS"},
    {a::kRdz, "RDZ", "READ_ZAL"},
};

namespace {

// Built at first use, so an opener can be handed in however early the program sets it.
WindowOpener& opener() {
  static WindowOpener o;
  return o;
}

// The journal's record numbers of sibling documents pass 999999 in time;
// the work cursors keep them whole.
constexpr int kCursorRecordWidth = 10;

// Copies field definitions only, no rows. A number such as 1000000 needs seven digits and fits the
// widened field.
std::vector<FieldSpec> cursorLayout(const Table& t) {
  std::vector<FieldSpec> fields = t.structure();
  for (FieldSpec& f : fields)
    if (f.name == oper::kRekord && f.type == 'N') f.width = kCursorRecordWidth;
  return fields;
}

// Both layouts are read while the real tables are open, since ZAL is closed further down. A KS
// left by an earlier start is closed first, which also frees its area for lowestFree().
bool makeCursors() {
  WorkAreas& areas = workAreas();
  Table* opk = areas.byAlias("OPK");
  Table* zal = areas.byAlias("ZAL");
  if (!opk || !zal) return false;
  const std::vector<FieldSpec> ks = cursorLayout(*opk), za = cursorLayout(*zal);
  if (const int old = areas.areaOf("KS"); old > 0) areas.closeArea(old);
  const int ksArea = areas.lowestFree();
  if (ksArea == 0 || !areas.select(ksArea) || !areas.createCursor("KS", ks).isOk()) return false;
  // The empty cursor takes the area and alias of the ZALICZKI table, so from here on "ZAL" means
  // the cursor and no longer the file.
  const int zalArea = areas.areaOf("ZAL");
  areas.closeArea(zalArea);
  return areas.select(zalArea) && areas.createCursor("ZAL", za).isOk();
}

}  // namespace

void setWindowOpener(WindowOpener o) { opener() = std::move(o); }

bool open_kasa() {
  const std::string sysDir = framework::fun_pth(globals::text("sys_dir"));
  const ResolvedPath dir = PathMap::current().resolveCp1250(sysDir, PathIntent::Read);
  if (!dir.ok() || !QDir::setCurrent(dir.native)) return false;
  for (const ModuleTable& t : kModuleTables) {
    // open_dbc is given no area number, so the target area has to be selected before it. The
    // folder and the names are joined as they stand, which needs `sysDir` to end in a separator.
    workAreas().select(t.area);
    if (!framework::open_dbc(sysDir + "ZORU", sysDir + t.table, "S", t.alias)) return false;
  }
  return true;
}

StartOutcome main_kasa() {
  if (QObject* window = globals::others().kas_obj) {
    if (auto* exit = window->findChild<QWidget*>(QStringLiteral("bt_end"))) exit->setFocus(Qt::OtherFocusReason);
    return StartOutcome::WindowFocused;
  }
  framework::all_sets();
  if (!framework::check_ver()) return StartOutcome::Refused;
  framework::get_user(cp1250::fromUtf8("Logowanie użytkownika systemu ZORU"));
  // One of the two names is enough to count as logged in; only when both are blank does the start
  // stop.
  if (textpl::trim(globals::text("has_imie")).empty() && textpl::trim(globals::text("has_nazwisko")).empty())
    return StartOutcome::NoUser;

  ui::current().showWait(cp1250::fromUtf8("Inicjowanie modułu ZORU, czekaj..."));
  if (!open_kasa()) return StartOutcome::TablesMissing;
  ui::current().clearWait();
  // Registrations a stop interrupted are finished before the mornings are
  // rolled forward, so that the mornings count their cash rows.
  plan::completePending(true);

  const Date today = Clock::today();
  if (!(globals::date("akt_day") == today)) {
    // The date moves on only after the roll-forward succeeded, so a refused one is tried again at
    // the next start, while a second start on the same day skips it.
    if (!ref_st_kas(today)) return StartOutcome::BalancesNotStored;
    globals::setDate("akt_day", today);
    if (const settings::FamilyDef* fam = settings::family("AKT_DAY")) {
      const MemStatus st = settings::saveFamily(*fam);
      // A failed save is only reported; the start goes on with today's date held in memory.
      if (!st.ok())
        ui::current().message(st.message(), cp1250::fromUtf8("Błąd zapisu"), ui::Icon::Warning, ui::Buttons::Ok);
    }
  }
  globals::setNumber("fak_gotowka", Decimal(), 12, 2);
  globals::setNumber("fak_karta", Decimal(), 12, 2);
  if (!makeCursors()) return StartOutcome::TablesMissing;

  if (!opener()) return StartOutcome::NoWindow;
  QObject* window = opener()();
  // Stored before the check, so a null from the opener leaves `kas_obj` empty and the next START
  // runs all the steps again.
  globals::others().kas_obj = window;
  return window ? StartOutcome::Opened : StartOutcome::NoWindow;
}

}  // namespace till::cashdesk
