#include "framework/settings/families.h"

#include <unordered_map>

#include "platform/base/cp1250.h"
#include "platform/memvars/memfile.h"

namespace till::settings {

namespace {

// Builders of declarations. Texts are written here in UTF-8 and kept as
// Windows-1250, the program's inner code page.
SettingDef T(std::string name, std::string_view utf8) {
  return SettingDef{std::move(name), Value::text(cp1250::fromUtf8(utf8)), 0, 0, DefaultRule::Fixed};
}
SettingDef N(std::string name, int64_t value, int width = 10, int decimals = 0) {
  Decimal d = Decimal::fromInt(value).rescale(decimals);
  return SettingDef{std::move(name), Value::number(d), width, decimals, DefaultRule::Fixed};
}
SettingDef Nd(std::string name, const char* value, int width, int decimals) {
  return SettingDef{std::move(name), Value::number(Decimal::parse(value)->rescale(decimals)), width, decimals,
                    DefaultRule::Fixed};
}
SettingDef D(std::string name, int y, int m, int d) {
  return SettingDef{std::move(name), Value::date(*Date::fromYmd(y, m, d)), 0, 0, DefaultRule::Fixed};
}
SettingDef Dempty(std::string name) { return SettingDef{std::move(name), Value::date(Date()), 0, 0, DefaultRule::Fixed}; }
SettingDef Rule(SettingDef def, DefaultRule rule) {
  def.rule = rule;
  return def;
}

std::string num(std::string_view stem, int n) { return std::string(stem) + std::to_string(n); }

// Texts "" for stem + from .. stem + to.
void blanks(std::vector<SettingDef>& v, std::string_view stem, int from, int to) {
  for (int i = from; i <= to; ++i) v.push_back(T(num(stem, i), ""));
}

FamilyDef fam(std::string key, std::string file, std::string pattern, StartMode mode, std::vector<SettingDef> vars) {
  FamilyDef f;
  f.key = std::move(key);
  f.file = std::move(file);
  f.pattern = std::move(pattern);
  f.mode = mode;
  f.vars = std::move(vars);
  return f;
}

constexpr std::string_view kSampleFirm = "Przykładowa Firma Sp. z o.o.";
constexpr std::string_view kSampleTown = "00-001 Miasto";
constexpr std::string_view kSampleStreet = "ul. Przykładowa 1";
constexpr std::string_view kAccount = "00 0000 0000 0000 0000 0000 0000";

std::string lines(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) {
    if (!out.empty()) out += '\r';
    out += p;
  }
  return out;
}

std::vector<FamilyDef> build() {
  std::vector<FamilyDef> all;

  FamilyDef tillApp = fam("TILL_APP", "TILL_APP.MEM", "sys_dir*", StartMode::LoadOnly, {T("sys_dir", "")});
  tillApp.place = FamilyPlace::StartFolder;
  all.push_back(std::move(tillApp));

  // The version constants are the defaults; the data folder's file, when
  // there is one, replaces them for the run.
  all.push_back(fam("VERSION", "VERSION.MEM", "ver_*", StartMode::LoadOnly,
                    {T("ver_nr", "v.1.44p"), T("ver_dat", "2023.03.14")}));

  all.push_back(fam("SCR", "SCR.MEM", "scr_*", StartMode::LoadOnly,
                    {N("scr_h", 60), N("scr_w", 750), N("scr_t", 100), N("scr_l", 10)}));

  {
    std::vector<SettingDef> v{T("kk_numer", std::string(13, ' '))};
    for (auto n : {"kk_regon", "kk_pesel", "kk_konto_1", "kk_konto_2", "kk_konto_3"})
      v.push_back(T(n, std::string(40, ' ')));
    all.push_back(fam("KONTO", "KONTO.MEM", "kk_*", StartMode::LoadOnly, std::move(v)));
  }

  all.push_back(fam("TAB_KUR", "TAB_KUR.MEM", "tabk_*", StartMode::Create,
                    {T("tabk_b1", "NBP"), T("tabk_b2", "Bank nr 2"), T("tabk_b3", "Bank nr 3")}));

  all.push_back(fam("STP", "STP.MEM", "stp_*", StartMode::Create,
                    {T("stp_online", "N"), N("stp_nr_odb", 0), N("stp_nr_dst", 0), N("stp_nr_prac", 0),
                     T("stp_knt_odb", "201-0000"), T("stp_knt_odb2", "000-0000"), T("stp_knt_dst", "202-0000"),
                     T("stp_knt_pracz", "234-0000"), T("stp_knt_pracw", "234-0000"), T("stp_knt_pracd", "234-0000"),
                     T("stp_qlr_ac", ""), T("stp_qlr_dc", ""), T("stp_qlr_pth", ""),
                     Rule(T("stp_qlr_adr", ""), DefaultRule::LeadAddress), T("stp_ask_pth", "C:\\PELNOR\\QZ_ASK_IMP")}));

  {
    const std::string kasInfo =
        lines({std::string(kSampleFirm) + ", " + std::string(kSampleStreet) + ", " + std::string(kSampleTown),
               "zaprasza od środy do czwartku w godzinach od 12:00 do 12:45", "Z A P R A S Z A M Y"});
    all.push_back(fam(
        "STD", "STD.MEM", "std_*", StartMode::Create,
        {T("std_nip", "000-000-00-00"), T("std_nip2", "000-000-00-00"),
         T("std_konto", "00 0000 0000 0000 0000 0000 0000 0000 0000"), N("std_ikp", 2), N("std_ifv", 2),
         T("std_zopis", "K_Z"), T("std_kas_info", kasInfo), N("std_zal", 1), T("std_nzal", "Zaliczka"),
         T("std_cesja", "PRZELEW (przeksięgowanie)"), T("std_pot", ""), T("std_wsp_num", "T"), T("std_edz", "N"),
         T("std_zwz", "T"), T("std_uwagi", ""), T("std_ktm", "N"), T("std_norg", "N"), T("std_zvhx", "T"),
         T("std_pth_dok", ""), T("std_typ_zal", "RZ"),
         // Mirror of the fiscal settings, and values nothing reads.
         N("std_fisk", 0), T("std_dr_fisk", std::string(64, ' ')), T("std_tp_fisk", "W"), T("std_fis_ip", ""),
         N("std_fis_prt", 0), T("std_fis_prg", "c:\\pelnor\\exe"), T("std_ks22", "A"), T("std_ks7", "B"),
         T("std_ks0", "C"), T("std_kszw", "Z"), T("std_ks3", "D"), T("std_ks4", "E"), T("std_opis", "KAS"),
         T("std_mopis", "K_M"), N("std_il_fak", 2), N("std_il_zfak", 2), N("std_dkl", 0),
         N("std_bcol", 230 + 230 * 256 + 230 * 65536), T("std_norm_druk", std::string(64, ' ')),
         T("std_co_fisk", "P"), T("std_ster", "P"), T("std_tp_drk", "W"), N("std_term", 7), T("std_pth_cent", "")}));
  }

  {
    std::vector<SettingDef> v{T("spth_whx", ""),     T("spth_wkx", ""),     T("spth_vhx", ""),
                              T("spth_ivx", ""),     T("spth_ldx", ""),     T("spth_odb", ""),
                              T("spth_typ_odb", "WHX"), T("spth_prc", ""),  T("spth_typ_prc", "VHX"),
                              T("spth_dst", ""),     T("spth_odz", "N"),    N("spth_kod", 0),
                              T("spth_naz", ""),     T("spth_adr", "")};
    for (auto stem : {"spth_whx", "spth_wkx", "spth_vhx", "spth_ivx", "spth_ldx", "spth_naz", "spth_adr"})
      blanks(v, stem, 0, 4);
    all.push_back(fam("SPATHS", "SPATHS.MEM", "spth_*", StartMode::Create, std::move(v)));
  }

  all.push_back(fam("KURSY", "KURSY.MEM", "krs_*", StartMode::Create,
                    {Nd("krs_usd", "4.000", 10, 3), Nd("krs_eur", "4.000", 10, 3),
                     Rule(Dempty("krs_data"), DefaultRule::Today)}));

  all.push_back(fam("FK", "FK.MEM", "", StartMode::LoadOnly,
                    {Rule(T("fk_naz", ""), DefaultRule::InvoiceTitle), T("fk_dec", "X")}));

  all.push_back(fam("AKT_DAY", "AKT_DAY.MEM", "akt_day", StartMode::Create, {Dempty("akt_day")}));

  {
    std::vector<SettingDef> v;
    for (auto n : {"vtst_23", "vtst_22", "vtst_8", "vtst_7", "vtst_5", "vtst_3", "vtst_0", "vtst_zw"})
      v.push_back(T(n, "1"));
    for (auto n : {"vtst_17", "vtst_12", "vtst_4", "vtst_2", "vtst_np"}) v.push_back(T(n, "0"));
    all.push_back(fam("VTST", "VTST.MEM", "vtst_*", StartMode::Create, std::move(v)));
  }

  {
    std::vector<SettingDef> v{T("fisk_opc", "N"),
                              T("fisk_d_name", "\\\\komputer\\drukarka"),
                              T("fisk_all", "N"),
                              T("fisk_tpd", "P"),
                              T("fisk_ip", "192.168.1.100"),
                              N("fisk_port", 6666),
                              N("fisk_com", 0),
                              T("fisk_prg", "c:\\pelnor\\exe"),
                              N("fisk_line", 40),
                              N("fisk_zbi", 0),
                              N("fisk_il_zb", 16)};
    for (auto n : {"fisk_ks24", "fisk_ks23", "fisk_ks22"}) v.push_back(T(n, "A"));
    for (auto n : {"fisk_ks9", "fisk_ks8", "fisk_ks7"}) v.push_back(T(n, "B"));
    for (auto n : {"fisk_ks17", "fisk_ks12", "fisk_ks6", "fisk_ks5", "fisk_ks4", "fisk_ks3", "fisk_ks2", "fisk_ks0",
                   "fisk_kszw", "fisk_ksnp"})
      v.push_back(T(n, "X"));
    for (auto n : {"fisk_ksm24", "fisk_ksm23", "fisk_ksm22"}) v.push_back(T(n, "A"));
    v.push_back(T("fisk_ksm0", "X"));
    FamilyDef f = fam("FISK", "FISK.MEM", "fisk_*", StartMode::Create, std::move(v));
    f.perUserCopy = true;
    all.push_back(std::move(f));
  }

  all.push_back(fam("S_INFO", "S_INFO.MEM", "", StartMode::LoadOnly, {}));

  all.push_back(fam("WIEK", "WIEK.MEM", "wiek_*", StartMode::Create,
                    {N("wiek_1", 30), N("wiek_2", 60), N("wiek_3", 90), N("wiek_4", 120),
                     T("wiek_pth", "c:\\raporty")}));

  {
    std::vector<SettingDef> v{
        T("lh_logo1", ""),
        T("lh_logo2", lines({kSampleTown, kSampleStreet})),
        T("lh_logo3", ""),
        T("lh_logo4", lines({kSampleTown, kSampleStreet, std::string("Konto bankowe: ") + std::string(kAccount)})),
        T("lh_logo5", lines({kSampleFirm, kSampleTown, kSampleStreet, "tel. 00 000 00 00"})),
        T("lh_logo_pth", ""),
        T("lh_logo_fak", "N"),
        T("lh_logo_db", "N"),
        T("lh_logo_db2", "N")};
    blanks(v, "lh_logo_p", 0, 8);
    v.push_back(T("lh_logo_graf", ""));
    FamilyDef f = fam("LOGO", "LOGO.MEM", "lh_logo*", StartMode::LoadOnly, std::move(v));
    f.perUserCopy = true;
    all.push_back(std::move(f));
  }

  all.push_back(fam(
      "NAL", "NAL.MEM", "nal_*", StartMode::Create,
      {T("nal_si1",
         "Na podstawie art.26 ustawy o rachunkowości z dnia 29 września 1994 (Dz.Ust.Nr 121 poz.591) prosimy o "
         "potwierdzenie w terminie 10 dni na odcinku B zgodności następujących sald figurujących w naszych "
         "księgach na dzień: @DATA@"),
       T("nal_si2",
         "Jednocześnie prosimy o niezwłoczne uregulowanie naszych należności. Nasz numer konta to: 00 0000 0000 "
         "0000 0000 0000 0000"),
       T("nal_w1a",
         "Zwracamy się z uprzejmą prośbą o weryfikację płatności za wymienione poniżej faktury na łączną kwotę "
         "<<KWOTA>> złotych, które według naszych zapisów (wg stanu na dzień: <<DATA>>) nie zostały jeszcze "
         "zapłacone, choć termin ich płatności już upłynął."),
       T("nal_w1b",
         "Prosimy o pilne uregulowanie należności na rachunek nr: 00 0000 0000 0000 0000 0000 0000. Jeśli "
         "płatność nastąpiła w okresie pomiędzy datą sporządzenia przez nas niniejszej informacji a datą "
         "otrzymania jej przez Państwa prosimy uznać niniejsze pismo za niebyłe."),
       T("nal_w2a",
         "Informujemy, że w dalszym ciągu nie odnotowaliśmy wpłaty za nasze, wymienione poniżej faktury na łączną "
         "kwotę <<KWOTA>> złotych, których termin płatności według naszych zapisów (stan na dzień: <<DATA>>) już "
         "upłynął. "),
       T("nal_w2b",
         "Prosimy o bezzwłoczne uregulowanie naszych należności na rachunek nr: 00 0000 0000 0000 0000 0000 0000. "
         "W przypadku nieotrzymania wpłaty w ciągu 7 dni od daty wystawienia niniejszego wezwania będziemy "
         "zmuszeni zgłosić te należności do Krajowego Rejestru Długów."),
       T("nal_w3a",
         "Wzywamy do bezzwłocznej zapłaty za nasze, wymienione poniżej faktury na łączną kwotę <<KWOTA>> złotych, "
         "których termin płatności według naszych zapisów (stan na dzień: <<DATA>>) już upłynął.  Jednocześnie "
         "informujemy, że wymienione należności zgodnie z wcześniejszą zapowiedzią zgłaszamy do Krajowego "
         "Rejestru Długów."),
       T("nal_w3b",
         "Prosimy o bezzwłoczne uregulowanie naszych należności na rachunek nr: 00 0000 0000 0000 0000 0000 0000. "
         "W przypadku nieotrzymania wpłaty w ciągu 7 dni od daty wystawienia niniejszego wezwania będziemy "
         "zmuszeni wystąpić na drogę sądową, bez kolejnego wezwania. Proszę traktować niniejsze wezwanie do "
         "zapłaty jako wezwanie ostateczne."),
       N("nal_sta", 1), N("nal_nspec", 0), N("nal_rozl", 0), N("nal_dat", 1), N("nal_sb", 1)}));

  {
    std::vector<SettingDef> v{T("bnk_1", "Bank podstawowy"), T("bnk_2", "Bank dodatkowy"), T("bnk_3", "Bank trzeci")};
    blanks(v, "bnk_", 4, 30);
    all.push_back(fam("BANK", "BANK.MEM", "bnk_*", StartMode::Create, std::move(v)));
  }

  all.push_back(fam("RTC", "RTC.MEM", "", StartMode::LoadOnly, {T("rtc_min_dat", "20010101")}));

  {
    std::vector<SettingDef> v;
    for (int i = 0; i <= 24; ++i) v.push_back(T(num("kas_", i), "PLN"));
    all.push_back(fam("ZORU", "ZORU.MEM", "kas_*", StartMode::Create, std::move(v)));
  }

  {
    std::vector<SettingDef> v;
    blanks(v, "wal_k", 1, 48);
    blanks(v, "wal_n", 1, 48);
    v.push_back(T("wal_auto", "N"));
    v.push_back(D("wal_data", 1958, 3, 14));
    v.push_back(T("wal_cennik", "T"));
    all.push_back(fam("WALUTY", "WALUTY.MEM", "wal_*", StartMode::Create, std::move(v)));
  }

  {
    std::vector<SettingDef> v{
        T("rodo_a",
          "Wyrażam zgodę na przetwarzanie moich danych osobowych przez Przykładową Firmę Sp. z o.o., "
          "ul. Przykładowa 1, 00-001 Miasto, jako administratora danych, w celach marketingowych, w tym w celu "
          "przedstawiania mi ofert produktów i usług administratora."),
        T("rodo_b",
          "Wyrażam zgodę na otrzymywanie od Przykładowej Firmy Sp. z o.o. informacji handlowych drogą "
          "elektroniczną, w szczególności pocztą elektroniczną i wiadomościami SMS. Wiem, że mam prawo dostępu do "
          "moich danych, ich sprostowania, usunięcia lub ograniczenia przetwarzania, prawo do przenoszenia danych "
          "oraz prawo do cofnięcia zgody w dowolnym momencie."),
        T("rodo_c",
          "Wyrażam zgodę na przetwarzanie moich danych osobowych w celach marketingowych oraz na otrzymywanie "
          "informacji handlowych drogą elektroniczną przez Przykładowego Importera Sp. z o.o. oraz dealerów "
          "jego sieci."),
        T("rodo_info",
          "Zgodnie z art. 13 ogólnego rozporządzenia o ochronie danych osobowych z dnia 27 kwietnia 2016 r. "
          "(RODO) informujemy, że administratorem Pani/Pana danych osobowych jest Przykładowa Firma Sp. z o.o., "
          "ul. Przykładowa 1, 00-001 Miasto. Dane przetwarzamy w celu realizacji zamówienia, a za Pani/Pana "
          "zgodą także w celach marketingowych. Podanie danych jest dobrowolne. Przysługuje Pani/Panu prawo "
          "dostępu do danych, ich sprostowania, usunięcia, ograniczenia przetwarzania i przenoszenia oraz prawo "
          "wniesienia skargi do Prezesa Urzędu Ochrony Danych Osobowych."),
        T("rodo_typ", "S")};
    for (auto n : {"rodo_a1", "rodo_b1", "rodo_c1", "rodo_a2", "rodo_b2", "rodo_c2", "rodo_a1_ivx", "rodo_b1_ivx",
                   "rodo_c1_ivx", "rodo_a2_ivx", "rodo_b2_ivx", "rodo_c2_ivx"})
      v.push_back(T(n, ""));
    all.push_back(fam("RODO", "RODO.MEM", "rodo_*", StartMode::Create, std::move(v)));
  }

  return all;
}

}  // namespace

