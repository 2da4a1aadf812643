// Ready scenes of invented firms, people and documents.

#include "tests/support/sibling_fixtures/sibling_fixtures.h"

namespace till::fixtures {

namespace {

// A short name keeps the row tables below readable; NOWY is the one field that uses it.
Value L(bool b) { return Value::logical(b); }

}  // namespace

// Steps run in order and the first failed add ends the scene with false; rows added before it are
// not taken back here. A null reg skips the cards and an empty dataFolder skips the cash journal,
// and neither counts as a failure.
bool sceneInvoiceWithPayments(SiblingDb& whx, SiblingDb* reg, const fs::path& dataFolder) {
  // The amounts agree with each other and with the payments below: 60.00 and 40.00 make DOPLATA
  // 100.00, and with ZAL_KWT 200.00 that makes ZAPLACONO 300.00. NETTO 1000.00 plus 23 percent is
  // WARTOSC 1230.00. Change one and the rest must follow.
  const Row invoice = {{"NUM_EWID", N(501)},      {"MAGAZYN", N(1)},
                       {"DATA", D(2023, 3, 1)},   {"GODZINA", C("10:15:00")},
                       {"TIME_REJ", T(2023, 3, 1, 10, 15, 0)},
                       {"FAKTURA", N(1)},         {"ROK", N(23)},
                       {"OPIS", C("A")},          {"RODZAJ", C("FV")},
                       {"NETTO", M("1000.00")},   {"WARTOSC", M("1230.00")},
                       {"ZAL_KWT", M("200.00")},  {"ZAPLACONO", M("300.00")},
                       {"DOPLATA", M("100.00")},  {"TERMIN", D(2023, 3, 15)},
                       {"PLATNOSC", C("PRZ")},    {"NABYWCA", N(120)},
                       {"PLATNIK", N(120)},       {"ODBIORCA", N(120)},
                       {"SPRZEDAWCA", N(3)},      {"WALUTA", C("PLN")},
                       {"WARTOSC_T", M("1230.00")}, {"UWAGI", C("Części do przeglądu, odbiór osobisty")}};
  // MAGAZYN, NUM_EWID, DATA_DOK and GODZ_DOK repeat the invoice's values, because payments are
  // tied to their document by these fields and not by a record number. The day falls in March 2023
  // and sets both DATA and DATA_REJ. STATUS and the F_ZAL fields are not given, which sets these
  // rows apart from those in sceneAdvances.
  auto payment = [](int day, const char* amount, const char* direction) {
    return Row{{"MAGAZYN", N(1)},
               {"NUM_EWID", N(501)},
               {"DATA_DOK", D(2023, 3, 1)},
               {"GODZ_DOK", C("10:15:00")},
               {"TIME_DOK", T(2023, 3, 1, 10, 15, 0)},
               {"FAKTURA", N(1)},
               {"ROK", N(23)},
               {"KONTRAHENT", N(120)},
               {"TYP_KONTR", C("O")},
               {"KWOTA", M(amount)},
               {"KWOTA_DEW", M(amount)},
               {"WALUTA", C("PLN")},
               {"KURS", M("1")},
               {"KIERUNEK", C(direction)},
               {"DATA", D(2023, 3, day)},
               {"DATA_REJ", D(2023, 3, day)},
               {"GODZINA", C("12:00:00")},
               {"OPIS", C("Za f-rę: 1/23/A")}};
  };
  if (!whx.add("faktury", invoice)) return false;
  // The two payments differ in day, amount and KIERUNEK, so a test can tell which one it has
  // found.
  if (!whx.add("wplaty", std::vector<Row>{payment(2, "60.00", "K"), payment(5, "40.00", "B")})) return false;
  // The supplier's number 210 matches the dostawcy card below. ZAPLACONO and DOPLATA are not
  // given, in contrast to the invoice, which is partly paid.
  if (!whx.add("dostawy", Row{{"NUM_EWID", N(7)},
                              {"MAGAZYN", N(1)},
                              {"DATA", D(2023, 3, 3)},
                              {"GODZINA", C("08:30:00")},
                              {"TIME_REJ", T(2023, 3, 3, 8, 30, 0)},
                              {"FAKTURA", N(7)},
                              {"ROK", N(23)},
                              {"DOKUMENT", C("FZ/77/2023")},
                              {"DOSTAWCA", N(210)},
                              {"WARTOSC_Z", M("500.00")},
                              {"Z_DNIA", D(2023, 3, 2)},
                              {"TERMIN", D(2023, 3, 30)},
                              {"PLATNOSC", C("PRZ")}}))
    return false;
  if (reg) {
    // KOD 120 is the number that the invoice, its payments and the journal refer to. TERMIN is a
    // number on a card but a date on a document. ZGODA_3 exists only in tables built with the
    // third consent, so reg must have that layout; the three consents hold three different values:
    // T, N and empty.
    if (!reg->add("odbiorcy", Row{{"KOD", N(120)},
                                  {"NAZWA", C("LIPA")},
                                  {"NAZWA_1", C("Autoserwis Lipa sp. z o.o.")},
                                  {"NAZWA_2", C("")},
                                  {"NAZWA_3", C("62-030 Luboń")},
                                  {"NAZWA_4", C("ul. Dębowa 4")},
                                  {"NIP", C("777-123-45-67")},
                                  {"NIP_0", C("7771234567")},
                                  {"STATUS", C("K")},
                                  {"TERMIN", N(14)},
                                  {"E_MAIL", C("biuro@lipa.example")},
                                  {"ZGODA", C("T")},
                                  {"ZGODA_2", C("N")},
                                  {"ZGODA_3", C("")}}))
      return false;
    // NIP_0 drops the dash but keeps the country letters: PL779-0001122 becomes PL7790001122. The
    // customer's number has no such prefix, so both forms are covered.
    if (!reg->add("dostawcy", Row{{"KOD", N(210)},
                                  {"NAZWA", C("GRABEX")},
                                  {"NAZWA_1", C("Grabex Hurtownia Części")},
                                  {"NAZWA_3", C("60-101 Poznań")},
                                  {"NAZWA_4", C("ul. Składowa 19")},
                                  {"NIP", C("PL779-0001122")},
                                  {"NIP_0", C("PL7790001122")},
                                  {"BANK_2", C("12 1020 4027 0000 1102 0123 4567")}}))
      return false;
  }
  // The journal lies in the program's own data folder, not in a sibling database, so a caller
  // without one stops here with success.
  if (dataFolder.empty()) return true;
  // A row mirrors one payment: customer, OPIS, document number and the noon time are the same as
  // there. Desk 0 gets NUMER 0, any other desk 17.
  auto journal = [](int desk, const char* amount, int day, const char* bank) {
    return Row{{"KASA", N(desk)},
               {"DATA", D(2023, 3, day)},
               {"KWOTA", M(amount)},
               {"WALUTA", C("PLN")},
               {"STRONA", C("WN")},
               {"KONTRAHENT", N(120)},
               {"TYP_KTR", C("O")},
               {"NAZWA_KTR", C("Autoserwis Lipa sp. z o.o.")},
               {"OPIS", C("Za f-rę: 1/23/A")},
               {"NUM_EWID", N(501)},
               {"NUMER", N(desk == 0 ? 0 : 17)},
               {"Z_DNIA", D(2023, 3, 1)},
               {"SYSTEM", C("WHX")},
               {"REKORD", N(1)},
               {"MAGAZYN", N(1)},
               {"USER", C("ANNA")},
               {"TIME_REJ", T(2023, 3, day, 12, 0, 0)},
               {"BANK", C(bank)}};
  };
  std::string error;
  // These must stay in step with the wplaty rows: 60.00 on day 2 goes to desk 1, and 40.00 on day
  // 5 to desk 0 with BANK set to T. The result is that of the write, and the error text stays
  // local.
  return addRowsTo(tableIn(dataFolder, "OPER_KAS"), {journal(1, "60.00", 2, ""), journal(0, "40.00", 5, "T")},
                   &error);
}

// Both databases need their wplaty table. The vhx rows are written only after the whx rows have
// gone in, so a failure in whx leaves vhx untouched.
bool sceneAdvances(SiblingDb& whx, SiblingDb& vhx) {
  // NUM_EWID 0 marks an advance that belongs to no document yet. The third argument is the advance
  // invoice number, with 0 meaning there is none.
  auto whxRow = [](const char* status, const char* amount, int invoice) {
    Row r{{"MAGAZYN", N(1)},         {"NUM_EWID", N(0)},           {"KONTRAHENT", N(120)},
          {"TYP_KONTR", C("O")},     {"KWOTA", M(amount)},         {"KWOTA_DEW", M(amount)},
          {"WALUTA", C("PLN")},      {"KURS", M("1")},             {"KIERUNEK", C("K")},
          {"STATUS", C(status)},     {"DATA", D(2023, 3, 6)},      {"DATA_REJ", D(2023, 3, 6)},
          {"GODZINA", C("09:00:00")}, {"OPIS", C("zaliczka na części")}, {"VAT_SPEC", C("N")},
          {"VAT", N(23)}};
    // Without an invoice the F_ZAL fields are left out of the row altogether, not written as zeros
    // or blanks by this code.
    if (invoice) {
      r.insert(r.end(), {{"F_ZAL_NR", N(invoice)},
                         {"F_ZAL_RK", N(23)},
                         {"F_ZAL_OP", C("ZAL")},
                         {"F_ZAL_DT", D(2023, 3, 6)},
                         {"F_ZAL_NE", N(invoice)},
                         {"F_ZAL_SYS", C("K")},
                         {"F_ZAL_PROC", N(23)},
                         {"F_ZAL_OP_1", C("Zaliczka na zamówienie 12/2023")}});
    }
    return r;
  };
  // One row for each of four statuses. BLK alone has no invoice, and ZWR has a negative amount, so
  // sums over the table must take the sign into account: 500 + 250 + 120 - 80 = 790.
  if (!whx.add("wplaty", std::vector<Row>{whxRow("BLK", "500.00", 0), whxRow("NEW", "250.00", 11),
                                          whxRow("OLD", "120.00", 12), whxRow("ZWR", "-80.00", 13)}))
    return false;
  // The payer has two numbers: ODBIORCA 31 in this database and KART_CENT 120, the customer number
  // used in the other scenes. NR_KOMIS is the same in all rows, whichever vehicle is passed; it is
  // that of vehicle 4 in sceneVehicles.
  auto vhxRow = [](const char* status, const char* amount, int64_t vehicle, int invoice) {
    Row r{{"ODBIORCA", N(31)},      {"KART_CENT", N(120)},          {"POZYCJA", N(vehicle)},
          {"STATUS", C(status)},    {"DATA_KP", D(2023, 3, 7)},     {"KWOTA_ZL", M(amount)},
          {"KWOTA", M(amount)},     {"WALUTA", C("PLN")},           {"KIERUNEK", C("K")},
          {"OPIS", C("zaliczka na samochód")}, {"DATA_REJ", D(2023, 3, 7)}, {"GODZINA", C("11:30:00")},
          {"NR_KOMIS", N(2023000104)}, {"TO_ROZL", C("N")},         {"USER_REJ", C("ANNA")},
          {"PRAC_REJ", N(5)}};
    if (invoice) r.insert(r.end(), {{"F_ZAL_NR", N(invoice)}, {"F_ZAL_RK", N(23)}, {"F_ZAL_SYS", C("K")}});
    return r;
  };
  // Here NEW is the row without an invoice, while BLK has one, the reverse of whx. Vehicles 4 and
  // 2 exist in sceneVehicles, but 999999, the largest number six places can hold, does not, so a
  // lookup of that vehicle finds nothing.
  return vhx.add("wplaty", std::vector<Row>{vhxRow("NEW", "10000.00", 4, 0), vhxRow("OLD", "5000.00", 4, 21),
                                            vhxRow("BLK", "3000.00", 2, 22), vhxRow("ZWR", "-2000.00", 4, 23),
                                            vhxRow("CSJ", "-1000.00", 999999, 24)});
}

bool sceneVehicles(SiblingDb& vhx) {
  // The cars below are filled in by position, so a member moved or inserted here shifts the values
  // of each car, often without a compile error, since most are plain strings.
  struct Car {
    int64_t pozycja;
    const char *status, *marka, *model, *wersja, *podw, *silnik, *rej, *rejKl, *job;
    int64_t komis;
    const char* cena;
  };
  // The set covers odd cases: car 5 has its status in lower case, cars 2 and 5 have no plates, and
  // NR_REJ_PL has a space that NR_REJ_KL lacks. Chassis numbers have 17 characters because the tag
  // podw_8 takes eight from the tenth on: SOL16K2023A000101 gives 3A000101.
  const Car cars[] = {
      {1, "MAG", "Solara", "Kombi", "1.6 Comfort", "SOL16K2023A000101", "B16X0101", "PO 1234A", "PO1234A", "S-101",
       2023000101, "89900.00"},
      {2, "ZAM", "Solara", "Sedan", "2.0 Sport", "SOL20S2023B000102", "B20X0102", "", "", "S-102", 2023000102,
       "112500.00"},
      {3, "SPR", "Vento", "Van", "2.2 Cargo", "VEN22V2022C000103", "D22Y0103", "PZ 55XY", "PZ55XY", "V-103",
       2022000103, "143000.00"},
      {4, "DPZ", "Vento", "Bus", "2.2 Kombi", "VEN22B2023D000104", "D22Y0104", "WE 901K", "WE901K", "V-104",
       2023000104, "151200.00"},
      {5, "mag", "Kora", "Hatch", "1.2 Base", "KOR12H2023E000105", "P12Z0105", "", "", "K-105", 2023000105,
       "61400.00"},
  };
  std::vector<Row> rows;
  // NOWY comes from the first letter of the status: only SPR starts with S, so car 3 alone is not
  // new. ROK_PROD is 2023 for all cars, even car 3, whose NR_KOMIS begins with 2022.
  for (const Car& c : cars)
    rows.push_back({{"POZYCJA", N(c.pozycja)}, {"STATUS", C(c.status)},   {"STAT_HANDL", C("")},
                    {"STAT_UM", C("N")},       {"KATEGORIA", C("OS")},    {"MAGAZYN", N(1)},
                    {"MARKA", C(c.marka)},     {"MODEL", C(c.model)},     {"WERSJA", C(c.wersja)},
                    {"NR_KOMIS", N(c.komis)},  {"NR_PODW", C(c.podw)},    {"NR_SILN", C(c.silnik)},
                    {"NR_REJ_PL", C(c.rej)},   {"NR_REJ_KL", C(c.rejKl)}, {"JOB_NUM", C(c.job)},
                    {"CENA", M(c.cena)},       {"WALUTA", C("PLN")},      {"KLASA", C("B")},
                    {"ROK_PROD", N(2023)},     {"CENA_KAT", M(c.cena)},   {"NOWY", L(c.status[0] != 'S')},
                    {"OPIS_TECH", C("Opis techniczny pojazdu nr " + std::to_string(c.pozycja))}});
  return vhx.add("pojazdy", rows);
}

// Accounts go in first, then the address and the categories that refer to them by number.
bool sceneLedger(SiblingDb& ldx) {
  struct Account {
    const char *konto, *opis;
  };
  // Numbers have groups of 3, 4 and 6 digits with two dashes, 15 characters, which fills KONTO
  // exactly. The account 201-0001-000120 ends in the customer number 120 and carries that
  // customer's name.
  const Account accounts[] = {
      {"100-0000-000000", "Kasa"},
      {"130-0000-000000", "Rachunek bankowy"},
      {"130-0001-000000", "Rachunek bankowy - PLN"},
      {"201-0000-000000", "Rozrachunki z odbiorcami"},
      {"201-0001-000120", "Autoserwis Lipa"},
      {"202-0000-000000", "Rozrachunki z dostawcami"},
      {"402-0000-000000", "Usługi obce"},
      {"402-0003-000000", "Usługi transportowe"},
  };
  std::vector<Row> konta;
  for (const Account& a : accounts) konta.push_back({{"KONTO", C(a.konto)}, {"OPIS", C(a.opis)}, {"TYP", C("A")}});
  if (!ldx.add("KONTA", konta)) return false;
  // The account number must equal the one in the list above, or the address would belong to no
  // account. Name and tax number repeat the customer card.
  if (!ldx.add("ADR_KNT", Row{{"KONTO", C("201-0001-000120")},
                              {"NAZWA_1", C("Autoserwis Lipa sp. z o.o.")},
                              {"NAZWA_3", C("62-030 Luboń")},
                              {"NAZWA_4", C("ul. Dębowa 4")},
                              {"NIP", C("777-123-45-67")},
                              {"E_MAIL", C("biuro@lipa.example")}}))
    return false;
  auto cat = [](const char* typ, const char* konto, const char* kategoria, const char* opis) {
    return Row{{"TYP", C(typ)}, {"KONTO", C(konto)}, {"KATEGORIA", C(kategoria)}, {"OPIS", C(opis)}};
  };
  return ldx.add("kategor", std::vector<Row>{cat("1", "402-????" "-??????", "USL-OBC", "Usługi obce - różne"),
                                             cat("1", "402-0003-000000", "USL-TRN", "Transport"),
                                             cat("2", "100-0000-000000", "KAS-WPL", "Wpłaty do kasy"),
                                             cat("2", "100-0000-000000", "KAS-WYP", "Wypłaty z kasy")});
}

}  // namespace till::fixtures
