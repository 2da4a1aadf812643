#include "framework/settings/common_init.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <algorithm>

#include "framework/settings/globals.h"
#include "framework/settings/install_settings.h"
#include "framework/settings/loading.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"

namespace till::commini {

namespace {

std::string two(int rate) {
  std::string s = std::to_string(rate);
  return s.size() < 2 ? "0" + s : s;
}

bool germanMode() {
  const ResolvedPath p = PathMap::current().resolve(QStringLiteral("LANG.GER"));
  return p.ok() && QFileInfo(p.native).isFile();
}

void setUtf8(const char* name, std::string_view utf8) { globals::setText(name, cp1250::fromUtf8(utf8)); }

void declareTexts() {
  globals::setText("letters", "1234567890qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM");
  static const char* const operations[] = {"follow-up (po sprzed.)", "kontakt", "oferta", "umowa", "REKLAMACJA",
                                           "jazda testowa", "wizyta w serwisie", "sprzedaż ", "wydanie pojazdu",
                                           "stracona sprzedaż", "inne", "wpłata zaliczki"};
  static const char* const contacts[] = {"rozmowa handlowa", "u klienta (wizyta)", "u nas (wizyta)",
                                         "kontakt po jeździe próbnej", "kontakt po ofercie",
                                         "kontakt po zdarzeniu - inne", "akcja serwisowa (zawiadomienie)", "mailing",
                                         "korespondencja", "ankieta", "impreza (zaproszenie)", "dni otwarte", "monit",
                                         "podziękowanie za zamówienie", "podziękowanie za zakup"};
  for (int i = 0; i < 12; ++i) setUtf8(("op_kat" + std::to_string(i + 1)).c_str(), operations[i]);
  for (int i = 0; i < 15; ++i) setUtf8(("kt_kat" + std::to_string(i + 1)).c_str(), contacts[i]);
  for (int i = 1; i <= 11; ++i) globals::setText("nzw_" + std::to_string(i), "");
}

}  // namespace

VatRates vatRatesFor(const Date& day, bool german) {
  VatRates r;
  if (german) {
    r = {19, 7, 0, ""};
  } else if (day < *Date::fromYmd(2011, 1, 1)) {
    r = {22, 7, 3, ""};
  } else {
    r = {23, 8, 5, ""};
  }
  r.lista = two(r.a) + "," + two(r.b) + "," + two(r.c) + (german ? ",-1,-2" : ",00,-1,-2");
  return r;
}

VatSummary& vatSummary() {
  static VatSummary s;
  return s;
}

FrameLook frameLook() {
  FrameLook f;
  f.top = static_cast<int>(std::max<int64_t>(globals::integer("scr_t"), 100));
  f.left = static_cast<int>(std::max<int64_t>(globals::integer("scr_l"), 20));
  f.height = static_cast<int>(globals::integer("scr_h"));
  f.width = static_cast<int>(globals::integer("scr_w"));
  f.caption = std::string(kApName) + " " + kApVer;
  return f;
}

std::string interimCaption() {
  std::string s = std::string("(") + kApName + " " + kApVer;
  if (globals::text("line_biuro") == "1") s += " biuro rachunkowe";
  s += ") (" + textpl::trim(globals::text("line_adr1")) + " " + textpl::trim(globals::text("line_adr2")) + " " +
       textpl::trim(globals::text("line_adr3")) + ")";
  return s;
}

namespace {
std::function<void()>& environmentSettings() {
  static std::function<void()> apply;
  return apply;
}
}  // namespace

void setEnvironmentSettings(std::function<void()> apply) { environmentSettings() = std::move(apply); }

settings::DefaultInputs startInputs() { return {Clock::today(), installSettings().leadHost()}; }

MemStatus comm_ini(QStringList* problems) {
  using settings::family;
  using settings::startFamily;
  if (environmentSettings()) environmentSettings()();

  // Identity and the version the data folder last saw.
  globals::setText("ap_name", kApName);
  globals::setText("ap_ver", kApVer);
  globals::setText("ap_ver_data", kApVerData);
  setInstallSettings(InstallSettings::loadInstallation(installFiles(), problems));
  const settings::DefaultInputs in = startInputs();
  if (MemStatus st = startFamily(*family("VERSION"), in); !st.ok()) return st;

  // Printing and error globals.
  globals::others().fisk_ek = false;
  globals::setText("glob_line", "");
  globals::setText("glob_er_ops", "");
  globals::setText("glob_bar", "");
  globals::setText("glob_lang", "PL");
  globals::setText("glob_open", "SELECT");

  if (MemStatus st = startFamily(*family("SCR"), in); !st.ok()) return st;

  globals::setLogical("glob_err", true);
  globals::setDate("glob_dzis", in.today);
  globals::setText("stat_kor", "");
  for (auto n : {"tkb_cent_adr", "tkb_dod_adr", "tkb_cent_dop"}) globals::setText(n, "");
  globals::setInt("glob_elp", 0);
  globals::setLogical("rep_this", false);

  const VatRates vat = vatRatesFor(in.today, germanMode());
  globals::setInt("glob_vat_a", vat.a);
  globals::setInt("glob_vat_b", vat.b);
  globals::setInt("glob_vat_c", vat.c);
  globals::setText("glob_vat_lista", vat.lista);
  vatSummary() = VatSummary();

  // The installation's data; the secrets stay inside the installation
  // settings and never become globals.
  const OwnerData& owner = installSettings().owner();
  globals::setText("line_adr1", owner.line_adr1);
  globals::setText("line_adr2", owner.line_adr2);
  globals::setText("line_adr3", owner.line_adr3);
  globals::setText("line_biuro", owner.line_biuro);
  globals::setText("adf_1", owner.adf_1);
  globals::setText("adf_2", owner.adf_2);
  globals::setText("adf_3", owner.adf_3);
  globals::setText("tkb_cent_adr", owner.tkb_cent_adr);
  globals::setText("tkb_cent_dop", owner.tkb_cent_dop);

  if (MemStatus st = startFamily(*family("KONTO"), in); !st.ok()) return st;
  if (MemStatus st = startFamily(*family("TAB_KUR"), in); !st.ok()) return st;

  globals::setText("s_win", textpl::kWin);
  globals::setText("s_lat", textpl::kLat);
  globals::setText("s_maz", textpl::kMaz);
  globals::setText("s_npl", textpl::kNpl);
  globals::setText("pri_prn", "W");
  globals::setText("pd_tppl", "L");

  // The installation file is UTF-8 and its lines arrive here already in the
  // program's code page; what is left of the old conversion is the trim.
  for (auto n : {"line_adr1", "line_adr2", "line_adr3"}) globals::setText(n, textpl::trim(globals::text(n)));

  declareTexts();
  return MemStatus::success();
}

}  // namespace till::commini