const std::vector<FamilyDef>& families() {
  static const std::vector<FamilyDef> all = build();
  return all;
}

const FamilyDef* family(std::string_view key) {
  const std::string upper = memUpper(key);
  for (const FamilyDef& f : families())
    if (f.key == upper) return &f;
  return nullptr;
}

const SettingDef* declared(std::string_view name, const FamilyDef** owner) {
  // Every load asks this for each value it reads: an index, built once.
  using Entry = std::pair<const SettingDef*, const FamilyDef*>;
  static const std::unordered_map<std::string, Entry> index = [] {
    std::unordered_map<std::string, Entry> m;
    for (const FamilyDef& f : families())
      for (const SettingDef& d : f.vars) m.emplace(memUpper(d.name), Entry{&d, &f});
    return m;
  }();
  auto it = index.find(memUpper(name));
  if (it == index.end()) return nullptr;
  if (owner) *owner = it->second.second;
  return it->second.first;
}

std::string invoiceTitleFor(const Date& day) {
  return day <= *Date::fromYmd(2012, 12, 31) ? "FAKTURA VAT" : "FAKTURA";
}

std::string leadAddressFor(std::string_view host) {
  return "https://" + std::string(host) + "/WS/PelNor.cfc?wsdl";
}

Value defaultValue(const SettingDef& def, const DefaultInputs& in) {
  switch (def.rule) {
    case DefaultRule::Today:
      return Value::date(in.today);
    case DefaultRule::InvoiceTitle:
      return Value::text(invoiceTitleFor(in.today));
    case DefaultRule::LeadAddress:
      return Value::text(leadAddressFor(in.leadHost));
    case DefaultRule::Fixed:
      break;
  }
  return def.value;
}

}  // namespace till::settings
