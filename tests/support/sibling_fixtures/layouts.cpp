// The layouts and tags of the stand-in databases.

#include <cstdlib>

#include "framework/database/schema.h"
#include "tests/support/sibling_fixtures/sibling_fixtures.h"

namespace till::fixtures {

namespace {

using tables::FieldSpec;

// "NAME N14.2; DATA D; ..." as field specs (D, T, L, I, Y, M take no width).
std::vector<FieldSpec> fields(std::string_view list) {
  // Items are cut off the front of the list one by one. "NAME N14.2" becomes name NAME, type N,
  // width 14, decimals 2. An item must be a name, exactly one space and a type; nothing here
  // checks that or reports a bad list.
  std::vector<FieldSpec> out;
  while (!list.empty()) {
    // For the last item find gives npos, so substr takes all that remains and the list is set
    // empty, which ends the loop. A semicolon at the very end is fine too: substr at the size of
    // the list yields an empty view.
    size_t end = list.find(';');
    std::string_view item = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    // Leading spaces are optional, so joined string pieces may meet as "C40;KOMORKA" with no space
    // between. An item left blank adds no field.
    if (item.empty()) continue;
    size_t sp = item.find(' ');
    FieldSpec f;
    f.name = std::string(item.substr(0, sp));
    std::string type(item.substr(sp + 1));
    f.type = type[0];
    // The letter alone fixes the width of these types, so digits written after them would be
    // ignored. Y also gets four decimals.
    switch (f.type) {
      case 'D': case 'T': f.width = 8; break;
      case 'L': f.width = 1; break;
      case 'I': f.width = 4; break;
      case 'Y': f.width = 8; f.decimals = 4; break;
      case 'M': f.width = 4; break;
      default: {
        // C and N come here. atoi stops at the first character that is not a digit, so "14.2"
        // gives 14, and the second call reads the 2 after the dot. "C50" has no dot and leaves
        // decimals as FieldSpec sets them.
        f.width = std::atoi(type.c_str() + 1);
        size_t dot = type.find('.');
        if (dot != std::string::npos) f.decimals = std::atoi(type.c_str() + dot + 1);
      }
    }
    out.push_back(std::move(f));
  }
  return out;
}

// Fields of the program's own layout of `table`, those named, in the order named.
std::vector<FieldSpec> fromLayout(std::string_view table, std::initializer_list<std::string_view> names) {
  // The outer loop runs over the names, so their order decides the order of the result, not the
  // order in the layout. A name the layout lacks adds nothing and raises no error, and the
  // comparison is case-sensitive.
  std::vector<FieldSpec> all = schema::fieldSpecs(table), out;
  for (std::string_view n : names)
    for (const FieldSpec& f : all)
      if (f.name == n) out.push_back(f);
  return out;
}

// The left list is taken by value and extended, so the caller's vector stays as it was and sums
// can be chained. Names are not checked for duplicates: a field present in both lists would appear
// twice.
std::vector<FieldSpec> operator+(std::vector<FieldSpec> a, const std::vector<FieldSpec>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A register of the program's own layout, with the third consent added to
// the counterparty cards.
TableSpec ownLayout(std::string name, std::string_view table, bool consent3) {
  // Fields and tags both come from the schema, so a change of the program's layout reaches these
  // fixtures by itself. Only the table name and the third consent are decided here.
  TableSpec t{std::move(name), schema::fieldSpecs(table), {}};
  // ZGODA_3 goes last, after the schema's own fields, whose positions therefore do not move.
  if (consent3) t.fields = t.fields + fields("ZGODA_3 C1");
  for (const schema::TagDef& d : schema::tagsOf(table)) t.tags.push_back({std::string(d.name), std::string(d.key)});
  return t;
}

// The advance fields of the payment tables, as the cash module's advance
// cursor holds them.
std::vector<FieldSpec> advanceFields() {
  // F_ZAL_VAD is spelled out and added at the end rather than picked from ZALICZKI. As fromLayout
  // drops unknown names silently, a field renamed in the schema would just vanish from the payment
  // tables, and rows that set it would have no column.
  return fromLayout("ZALICZKI", {"MAGAZYN", "NUM_EWID", "DATA_DOK", "GODZ_DOK", "TIME_DOK", "KONTRAHENT", "TYP_KONTR",
                                 "KWOTA", "KWOTA_DEW", "WALUTA", "KURS", "TAB_DAT", "TAB_NUM", "KIERUNEK", "OPIS",
                                 "OPIS_2", "STATUS", "DATA", "DATA_REJ", "GODZINA", "F_ZAL_NR", "F_ZAL_RK",
                                 "F_ZAL_OP", "F_ZAL_OPD", "F_ZAL_DT", "F_ZAL_NE", "F_ZAL_SYS", "F_ZAL_VAT",
                                 "F_ZAL_PROC", "F_ZAL_OP_1", "F_ZAL_OP_2", "POZYCJA", "VAT_SPEC", "VAT"}) +
         fields("F_ZAL_VAD N18.2");
}

TableSpec contacts() {
  // In kntk_kod the number is padded to six places, so 120 turns into three spaces and "120" after
  // the one-character RODZAJ. The fixed width keeps numbers in numeric order within one RODZAJ.
  return {"kontakty",
          fields("RODZAJ C1; KOD N6; IMIE C50; NAZWISKO C50; KOD_POCZT C6; MIASTO C50; ADRES C50; TELEFON C40;"
                 "KOMORKA C40; E_MAIL C120; PLEC C1; PREZES C1; DATA_UR D; DATA_IM D; PJ_KAT C5; PJ_NUM C20;"
                 "PJ_DAT D; DW_NUM C20; DW_DAT D; HOBBYS C250; ZGODA_T C1; ZGODA_S C1; ZGODA_E C1; ZGODA_P C1;"
                 "ZGODA_A C1; ZGODA_B C1; ZGODA_C C1; VIP N2; USER_LOG C4; USER_PAS C6; TIME_REJ T; USER_REJ C4;"
                 "PRAC_REJ N6; TIME_UPD T; USER_UPD C4; PRAC_UPD N6; TIME_ROD T; USER_ROD C4; TIME_RDR T;"
                 "USER_RDR C4; STANOWISKO C30"),
          {{"kntk_kod", "rodzaj+str(kod,6)"}, {"kntk_naz", "upper(nazwisko)"}, {"kntk_tel", "telefon"}}};
}

// withRegister governs the whole group: when it is off, odbCent and kontakty have no effect. Only
// the two counterparty tables get the third consent; odb_cent keeps the plain program layout.
void addRegister(std::vector<TableSpec>* out, const Options& o) {
  if (!o.withRegister) return;
  out->push_back(ownLayout("odbiorcy", "ODBIORCY", true));
  out->push_back(ownLayout("dostawcy", "DOSTAWCY", true));
  if (o.odbCent) out->push_back(ownLayout("odb_cent", "ODB_CENT", false));
  if (o.kontakty) out->push_back(contacts());
}

// Money and paid amounts of a document.
constexpr std::string_view kPaid = "ZAPLACONO N14.2; DOPLATA N14.2; TERMIN D; PLATNOSC C3; DNIA D";

// The document tables are the same under any options; only the register tables at the end depend
// on them.
std::vector<TableSpec> whx(const Options& o) {
  std::vector<TableSpec> t;
  // kPaid has no semicolon at its end, so the text after it must begin with one, or DNIA and
  // NABYWCA would run into one item. The tag fakt_num joins year, number and suffix at fixed
  // widths: year 23, invoice 1, suffix A give "23", five spaces, "1A" and the padding of OPIS.
  t.push_back({"faktury",
               fields("NUM_EWID N6; MAGAZYN N2; DATA D; GODZINA C8; TIME_REJ T; FAKTURA N6; ROK N2; OPIS C3;"
                      "OPIS_DOD C3; RODZAJ C2; NETTO N14.2; WARTOSC N14.2; ZAL_KWT N14.2;" + std::string(kPaid) +
                      "; NABYWCA N6; PLATNIK N6; ODBIORCA N6; SPRZEDAWCA N6; UWAGI C120; WALUTA C3;"
                      "WARTOSC_T N14.2; ZAL_KWD N14.2; USER C4"),
               {{"fakt_dat", "dtoc(data)+str(magazyn,2)+str(num_ewid,6)"},
                {"fakt_ewd", "str(magazyn,2)+str(num_ewid,6)"},
                {"fakt_num", "str(rok,2)+str(faktura,6)+opis"},
                {"fakt_ter", "dtoc(termin)+str(nabywca,6)"},
                {"fakt_nab", "str(nabywca,6)+dtoc(data)"},
                {"fakt_plt", "str(platnik,6)+dtoc(data)"}}});
  // One table holds both payments of documents and advances, hence the advance fields plus a few
  // for the invoice. To be found through wpl_dok, a payment must repeat the MAGAZYN, NUM_EWID and
  // date of its document, the date in DATA_DOK.
  t.push_back({"wplaty", advanceFields() + fields("FAKTURA N6; ROK N2; USER C4"),
               {{"wpl_dok", "str(magazyn,2)+str(num_ewid,6)+dtoc(data_dok)"},
                {"wpl_dat", "dtoc(data)+kierunek"},
                {"wpl_sta", "status+dtoc(data_rej)+godzina"},
                {"wpl_ktr", "typ_kontr+str(kontrahent,6)"}}});
  // kPaid closes the list here, so the semicolon stands before it and none is needed after. The
  // tag dost_dok is in upper case, so a search through it must convert its text likewise.
  t.push_back({"dostawy",
               fields("NUM_EWID N6; MAGAZYN N2; DATA D; GODZINA C8; TIME_REJ T; FAKTURA N6; ROK N2; OPIS C3;"
                      "DOKUMENT C30; DOSTAWCA N6; WARTOSC_Z N14.2; Z_DNIA D; WART_UE N14.2; WALUTA_UE C3;" +
                      std::string(kPaid)),
               {{"dost_dat", "dtoc(data)+str(magazyn,2)+str(num_ewid,6)"},
                {"dost_dst", "str(dostawca,6)+dtoc(data)"},
                {"dost_dok", "upper(dokument)"}}});
  // Customer and supplier cards may thus share the database with the documents, or be left out
  // when they are kept elsewhere.
  addRegister(&t, o);
  return t;
}

// Payments are written out in full rather than built from advanceFields: this table has no STATUS
// and no F_ZAL fields. Its document tag wwkx_dok includes the time, GODZ_DOK, which the tag
// wpl_dok in whx does not.
std::vector<TableSpec> wkx() {
  return {{"faktury",
           fields("NUM_EWID N6; MAGAZYN N2; FIRMA N2; SERWIS N2; DATA D; GODZINA C8; TIME_REJ T; FAKTURA N6;"
                  "ROK N2; OPIS C3; OPIS_DOD C3; RODZAJ C1; WARTOSC N14.2; ZAL_KWT N14.2;" + std::string(kPaid) +
                  "; NABYWCA N6; PLATNIK N6; ODBIORCA N6; POZYCJA N6; SPRZEDAWCA N6; UWAGI C120; NR_REJ C10"),
           {{"fwkx_dat", "dtoc(data)+str(num_ewid,6)"}, {"fwkx_nab", "str(nabywca,6)+dtoc(data)"},
            {"fwkx_plt", "str(platnik,6)+dtoc(data)"}}},
          {"wplaty",
           fields("MAGAZYN N2; FIRMA N2; SERWIS N2; NUM_EWID N6; POZYCJA N6; FAKTURA N6; ROK N2; DATA_DOK D;"
                  "GODZ_DOK C8; TIME_DOK T; DATA_KP D; DATA D; KWOTA N14.2; KWOTA_ZL N14.2; KIERUNEK C1; KASA N2;"
                  "PLATNIK N6; ODBIORCA N6; DATA_REJ D; GODZINA C8; OPIS C100"),
           {{"wwkx_dat", "dtoc(data)"}, {"wwkx_plt", "str(platnik,6)+dtoc(data)"},
            {"wwkx_dok", "str(num_ewid,6)+dtoc(data_dok)+godz_dok"}}}};
}

// This database has its own counterparty cards and does not use addRegister, so Options play no
// part in it.
std::vector<TableSpec> vhx() {
  std::vector<TableSpec> t;
  // The tag rej_dok adds the registration time to number and date, so entries with the same number
  // and day can still be told apart.
  t.push_back({"rejestr",
               fields("NUM_EWID N6; RODZAJ C3; FAKTURA N6; ROK N2; OPIS C3; OPIS_DOD C3; DATA D; DATA_REJ D;"
                      "GODZ_REJ C5; TIME_REJ T; Z_DNIA D; WART_B N14.2; FAK_WR_B N14.2; ZAL_KWT N14.2;"
                      "ZAL_VAT N14.2; ZAL_ZWR C1;" + std::string(kPaid) +
                      "; KONTRAHENT N6; WLASCICIEL N6; DOKUMENT_K C30; POZYCJA N6; USER C4; NUM_EWID_2 N6;"
                      "DATA_2 D"),
               {{"rej_dat", "dtoc(data_rej)+str(num_ewid,6)"},
                {"rej_dok", "str(num_ewid,6)+dtoc(data)+ttoc(time_rej)"},
                {"rej_ktr", "str(kontrahent,6)+dtoc(data)"},
                {"rej_wla", "str(wlasciciel,6)+dtoc(data)"},
                {"rej_poz", "str(pozycja,6)"}}});
  // The advance fields come first, then the ones peculiar to this database. NR_KOMIS needs all ten
  // places, since 2023000104 has ten digits. ODBIORCA is keyed in two tags, once after the status
  // and once before DATA_KP.
  t.push_back({"wplaty",
               advanceFields() + fields("FAKTURA N6; ROK N2; DATA_KP D; KWOTA_ZL N16.2; ODBIORCA N6; KART_CENT N6;"
                                        "TO_ROZL C1; NR_KOMIS N10; USER_REJ C4; TIME_REJ T; PRAC_REJ N6;"
                                        "PRAC_UPD N6"),
               {{"wvhx_dat", "dtoc(data)+str(num_ewid,6)"},
                {"wvhx_sta", "status+str(odbiorca,6)"},
                {"wvhx_odb", "str(odbiorca,6)+dtoc(data_kp)"},
                {"wvhx_dok", "str(num_ewid,6)+dtoc(data_dok)+godz_dok"}}});
  // Customers and suppliers share this one list, so a field added here appears in both tables. It
  // has no consent fields, unlike the cards made by ownLayout, and rows written for those do not
  // fit here.
  const std::string card =
      "KOD N6; NAZWA C15; NAZWISKO C30; IMIE C15; KOD_POCZT C6; MIASTO C50; ADRES C50; NIP C14; NIP_0 C14;"
      "KART_CENT N6; NAZWA_1 C50; NAZWA_2 C50; NAZWA_3 C50; NAZWA_4 C50; INFO C132; EXT_ID C15; TELEFON C20;"
      "E_MAIL C64";
  // The tax number is indexed through NIP_0, not NIP, so a lookup must use the form stored in
  // NIP_0.
  t.push_back({"odbiorcy", fields(card),
               {{"odbs_kod", "str(kod,6)"},
                {"odbs_naz", "upper(nazwisko)+upper(imie)"},
                {"odbs_nip", "nip_0"},
                {"odbs_mia", "upper(miasto)"},
                {"odbs_ext", "ext_id"}}});
  // Same fields as the customers, but the name tag is built on NAZWA instead of NAZWISKO and IMIE.
  t.push_back({"dostawcy", fields(card),
               {{"dsts_kod", "str(kod,6)"}, {"dsts_naz", "upper(nazwa)"}, {"dsts_nip", "nip_0"}}});
  // Tag names deliberately not in number order.
  t.push_back({"pojazdy",
               fields("POZYCJA N6; STATUS C3; STAT_HANDL C1; STAT_UM C1; KATEGORIA C2; MAGAZYN N2; MARKA C20;"
                      "MODEL C30; WERSJA C40; NR_KOMIS N10; NR_PODW C20; NR_SILN C20; NR_REJ_PL C10;"
                      "NR_REJ_KL C10; JOB_NUM C15; CENA N14.2; WALUTA C3; KLASA C2; ROK_PROD I; CENA_KAT Y;"
                      "NOWY L; OPIS_TECH M"),
               {{"pozycja", "str(pozycja,6)"},
                {"status", "status+str(pozycja,6)"},
                {"marka", "upper(marka)+upper(model)"},
                {"podwozie", "upper(nr_podw)"},
                {"magazyn", "str(magazyn,2)+str(pozycja,6)"},
                {"podw_8", "upper(substr(nr_podw,10,8))"},
                {"silnik", "upper(nr_siln)"},
                {"nr_rej", "upper(nr_rej_pl)"},
                {"oznacz", "upper(job_num)"},
                {"komis", "strzero(nr_komis,10)"},
                {"rej_kl", "upper(nr_rej_kl)"}}});
  t.push_back(ownLayout("prac", "PRAC", false));
  // Four of the tags begin with a number padded to six places and crm_kat joins two of three
  // places. A search value must be padded the same way: category 7 is two spaces and "7".
  t.push_back({"crm",
               fields("TIME_REJ T; USER_REJ C4; PRAC_REJ N6; KONTRAHENT N6; KONTR_LOK N6; KTR_OPIS C100;"
                      "KONTR_CEN N6; SYSTEM C3; PRZEZNACZ C3; STATUS C3; TYP_KONTR C1; TIME_KON T; PRAC_KON N6;"
                      "USER_KON C4; OSOBA C50; TEL_OSOBA C20; TRESC M; TRESC_KON M; KOMENTARZ M; TERMIN D;"
                      "TERMIN_G C8; CZAS N4; PRACOWNIK N6; PRAC_OPIS C50; KATEGORIA N3; SUB_KAT N3; KAT_OPIS C40;"
                      "PRIORYTET C1; DOTYCZY C1; KLASA_1 C2; JAK_OUT C1; ZLECENIE N6; TIME_AKT T; USER_AKT C4;"
                      "TIME_UPD T; USER_UPD C4; TIME_DEL T; STAMP_UPD C14; POZIOM C1; WIZYTA C20"),
               {{"crm_rej", "ttoc(time_rej)"},
                {"crm_ktr", "str(kontrahent,6)+ttoc(time_rej)"},
                {"crm_sta", "status+dtoc(termin)"},
                {"crm_cen", "str(kontr_cen,6)"},
                {"crm_kat", "str(kategoria,3)+str(sub_kat,3)"},
                {"crm_zle", "str(zlecenie,6)"},
                {"crm_sys", "system+przeznacz"},
                {"crm_prc", "str(pracownik,6)+dtoc(termin)"},
                {"crm_wiz", "wizyta"}}});
  return t;
}

// Options are not taken: the four tables have a fixed shape.
std::vector<TableSpec> ivx() {
  std::string vat;
  // Each rate adds a pair, for instance "NETTO_23 N14.2; VAT_23 N14.2;", sixteen fields in all.
  // The closing semicolon lets the NETTO_00 text follow directly; that and the ZW and NP fields
  // have no VAT partner, so they stay outside the loop.
  for (const char* r : {"23", "22", "08", "07", "05", "04", "03", "02"})
    vat += std::string("NETTO_") + r + " N14.2; VAT_" + r + " N14.2;";
  // The tag wivx_dok pads MAGAZYN with zeros, so 1 is "001", while the number after it is padded
  // with spaces. In kst_dok the trimmed document name is filled up to 40 again, because trimming
  // alone would give keys of varying length.
  return {{"faktury",
           fields("NUM_EWID N6; DATA D; GODZINA C8; TIME_REJ T; FAKTURA N6; ROK N2; OPIS C3; OPIS_DOD C3;"
                  "RODZAJ C2; WARTOSC N14.2; ZAL_KWT N14.2;" + std::string(kPaid) +
                  "; PLATNIK N6; ODBIORCA N6; SPRZEDAWCA N6; UWAGA C120"),
           {{"fivx_dat", "dtoc(data)+str(num_ewid,6)"}, {"fivx_odb", "str(odbiorca,6)+dtoc(data)"}}},
          {"kntr_kst",
           fields("NUM_EWID N6; KONTRAHENT N6; DOKUMENT C40; DATA D; DATA_REJ D; GODZ_REJ C8; TIME_REJ T; Z_DNIA D;"
                  "DATA_KST D; TYP_ZAK N1; WARTOSC N14.2; WARTOSC_ZL N14.2; WALUTA C3;" + std::string(kPaid) +
                  "; TRESC C50;" + vat +
                  "NETTO_00 N14.2; NETTO_ZW N14.2; NETTO_NP N14.2; REJESTR C3; ROK N4; MIESIAC N2; TYP_KOSZT C2;"
                  "KONTO C15; PRACOWNIK N6; ZRODLO C3; SYMBOL C10; USER C4; DO_KOR C1"),
           {{"kst_rej", "dtoc(data_rej)+str(num_ewid,6)"},
            {"kst_ktr", "str(kontrahent,6)+dtoc(data)"},
            {"kst_dat", "dtoc(data)+str(num_ewid,6)"},
            {"kst_ter", "dtoc(termin)+str(kontrahent,6)"},
            {"kst_typ", "str(typ_zak,1)+dtoc(data)"},
            {"kst_kos", "typ_koszt+dtoc(data)"},
            {"kst_mie", "str(rok,4)+str(miesiac,2)"},
            {"kst_dok", "str(kontrahent,6)+padr(upper(alltrim(dokument)),40)"}}},
          {"wplaty",
           fields("MAGAZYN N3; NUM_EWID N6; KWOTA N14.2; KWOTA_DEW N14.2; WALUTA C3; KIERUNEK C1; KONTRAHENT N6;"
                  "TYP_KONTR C1; FAKTURA N6; ROK N2; DOKUMENT_K C40; DATA D; DATA_DOK D; GODZ_DOK C8; TIME_DOK T;"
                  "DATA_REJ D; GODZINA C8; OPIS C100; TIME_REJ T; USER C4"),
           {{"wivx_dok", "strzero(magazyn,3)+str(num_ewid,6)+dtoc(data_dok)+godz_dok"},
            {"wivx_ktr", "typ_kontr+str(kontrahent,6)+dtoc(data)"}}},
          {"typy_kl", fields("KOD C2; NAZWA C50; KATEGORIA C1"), {{"tpk_kod", "kod"}, {"tpk_naz", "upper(nazwa)"}}}};
}

// Without the register only the prac table remains, so the list is never empty.
std::vector<TableSpec> pnx(const Options& o) {
  std::vector<TableSpec> t;
  addRegister(&t, o);
  t.push_back(ownLayout("prac", "PRAC", false));
  return t;
}

// ADR_KNT is tied to KONTA by the same KONTO text, so both fields must keep the width of 15. The
// tag kat_typ may repeat: one type and account can have several categories.
std::vector<TableSpec> ldx() {
  return {{"KONTA", fields("KONTO C15; OPIS C60; TYP C1; BILANS C1"), {{"konto", "konto"}, {"konto_op", "upper(opis)"}}},
          {"ADR_KNT",
           fields("KONTO C15; NAZWA_1 C50; NAZWA_2 C50; NAZWA_3 C50; NAZWA_4 C50; NIP C14; E_MAIL C64"),
           {{"adr_knt", "konto"}}},
          {"kategor", fields("TYP C1; KONTO C15; KATEGORIA C7; OPIS C60"),
           {{"kat_typ", "typ+konto"}, {"kat_kat", "kategoria"}}}};
}

}  // namespace

// Only whx and pnx look at the options. With no default branch a compiler can warn when a new Db
// value is not handled.
std::vector<TableSpec> tablesOf(Db db, const Options& o) {
  switch (db) {
    case Db::Whx: return whx(o);
    case Db::Wkx: return wkx();
    case Db::Vhx: return vhx();
    case Db::Ivx: return ivx();
    case Db::Pnx: return pnx(o);
    case Db::Ldx: return ldx();
  }
  // Reached only for a value outside the listed cases; the caller then gets an empty list, not an
  // error.
  return {};
}

}  // namespace till::fixtures
