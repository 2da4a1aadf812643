// The database definition as constant data, and its lookups.

#include "framework/database/schema.h"

#include <algorithm>
#include <cctype>

#include "framework/errors/table_access.h"

namespace till::schema {
namespace {

// Gives targetFields one spelling for its answers. The cast to unsigned char is needed because
// std::toupper is undefined for negative values, which bytes above 127 have where char is signed.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Every name lookup below goes through this comparison, so "oper_kas" and "OPER_KAS" name the same
// table. The size test must stay in front: this form of std::equal takes no end for `b` and would
// read past a shorter one.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// The desk field is KASA in every layout (the key expressions read `kasa`);
// older tables stored it as ZORU, which the rename carries over.
// PASWORD holds the salted Argon2id string form of a password, which needs
// far more than a plain password did; 128 covers the longest form the
// hashing library produces.

constexpr FieldDef kStanKas[] = {
    {"KASA", 'N', 2, 0},
    {"DATA", 'D', 8, 0},
    {"KWOTA", 'N', 17, 2},
};

// Both tags of TAB_KUR join WALUTA and DATA, in opposite orders: tab_kur1 keeps one currency's
// days together, tab_kur2 one day's currencies. WALUTA has a fixed width of 3, so the date part of
// a tab_kur1 key begins at the fourth character in every row.
constexpr FieldDef kTabKur[] = {
    {"WALUTA", 'C', 3, 0},
    {"DATA", 'D', 8, 0},
    {"TABELA", 'C', 15, 0},
    {"KURS_KP", 'N', 19, 8},
    {"KURS_SP", 'N', 19, 8},
    {"KURS_KD", 'N', 19, 8},
    {"KURS_SD", 'N', 19, 8},
    {"KURS_SR", 'N', 19, 8},
};

// KOD alone is the key of the tag `kody`, so its width of 4 is also the key length. Changing it
// means rebuilding that tag, and a code looked up there has to be padded to the same width.
constexpr FieldDef kKody[] = {
    {"KOD", 'C', 4, 0},
    {"IMIE", 'C', 12, 0},
    {"NAZWISKO", 'C', 25, 0},
    {"STATUS", 'N', 1, 0},
    {"SERWIS", 'C', 8, 0},
    {"KASA", 'N', 2, 0},
    {"MAGAZYN", 'C', 200, 0},
    {"GWARANT", 'C', 1, 0},
    {"PASWORD", 'C', 128, 0},
    {"NR_PRAC", 'N', 6, 0},
    {"RABAT_T", 'N', 2, 0},
    {"RABAT_U", 'N', 2, 0},
    {"ACC_MOD", 'C', 12, 0},
    {"KATALOG", 'C', 40, 0},
    {"INFO", 'C', 200, 0},
    {"FOLDER", 'C', 200, 0},
    {"LOG_IN", 'T', 8, 0},
    {"LOG_OUT", 'T', 8, 0},
    {"FAK_DOP", 'C', 3, 0},
    {"FOLDER_PRT", 'C', 200, 0},
};

// LDX has no entry in kTags and stands in none of the alias lists below. tagsOf("LDX") is
// therefore empty, and code working on this table cannot count on an index or on a listed alias.
constexpr FieldDef kLdx[] = {
    {"SYMBOL", 'C', 2, 0},
    {"DOKUMENT", 'C', 12, 0},
    {"Z_DNIA", 'D', 8, 0},
    {"DATA_PLAT", 'D', 8, 0},
    {"SYMBOL_K", 'C', 2, 0},
    {"DOKUMENT_K", 'C', 12, 0},
    {"Z_DNIA_K", 'D', 8, 0},
    {"KWOTA", 'N', 16, 2},
    {"KONTO", 'C', 15, 0},
    {"RODZAJ", 'C', 1, 0},
    {"STRONA", 'C', 2, 0},
    {"OPIS", 'C', 25, 0},
    {"OPIS_2", 'C', 25, 0},
    {"ILOSC", 'N', 16, 2},
    {"WALUTA", 'C', 3, 0},
    {"SYSTEM", 'C', 3, 0},
    {"MAGAZYN", 'N', 3, 0},
    {"NUM_EWID", 'N', 6, 0},
    {"DATA_DOK", 'D', 8, 0},
    {"KAT_1", 'C', 7, 0},
    {"KAT_2", 'C', 7, 0},
};

// OPER_KAS; KAS_ROB has the same layout.
constexpr FieldDef kOperKas[] = {
    {"KASA", 'N', 2, 0},
    {"DATA", 'D', 8, 0},
    {"KWOTA", 'N', 17, 2},
    {"WALUTA", 'C', 3, 0},
    {"STRONA", 'C', 2, 0},
    {"KONTO", 'C', 15, 0},
    {"KONTRAHENT", 'N', 6, 0},
    {"TYP_KTR", 'C', 1, 0},
    {"NAZWA_KTR", 'C', 200, 0},
    {"KONTO_2", 'C', 15, 0},
    {"STRONA_2", 'C', 2, 0},
    {"KWOTA_2", 'N', 17, 2},
    {"KONTO_3", 'C', 15, 0},
    {"STRONA_3", 'C', 2, 0},
    {"KWOTA_3", 'N', 17, 2},
    {"KONTO_4", 'C', 15, 0},
    {"STRONA_4", 'C', 2, 0},
    {"KWOTA_4", 'N', 17, 2},
    {"KONTO_5", 'C', 15, 0},
    {"STRONA_5", 'C', 2, 0},
    {"KWOTA_5", 'N', 17, 2},
    {"KONTO_6", 'C', 15, 0},
    {"STRONA_6", 'C', 2, 0},
    {"KWOTA_6", 'N', 17, 2},
    {"KONTO_7", 'C', 15, 0},
    {"STRONA_7", 'C', 2, 0},
    {"KWOTA_7", 'N', 17, 2},
    {"KONTO_8", 'C', 15, 0},
    {"STRONA_8", 'C', 2, 0},
    {"KWOTA_8", 'N', 17, 2},
    {"KONTO_9", 'C', 15, 0},
    {"STRONA_9", 'C', 2, 0},
    {"KWOTA_9", 'N', 17, 2},
    {"OPIS", 'C', 100, 0},
    {"STATUS", 'C', 1, 0},
    {"NUM_EWID", 'N', 6, 0},
    {"STAN_KASY", 'N', 17, 2},
    {"NUMER", 'N', 8, 0},
    {"OPIS_DOD", 'C', 3, 0},
    {"USER", 'C', 4, 0},
    {"RODZAJ", 'C', 2, 0},
    {"SYMBOL", 'C', 2, 0},
    {"DOKUMENT", 'C', 20, 0},
    {"Z_DNIA", 'D', 8, 0},
    {"SYMBOL_K", 'C', 2, 0},
    {"DOKUMENT_K", 'C', 20, 0},
    {"Z_DNIA_K", 'D', 8, 0},
    {"SYSTEM", 'C', 3, 0},
    {"REKORD", 'N', 6, 0},
    {"MAGAZYN", 'N', 3, 0},
    {"TIME_REJ", 'T', 8, 0},
    {"TIME_SKS", 'T', 8, 0},
    {"KWOT_SKS", 'N', 17, 2},
    {"OPIS_SKS", 'C', 60, 0},
    {"STRN_SKS", 'C', 2, 0},
    {"KARTA", 'C', 1, 0},
    {"KARTA_TYP", 'C', 1, 0},
    {"KARTA_KOD", 'C', 15, 0},
    {"TRANSAKCJA", 'C', 15, 0},
    {"LICZ_PORZ", 'N', 6, 0},
    {"STAT_PRO", 'C', 1, 0},
    {"TYP_PRAC", 'C', 1, 0},
    {"BANK", 'C', 1, 0},
    {"BANK_NE", 'N', 6, 0},
    {"BANK_DT", 'D', 8, 0},
    {"BANK_NR", 'N', 2, 0},
    {"KOMPENS", 'C', 1, 0},
    {"CESJA", 'C', 1, 0},
    {"ROZ_ZAL", 'C', 1, 0},
    {"KOMP_OP", 'C', 30, 0},
    {"KART_CENT", 'N', 6, 0},
    {"KWOTA_PLN", 'N', 17, 2},
    {"ODDZIAL", 'N', 2, 0},
    {"TIME_DOK", 'T', 8, 0},
    {"KAT_1", 'C', 7, 0},
    {"KAT_2", 'C', 7, 0},
};

// Five tags read this layout, and their STR widths equal the field widths: 2 for ROK, 5 for
// FAKTURA, 6 for ODBIORCA, PLATNIK and NUM_EWID. Widen a field together with its expressions: STR
// answers stars for a number that does not fit, and different rows would then share a key. The
// left padding keeps numeric order, since 7 becomes "    7" and sorts before "   12".
constexpr FieldDef kFaktury[] = {
    {"NUM_EWID", 'N', 6, 0},
    {"WARTOSC", 'N', 14, 2},
    {"VAT_24", 'N', 14, 2},
    {"VAT_23", 'N', 14, 2},
    {"VAT_22", 'N', 14, 2},
    {"VAT_8", 'N', 14, 2},
    {"VAT_7", 'N', 14, 2},
    {"VAT_19", 'N', 14, 2},
    {"NETTO_24", 'N', 14, 2},
    {"NETTO_23", 'N', 14, 2},
    {"NETTO_22", 'N', 14, 2},
    {"NETTO_8", 'N', 14, 2},
    {"NETTO_7", 'N', 14, 2},
    {"NETTO_19", 'N', 14, 2},
    {"NETTO_0", 'N', 14, 2},
    {"NETTO_ZW", 'N', 14, 2},
    {"NETTO_NP", 'N', 14, 2},
    {"KARTOTEKA", 'C', 1, 0},
    {"ODBIORCA", 'N', 6, 0},
    {"PLATNIK", 'N', 6, 0},
    {"PLATNOSC", 'C', 1, 0},
    {"TERMIN", 'D', 8, 0},
    {"ZAPLACONO", 'N', 14, 2},
    {"DOPLATA", 'N', 14, 2},
    {"DNIA", 'D', 8, 0},
    {"DATA_REJ", 'D', 8, 0},
    {"GODZINA", 'C', 8, 0},
    {"SPRZEDAWCA", 'C', 4, 0},
    {"RODZAJ", 'C', 1, 0},
    {"FAKTURA", 'N', 5, 0},
    {"ROK", 'N', 2, 0},
    {"OPIS", 'C', 3, 0},
    {"OPIS_DOD", 'C', 3, 0},
    {"DATA", 'D', 8, 0},
    {"STATUS", 'C', 1, 0},
    {"STREFA", 'N', 2, 0},
    {"WART_T", 'N', 14, 2},
    {"WALUTA", 'C', 3, 0},
    {"KURS", 'N', 18, 6},
    {"TAB_DAT", 'D', 8, 0},
    {"TAB_NUM", 'C', 10, 0},
    {"D_VAT_24", 'N', 14, 2},
    {"D_VAT_23", 'N', 14, 2},
    {"D_VAT_22", 'N', 14, 2},
    {"D_VAT_7", 'N', 14, 2},
    {"D_VAT_8", 'N', 14, 2},
    {"D_NET_24", 'N', 14, 2},
    {"D_NET_23", 'N', 14, 2},
    {"D_NET_22", 'N', 14, 2},
    {"D_NET_7", 'N', 14, 2},
    {"D_NET_8", 'N', 14, 2},
    {"D_NET_0", 'N', 14, 2},
    {"D_NET_ZW", 'N', 14, 2},
    {"D_NET_NP", 'N', 14, 2},
    {"RAPORT", 'C', 1, 0},
    {"UWAGA_1", 'C', 50, 0},
    {"UWAGA_2", 'C', 50, 0},
    {"UWAGA_3", 'C', 50, 0},
    {"UWAGA_4", 'C', 50, 0},
    {"UWAGA_5", 'C', 50, 0},
    {"OPIS_1", 'C', 60, 0},
    {"OPIS_2", 'C', 60, 0},
    {"BANK", 'N', 1, 0},
    {"STAT_FISK", 'C', 1, 0},
    {"SYSTEM", 'C', 3, 0},
    {"SYSTEM_NR", 'C', 1, 0},
    {"K_FAKTURA", 'N', 5, 0},
    {"K_ROK", 'N', 2, 0},
    {"K_OPIS", 'C', 3, 0},
    {"K_OPIS_DOD", 'C', 3, 0},
    {"K_DATA", 'D', 8, 0},
    {"KOREKTA", 'C', 1, 0},
    {"PD_KOR", 'C', 50, 0},
    {"AUTOMAT", 'C', 1, 0},
    {"KART_CENT", 'N', 6, 0},
    {"ADRES", 'C', 200, 0},
    {"USER_DOP", 'C', 3, 0},
    {"ODDZIAL", 'N', 2, 0},
    {"KASA", 'N', 2, 0},
};

// WALUTA, KURS, TAB_DAT and TAB_NUM are defined exactly as in FAKTURY, so these values pass
// between the two tables without rounding or cutting; change them in both layouts together. The
// table has no tag in kTags, so it offers no key order of its own.
constexpr FieldDef kZaliczki[] = {
    {"MAGAZYN", 'N', 3, 0},
    {"NUM_EWID", 'N', 6, 0},
    {"DATA_DOK", 'D', 8, 0},
    {"GODZ_DOK", 'C', 8, 0},
    {"TIME_DOK", 'T', 8, 0},
    {"KONTRAHENT", 'N', 6, 0},
    {"TYP_KONTR", 'C', 1, 0},
    {"KWOTA", 'N', 16, 2},
    {"KWOTA_DEW", 'N', 16, 2},
    {"WALUTA", 'C', 3, 0},
    {"KURS", 'N', 18, 6},
    {"TAB_DAT", 'D', 8, 0},
    {"TAB_NUM", 'C', 10, 0},
    {"KIERUNEK", 'C', 1, 0},
    {"OPIS", 'C', 100, 0},
    {"OPIS_2", 'C', 100, 0},
    {"STATUS", 'C', 3, 0},
    {"DATA", 'D', 8, 0},
    {"DATA_REJ", 'D', 8, 0},
    {"GODZINA", 'C', 8, 0},
    {"F_ZAL_NR", 'N', 6, 0},
    {"F_ZAL_RK", 'N', 2, 0},
    {"F_ZAL_OP", 'C', 3, 0},
    {"F_ZAL_OPD", 'C', 3, 0},
    {"F_ZAL_DP", 'C', 3, 0},
    {"F_ZAL_DT", 'D', 8, 0},
    {"F_ZAL_NE", 'N', 6, 0},
    {"F_ZAL_SYS", 'C', 2, 0},
    {"F_ZAL_VAT", 'N', 18, 2},
    {"F_ZAL_PROC", 'N', 2, 0},
    {"F_ZAL_OP_1", 'C', 50, 0},
    {"F_ZAL_OP_2", 'C', 50, 0},
    {"OPIS_KTR", 'C', 200, 0},
    {"REKORD", 'N', 6, 0},
    {"OPIS_1", 'C', 60, 0},
    {"POZYCJA", 'N', 6, 0},
    {"VAT_SPEC", 'C', 1, 0},
    {"VAT", 'N', 2, 0},
};

// The tag num_par is str(kasa,2), exactly the width of KASA. Desk 5 is therefore stored under " 5"
// with a leading blank, and a seek for "5" or "05" does not match that key.
constexpr FieldDef kNumPar[] = {
    {"KASA", 'N', 2, 0},
    {"NUM_KP", 'N', 10, 0},
    {"NUM_KW", 'N', 10, 0},
    {"NUM_FV", 'N', 10, 0},
    {"NUM_FVK", 'N', 10, 0},
    {"DOP_FV", 'C', 3, 0},
    {"DOP_FVK", 'C', 3, 0},
    {"NUM_FV2", 'N', 10, 0},
    {"NUM_FVK2", 'N', 10, 0},
    {"DOP_FV2", 'C', 3, 0},
    {"DOP_FVK2", 'C', 3, 0},
    {"ADRES", 'C', 200, 0},
};

// The single tag joins BANK, DATA and NUM_EWID, so rows stand by bank, then by date, then by
// number. BANK with 2 digits and NUM_EWID with 6 fill their STR widths exactly; widening either
// field calls for the same change in the expression, or large values turn into stars.
constexpr FieldDef kBank[] = {
    {"BANK", 'N', 2, 0},
    {"NUM_EWID", 'N', 6, 0},
    {"DATA", 'D', 8, 0},
    {"WYCIAG", 'C', 20, 0},
    {"SALDO_POCZ", 'N', 12, 2},
    {"OBROTY_WN", 'N', 12, 2},
    {"OBROTY_MA", 'N', 12, 2},
    {"SALDO_KON", 'N', 12, 2},
};

// Another table without tags and without a listed alias: its rows can be read in record order
// only, unless a caller makes an order of its own.
constexpr FieldDef kFakList[] = {
    {"DATA", 'D', 8, 0},
    {"FAKTURA", 'N', 6, 0},
    {"ROK", 'N', 2, 0},
    {"OPIS", 'C', 3, 0},
    {"DOKUMENT", 'C', 30, 0},
    {"TERMIN", 'D', 8, 0},
    {"WARTOSC", 'N', 12, 2},
    {"ZAPLACONO", 'N', 12, 2},
    {"DNI", 'N', 5, 0},
    {"FORMA", 'C', 1, 0},
    {"KONTRAHENT", 'N', 6, 0},
    {"TYP_KTR", 'C', 1, 0},
    {"KTR_OPIS", 'C', 200, 0},
    {"SYSTEM", 'C', 3, 0},
    {"NUM_EWID", 'N', 6, 0},
    {"MAGAZYN", 'N', 3, 0},
    {"TRANSAKCJA", 'C', 15, 0},
};

// KONTRAHENT and TYP_KTR have the same type and width here as in OPER_KAS and FAK_LIST, so the
// pair can be compared or copied between the three tables unchanged.
constexpr FieldDef kLogBlok[] = {
    {"DATA", 'D', 8, 0},
    {"TIME_REJ", 'T', 8, 0},
    {"KONTRAHENT", 'N', 6, 0},
    {"TYP_KTR", 'C', 1, 0},
    {"VIP_1", 'N', 2, 0},
    {"VIP_2", 'N', 2, 0},
    {"BLOK_1", 'C', 1, 0},
    {"BLOK_2", 'C', 1, 0},
    {"USER", 'C', 4, 0},
};

// CUSTOMER has the same width of 15 as in EVENTS, where it is part of the key. Keep the two equal,
// or a value taken from one table is cut or padded differently in the other.
constexpr FieldDef kReadZal[] = {
    {"KOD", 'N', 6, 0},
    {"CUSTOMER", 'C', 15, 0},
    {"NAZWA", 'C', 120, 0},
    {"NIP", 'C', 14, 0},
    {"KOD_POCZT", 'C', 6, 0},
    {"MIASTO", 'C', 50, 0},
    {"ADRES", 'C', 50, 0},
    {"TELEFON", 'C', 20, 0},
    {"KOMORKA", 'C', 20, 0},
    {"EMAIL", 'C', 60, 0},
    {"TIME_REJ", 'T', 8, 0},
    {"KWOTA", 'N', 12, 2},
    {"OLD_EVENT", 'C', 1, 0},
    {"OS_IMIE", 'C', 50, 0},
    {"OS_NAZ", 'C', 50, 0},
    {"OS_TEL", 'C', 20, 0},
    {"OS_KOM", 'C', 20, 0},
    {"OS_EM", 'C', 60, 0},
};

// The tag `events` puts TTOC(time_rej,1) before the customer. With the argument 1 that function
// gives fourteen digits from year to second, so the key is 14 + 15 = 29 characters and sorts by
// time first, independent of the date format in force.
constexpr FieldDef kEvents[] = {
    {"CUSTOMER", 'C', 15, 0},
    {"TIME_REJ", 'T', 8, 0},
};

// Two tables are built from this one layout, ODBIORCY and DOSTAWCY, so an edit here restructures
// both. Their tags run in parallel from 1 to 8 with the same expressions, except number 2:
// ODBIORCY indexes upper(nazwa), DOSTAWCY the name as stored. A name sought in ODBIORCY by that
// tag has to be in upper case. Tags 6 and 7 append str(kod,6), so rows sharing a NIP_0 or REGON,
// blank ones included, follow each other by code.
constexpr FieldDef kOdbiorcy[] = {
    {"KOD", 'N', 6, 0},
    {"STREFA", 'N', 3, 0},
    {"PRZYDZIAL", 'N', 3, 0},
    {"NAZWA", 'C', 15, 0},
    {"NAZWA_1", 'C', 50, 0},
    {"NAZWA_2", 'C', 50, 0},
    {"NAZWA_3", 'C', 50, 0},
    {"NAZWA_4", 'C', 50, 0},
    {"BANK_1", 'C', 40, 0},
    {"BANK_2", 'C', 40, 0},
    {"BANK_3", 'C', 40, 0},
    {"INFO", 'C', 132, 0},
    {"NIP", 'C', 14, 0},
    {"REGON", 'C', 30, 0},
    {"SALDO", 'N', 16, 3},
    {"SALDO_DEW", 'N', 16, 3},
    {"WALUTA", 'C', 3, 0},
    {"TEST_1", 'C', 1, 0},
    {"TEST_2", 'C', 1, 0},
    {"JEDN_1", 'C', 10, 0},
    {"JEDN_2", 'C', 10, 0},
    {"P1_O", 'N', 10, 3},
    {"P2_O", 'N', 10, 3},
    {"P3_O", 'N', 10, 3},
    {"P4_O", 'N', 17, 3},
    {"P1_A", 'N', 10, 3},
    {"P2_A", 'N', 10, 3},
    {"P3_A", 'N', 10, 3},
    {"P4_A", 'N', 17, 3},
    {"P1_N", 'N', 10, 3},
    {"P2_N", 'N', 10, 3},
    {"P3_N", 'N', 10, 3},
    {"P4_N", 'N', 17, 3},
    {"STATUS", 'C', 1, 0},
    {"POZ_WKX", 'N', 6, 0},
    {"DUMMY1", 'C', 1, 0},
    {"KONTAKT", 'C', 50, 0},
    {"TEL_1", 'C', 6, 0},
    {"TEL_2", 'C', 30, 0},
    {"FAX_1", 'C', 6, 0},
    {"FAX_2", 'C', 30, 0},
    {"ODBIERA", 'C', 30, 0},
    {"RABAT", 'N', 5, 2},
    {"RABAT_2", 'N', 5, 2},
    {"FORMA", 'C', 1, 0},
    {"KOD_CENY", 'C', 1, 0},
    {"TERMIN", 'N', 3, 0},
    {"MAGAZYN", 'N', 3, 0},
    {"SCIEZKA", 'C', 64, 0},
    {"PLIK", 'C', 8, 0},
    {"STANDARD", 'C', 1, 0},
    {"STATUS_VAT", 'C', 2, 0},
    {"KOD_BIS", 'C', 15, 0},
    {"KOD_LIT", 'C', 3, 0},
    {"DOPIS_1", 'C', 40, 0},
    {"DOPIS_2", 'C', 40, 0},
    {"DOPIS_3", 'C', 40, 0},
    {"DOPIS_4", 'C', 40, 0},
    {"KREDYT_1", 'N', 16, 2},
    {"KREDYT_2", 'N', 16, 2},
    {"BANK", 'N', 1, 0},
    {"PLATNIK", 'N', 6, 0},
    {"AKW_1", 'C', 3, 0},
    {"AKW_2", 'C', 3, 0},
    {"AKW_3", 'C', 3, 0},
    {"AKW_4", 'C', 3, 0},
    {"KOD_KLIENT", 'C', 4, 0},
    {"KONTO", 'C', 15, 0},
    {"E_MAIL", 'C', 64, 0},
    {"NASZ_KOD", 'C', 10, 0},
    {"FAKTOR", 'C', 1, 0},
    {"PRIOR_1", 'N', 2, 0},
    {"PRIOR_2", 'N', 2, 0},
    {"PRIOR_3", 'N', 2, 0},
    {"PRIOR", 'N', 6, 0},
    {"OBROT", 'N', 18, 2},
    {"SUMA_ZAM", 'N', 18, 2},
    {"ODLEGLOSC", 'N', 6, 0},
    {"POLOZENIE", 'C', 6, 0},
    {"DATA_REJ", 'D', 8, 0},
    {"USER", 'C', 4, 0},
    {"SUMA_PUNKT", 'N', 10, 0},
    {"ILN", 'C', 13, 0},
    {"KART_CENT", 'N', 6, 0},
    {"TYP_PRAC", 'C', 3, 0},
    {"PIC_PLK", 'C', 120, 0},
    {"PIC_DAT", 'D', 8, 0},
    {"KLUCZ_1", 'C', 15, 0},
    {"KLUCZ_2", 'C', 15, 0},
    {"KLUCZ_3", 'C', 15, 0},
    {"KLUCZ_4", 'C', 15, 0},
    {"KLUCZ_5", 'C', 15, 0},
    {"DATA_OPR", 'D', 8, 0},
    {"SYSTEM_OPR", 'C', 3, 0},
    {"TIME_REJ", 'T', 8, 0},
    {"USER_REJ", 'C', 4, 0},
    {"TIME_UPD", 'T', 8, 0},
    {"USER_UPD", 'C', 4, 0},
    {"SYSTEM", 'C', 3, 0},
    {"ZGODA", 'C', 1, 0},
    {"ZGODA_2", 'C', 1, 0},
    {"NOT_FLUP", 'C', 1, 0},
    {"KAT_1", 'N', 6, 0},
    {"KAT_2", 'N', 6, 0},
    {"KAT_3", 'N', 6, 0},
    {"KAT_4", 'N', 6, 0},
    {"KAT_5", 'N', 6, 0},
    {"VIP", 'N', 2, 0},
    {"EKS_CFC", 'C', 1, 0},
    {"KRAJ", 'C', 2, 0},
    {"TEL_SPEC", 'C', 20, 0},
    {"PRAC_REJ", 'N', 6, 0},
    {"PRAC_VHXO", 'N', 6, 0},
    {"PRAC_VHXD", 'N', 6, 0},
    {"PRAC_VHXC", 'N', 6, 0},
    {"PRAC_VHXU", 'N', 6, 0},
    {"PRAC_WKXO", 'N', 6, 0},
    {"PRAC_WKXD", 'N', 6, 0},
    {"PRAC_WKXC", 'N', 6, 0},
    {"PRAC_WKXU", 'N', 6, 0},
    {"ZRODLO", 'N', 2, 0},
    {"TIME_DEL", 'T', 8, 0},
    {"USER_DEL", 'C', 4, 0},
    {"GPS_D", 'C', 1, 0},
    {"GPS_DH", 'N', 3, 0},
    {"GPS_DM", 'N', 2, 0},
    {"GPS_DS", 'N', 5, 2},
    {"GPS_S", 'C', 1, 0},
    {"GPS_SH", 'N', 3, 0},
    {"GPS_SM", 'N', 2, 0},
    {"GPS_SS", 'N', 5, 2},
    {"NRZ_USE", 'C', 1, 0},
    {"NRZ_PRC", 'N', 8, 2},
    {"NO_R_WHX", 'C', 1, 0},
    {"NO_R_WKX", 'C', 1, 0},
    {"KRS", 'C', 15, 0},
    {"KRS_DATA", 'D', 8, 0},
    {"KRS_JEST", 'C', 1, 0},
    {"NIP_DATA", 'D', 8, 0},
    {"NIP_JEST", 'C', 1, 0},
    {"ZALEGA", 'N', 16, 2},
    {"NIP_0", 'C', 14, 0},
    {"ZAL_DATA", 'D', 8, 0},
    {"EXT_ID", 'C', 15, 0},
    {"BANK_KONTO", 'C', 32, 0},
};

// INF_DOD is the only memo field in these layouts. Its width of 0 means that the definition sets
// no length, not that the field is empty, so code adding up widths or copying by width has to
// treat type M apart. The tag prac3 joins PLAN, GRUPA and NAZWA into 1 + 2 + 15 = 18 characters; a
// search by group needs the PLAN character in front.
constexpr FieldDef kPrac[] = {
    {"KOD", 'N', 6, 0},
    {"NAZWA", 'C', 15, 0},
    {"IMIE", 'C', 15, 0},
    {"NAZWISKO", 'C', 30, 0},
    {"IMIE_2", 'C', 15, 0},
    {"IMIE_O", 'C', 15, 0},
    {"IMIE_M", 'C', 15, 0},
    {"NAZWISKO_M", 'C', 30, 0},
    {"MIEJSCE_UR", 'C', 20, 0},
    {"DATA_UR", 'D', 8, 0},
    {"PESEL", 'C', 11, 0},
    {"NIP", 'C', 14, 0},
    {"KOD_POCZT", 'C', 6, 0},
    {"MIASTO", 'C', 50, 0},
    {"ADRES", 'C', 50, 0},
    {"ADRES_D", 'C', 7, 0},
    {"ADRES_M", 'C', 4, 0},
    {"KOD_POCZT2", 'C', 6, 0},
    {"MIASTO2", 'C', 50, 0},
    {"ADRES2", 'C', 50, 0},
    {"ADRES2_D", 'C', 7, 0},
    {"ADRES2_M", 'C', 4, 0},
    {"DZIAL", 'C', 7, 0},
    {"GRUPA", 'C', 2, 0},
    {"KATEGORIA", 'C', 2, 0},
    {"URZAD", 'N', 4, 0},
    {"BANK", 'N', 4, 0},
    {"FUNDUSZ", 'N', 4, 0},
    {"KONTO", 'C', 60, 0},
    {"DATA_ZAT", 'D', 8, 0},
    {"TERMIN_ZAT", 'D', 8, 0},
    {"FORMA", 'C', 1, 0},
    {"INFO_1", 'C', 50, 0},
    {"INFO_2", 'C', 50, 0},
    {"INFO_3", 'C', 50, 0},
    {"INFO_4", 'C', 50, 0},
    {"TEST_1", 'C', 1, 0},
    {"STATUS", 'C', 3, 0},
    {"ETAT_1", 'C', 1, 0},
    {"ETAT_2", 'C', 1, 0},
    {"STAWKA", 'C', 1, 0},
    {"DATA_ZWOL", 'D', 8, 0},
    {"POWOD", 'C', 60, 0},
    {"SPOSOB", 'C', 60, 0},
    {"KOD_ZAW", 'C', 11, 0},
    {"STANOWISKO", 'C', 30, 0},
    {"TECZKA", 'C', 10, 0},
    {"GMINA", 'C', 11, 0},
    {"P_WAR_SZCZ", 'C', 9, 0},
    {"DOWOD", 'C', 12, 0},
    {"KOD_UBEZP", 'C', 6, 0},
    {"LAST_BAD", 'D', 8, 0},
    {"NEXT_BAD", 'D', 8, 0},
    {"INF_DOD", 'M', 0, 0},
    {"ZDJECIE", 'C', 64, 0},
    {"STAT_ACC", 'C', 1, 0},
    {"TELEFON", 'C', 20, 0},
    {"KOMORKA", 'C', 20, 0},
    {"PLAN", 'C', 1, 0},
    {"ZAKRES", 'C', 15, 0},
    {"PR_U1", 'N', 4, 1},
    {"PR_U2", 'N', 4, 1},
    {"PR_U3", 'N', 4, 1},
    {"PR_U4", 'N', 4, 1},
    {"PR_U5", 'N', 4, 1},
    {"PR_T1", 'N', 4, 1},
    {"MAG_1", 'C', 2, 0},
    {"MAG_2", 'C', 2, 0},
    {"MAG_3", 'C', 2, 0},
    {"MAG_4", 'C', 2, 0},
    {"MAG_5", 'C', 2, 0},
    {"EMAIL", 'C', 60, 0},
    {"DO_LDX", 'C', 1, 0},
    {"PIC_PLK", 'C', 120, 0},
    {"PIC_DAT", 'D', 8, 0},
    {"INFO", 'C', 200, 0},
    {"TYP_PRAC", 'C', 3, 0},
    {"KLUCZ_1", 'C', 15, 0},
    {"KLUCZ_2", 'C', 15, 0},
    {"KLUCZ_3", 'C', 15, 0},
    {"KLUCZ_4", 'C', 15, 0},
    {"KLUCZ_5", 'C', 15, 0},
    {"NIP_0", 'C', 14, 0},
};

// The fields ending in _0 to _4 form five groups of the same five items, but not in the same
// order: BLOKADA comes before DATA_UPD in groups 0 and 4 and after it in groups 1 to 3. Reach them
// by name, never by a fixed step from the group's first field. DATA_REJ is a date with time here,
// while FAKTURY and ODBIORCY hold a plain date under that name.
constexpr FieldDef kOdbCent[] = {
    {"ODB_ID", 'N', 6, 0},
    {"NAZWA", 'C', 15, 0},
    {"NAZWA_1", 'C', 50, 0},
    {"NAZWA_2", 'C', 50, 0},
    {"NAZWA_3", 'C', 50, 0},
    {"NAZWA_4", 'C', 50, 0},
    {"NIP", 'C', 14, 0},
    {"NIP_0", 'C', 14, 0},
    {"SALDO", 'N', 16, 2},
    {"ZALEGA", 'N', 16, 2},
    {"KOD_0", 'N', 8, 0},
    {"SALDO_0", 'N', 16, 2},
    {"ZALEGA_0", 'N', 16, 2},
    {"BLOKADA_0", 'C', 1, 0},
    {"DATA_UPD_0", 'T', 8, 0},
    {"KOD_1", 'N', 8, 0},
    {"SALDO_1", 'N', 16, 2},
    {"ZALEGA_1", 'N', 16, 2},
    {"DATA_UPD_1", 'T', 8, 0},
    {"BLOKADA_1", 'C', 1, 0},
    {"KOD_2", 'N', 8, 0},
    {"SALDO_2", 'N', 16, 2},
    {"ZALEGA_2", 'N', 16, 2},
    {"DATA_UPD_2", 'T', 8, 0},
    {"BLOKADA_2", 'C', 1, 0},
    {"KOD_3", 'N', 8, 0},
    {"SALDO_3", 'N', 16, 2},
    {"ZALEGA_3", 'N', 16, 2},
    {"DATA_UPD_3", 'T', 8, 0},
    {"BLOKADA_3", 'C', 1, 0},
    {"KOD_4", 'N', 8, 0},
    {"SALDO_4", 'N', 16, 2},
    {"ZALEGA_4", 'N', 16, 2},
    {"BLOKADA_4", 'C', 1, 0},
    {"DATA_UPD_4", 'T', 8, 0},
    {"DATA_REJ", 'T', 8, 0},
    {"DATA_UPD", 'T', 8, 0},
};

// Shared by DUMMY and DUMM_PRN. The one field is there because a table cannot be created without
// any.
constexpr FieldDef kDummy[] = {
    {"DUMMY", 'C', 1, 0},
};

// KASA is the whole key of the tag num_kas, as it is in NUM_PAR, so a desk number is sought in
// both tables by the same two characters.
constexpr FieldDef kNumKas[] = {
    {"KASA", 'N', 2, 0},
    {"NUMER_KP", 'N', 10, 0},
    {"NUMER_KW", 'N', 10, 0},
};

// Creation order. DOSTAWCY has the ODBIORCY layout, KAS_ROB the OPER_KAS one.
constexpr TableDef kTables[] = {
    {"STAN_KAS", kStanKas}, {"TAB_KUR", kTabKur},   {"DUMMY", kDummy},       {"DOSTAWCY", kOdbiorcy},
    {"KODY", kKody},        {"LDX", kLdx},          {"DUMM_PRN", kDummy},    {"NUM_KAS", kNumKas},
    {"OPER_KAS", kOperKas}, {"KAS_ROB", kOperKas},  {"FAKTURY", kFaktury},   {"ZALICZKI", kZaliczki},
    {"NUM_PAR", kNumPar},   {"BANK", kBank},        {"FAK_LIST", kFakList},  {"LOG_BLOK", kLogBlok},
    {"ODBIORCY", kOdbiorcy}, {"PRAC", kPrac},       {"ODB_CENT", kOdbCent},  {"READ_ZAL", kReadZal},
    {"EVENTS", kEvents},
};

// Creation order of the tags. Each table's tags appear in ascending number
// (the supplier register's first two come early, the rest late), and the
// names of one table sort in the same order.
constexpr TagDef kTags[] = {
    {"OPER_KAS", 1, "oper_kas", "str(kasa,2)+dtoc(data)"},
    {"OPER_KAS", 2, "oper_ks2", "system+dtoc(z_dnia)+STR(num_ewid,6)+STR(magazyn,2)"},
    {"OPER_KAS", 3, "oper_ks3", "str(bank_nr,2)+dtoc(bank_dt)+STR(bank_ne,6)"},
    {"STAN_KAS", 1, "stan_kas", "str(kasa,2)+dtoc(data)"},
    {"NUM_KAS", 1, "num_kas", "str(kasa,2)"},
    {"BANK", 1, "bank", "str(bank,2)+dtoc(data)+STR(num_ewid,6)"},
    {"TAB_KUR", 1, "tab_kur1", "waluta+dtoc(data)"},
    {"TAB_KUR", 2, "tab_kur2", "dtoc(data)+waluta"},
    {"DOSTAWCY", 1, "dostaw1", "str(kod,6)"},
    {"DOSTAWCY", 2, "dostaw2", "nazwa"},
    {"KODY", 1, "kody", "kod"},
    {"FAKTURY", 1, "faktury1", "dtoc(data)+str(rok,2)+str(faktura,5)+opis+godzina"},
    {"FAKTURY", 2, "faktury2", "str(odbiorca,6)+dtoc(data)+str(rok,2)+str(faktura,5)"},
    {"FAKTURY", 3, "faktury3", "dtoc(termin)+str(odbiorca,6)+str(rok,2)+str(faktura,5)"},
    {"FAKTURY", 4, "faktury4", "str(num_ewid,6)+dtoc(data)"},
    {"FAKTURY", 5, "faktury5", "str(platnik,6)+dtoc(data)+str(rok,2)+str(faktura,5)"},
    {"NUM_PAR", 1, "num_par", "str(kasa,2)"},
    {"PRAC", 1, "prac1", "str(kod,6)"},
    {"PRAC", 2, "prac2", "nazwa"},
    {"PRAC", 3, "prac3", "plan+grupa+nazwa"},
    {"PRAC", 4, "prac4", "upper(nazwisko)"},
    {"PRAC", 5, "prac5", "upper(teczka)"},
    {"PRAC", 6, "prac6", "nip_0"},
    {"PRAC", 7, "prac7", "pesel"},
    {"ODBIORCY", 1, "odbior1", "str(kod,6)"},
    {"ODBIORCY", 2, "odbior2", "upper(nazwa)"},
    {"ODBIORCY", 3, "odbior3", "str(strefa,3)+nazwa"},
    {"ODBIORCY", 4, "odbior4", "str(przydzial,3)+nazwa"},
    {"ODBIORCY", 5, "odbior5", "kod_bis"},
    {"ODBIORCY", 6, "odbior6", "nip_0+str(kod,6)"},
    {"ODBIORCY", 7, "odbior7", "regon+str(kod,6)"},
    {"ODBIORCY", 8, "odbior8", "ext_id"},
    {"ODB_CENT", 1, "odb_cent", "nip_0"},
    {"DOSTAWCY", 3, "dostaw3", "str(strefa,3)+nazwa"},
    {"DOSTAWCY", 4, "dostaw4", "str(przydzial,3)+nazwa"},
    {"DOSTAWCY", 5, "dostaw5", "kod_bis"},
    {"DOSTAWCY", 6, "dostaw6", "nip_0+str(kod,6)"},
    {"DOSTAWCY", 7, "dostaw7", "regon+str(kod,6)"},
    {"DOSTAWCY", 8, "dostaw8", "ext_id"},
    {"EVENTS", 1, "events", "TTOC(time_rej,1)+customer"},
};

// Each entry reads old name, then new name. targetFields applies one step only and does not follow
// chains: a field renamed twice needs an entry from each old name straight to the current one.
// Write the new name in upper case, exactly as in the layouts, because the duplicate check there
// compares it case by case.
constexpr FieldRename kRenames[] = {
    {"ZORU", "KASA"},
};

// The register of employees has no area constant of its own in the table
// access; it lies in the range of the vehicle-sales system's areas.
constexpr int kPracArea = 407;

// Each entry gives work area, alias and table name. The table name is plain text that must match
// an entry of kTables; the compiler does not check this, and a misspelt one shows up only when
// table() answers nullptr.
constexpr AliasDef kCashModule[] = {
    {framework::area::kNpr, "NPR", "NUM_PAR"},  {framework::area::kZal, "ZAL", "ZALICZKI"},
    {framework::area::kStk, "STK", "STAN_KAS"}, {framework::area::kOpk, "OPK", "OPER_KAS"},
    {framework::area::kFakt, "FAKT", "FAKTURY"}, {framework::area::kBnk, "BNK", "BANK"},
    {framework::area::kLb, "LB", "LOG_BLOK"},    {framework::area::kTabKur, "TAB_KUR", "TAB_KUR"},
    {framework::area::kEvs, "EVS", "EVENTS"},    {framework::area::kRdz, "RDZ", "READ_ZAL"},
};

// Kept out of both lists, so whoever opens the aliases of kCashModule or kRegisters does not get
// KODY with them and has to ask for it through kodyAlias().
constexpr AliasDef kKodyAlias = {framework::area::kKody, "KODY", "KODY"};

// ODB and DST are separate aliases over two tables of one layout, so a field position found in one
// also holds for the other, provided both are stored as defined.
constexpr AliasDef kRegisters[] = {
    {framework::area::kOdb, "ODB", "ODBIORCY"},
    {framework::area::kDst, "DST", "DOSTAWCY"},
    {framework::area::kOdc, "ODC", "ODB_CENT"},
    {kPracArea, "PRAC", "PRAC"},
};

}  // namespace

// The span looks into constant data that lives as long as the program, so callers may keep it. Its
// order is the creation order and carries meaning; do not sort the array for looks.
std::span<const TableDef> tables() { return kTables; }

// Answers a pointer into kTables, which stays valid and is not to be freed, or nullptr for an
// unknown name. Only table names are matched, not aliases: "BANK" is found, its alias "BNK" is
// not.
const TableDef* table(std::string_view name) {
  for (const TableDef& t : kTables)
    if (sameName(t.name, name)) return &t;
  return nullptr;
}

// Turns the constant layout into the form the table layer takes, field by field in layout order,
// since that order becomes the order of the new table's columns. The strings are owned copies, so
// the caller may alter the result without touching the definition. `tables::` still means the
// namespace although a function tables() stands above: a name before :: is never looked up as a
// function.
std::vector<tables::FieldSpec> fieldSpecs(const TableDef& t) {
  std::vector<tables::FieldSpec> out;
  out.reserve(t.fields.size());
  for (const FieldDef& f : t.fields) {
    tables::FieldSpec s;
    s.name = std::string(f.name);
    s.type = f.type;
    s.width = f.width;
    s.decimals = f.decimals;
    out.push_back(std::move(s));
  }
  return out;
}

// An unknown name gives an empty list instead of an error. Every defined layout has at least one
// field, so empty can only mean that there is no such table; test for it before creating anything
// from the result.
std::vector<tables::FieldSpec> fieldSpecs(std::string_view name) {
  const TableDef* t = table(name);
  return t ? fieldSpecs(*t) : std::vector<tables::FieldSpec>{};
}

// All tags in creation order, with one table's tags not necessarily side by side: DOSTAWCY has 1
// and 2 near the top and 3 to 8 near the end. Use tagsOf to get the tags of a single table
// together.
std::span<const TagDef> tagList() { return kTags; }

// Collects copies of one table's tags in ascending number. The result is empty both for an unknown
// table and for a known one without tags, such as ZALICZKI; table() tells the two apart.
std::vector<TagDef> tagsOf(std::string_view name) {
  std::vector<TagDef> out;
  for (const TagDef& t : kTags)
    if (sameName(t.table, name)) out.push_back(t);
  // The list already holds each table's numbers in ascending order, so today this changes nothing.
  // It keeps the answer right if a tag is later added out of place, and being stable it leaves
  // equal numbers in list order.
  std::stable_sort(out.begin(), out.end(), [](const TagDef& a, const TagDef& b) { return a.number < b.number; });
  return out;
}

// Numbers count from 1 within each table, so both parts are needed: tag("DOSTAWCY", 3) gives
// dostaw3 and tag("PRAC", 3) gives prac3. A number the table lacks, such as 0 or FAKTURY 6,
// answers nullptr.
const TagDef* tag(std::string_view name, int number) {
  for (const TagDef& t : kTags)
    if (t.number == number && sameName(t.table, name)) return &t;
  return nullptr;
}

// Searches all tables at once and returns the first match, so a tag name has to stay unique across
// the whole list. Some tags are called like their table: "BANK" here finds the tag `bank`, not the
// table.
const TagDef* tagNamed(std::string_view name) {
  for (const TagDef& t : kTags)
    if (sameName(t.name, name)) return &t;
  return nullptr;
}

std::span<const FieldRename> fieldRenames() { return kRenames; }

// Says, for each stored field, which field of the layout takes over its data. The answer has one
// entry per stored field at the same index, and "" means that the field has no place in the
// layout. For STAN_KAS, stored ZORU, DATA, UWAGI gives KASA, DATA, "". Layout fields that no
// stored field feeds are not reported; the caller finds them by comparing.
std::vector<std::string> targetFields(const TableDef& t, const std::vector<std::string>& stored) {
  auto inLayout = [&](std::string_view n) {
    return std::any_of(t.fields.begin(), t.fields.end(), [&](const FieldDef& f) { return sameName(f.name, n); });
  };
  // Looks at all stored fields, not just those already passed, so the rename test below does not
  // depend on whether the old or the new name comes first in the table.
  auto inStored = [&](std::string_view n) {
    return std::any_of(stored.begin(), stored.end(), [&](const std::string& s) { return sameName(s, n); });
  };
  std::vector<std::string> out;
  out.reserve(stored.size());
  for (const std::string& name : stored) {
    std::string target;
    // A field still in the layout keeps its own name, and renames are tried only for the others.
    // The old name is carried over only if the new one exists in this layout and is not stored as
    // well: with both ZORU and KASA present, KASA keeps its own data and ZORU gets "".
    if (inLayout(name)) {
      target = upper(name);
    } else {
      for (const FieldRename& r : kRenames)
        if (sameName(r.from, name) && inLayout(r.to) && !inStored(r.to)) target = std::string(r.to);
    }
    // A stored table never repeats a name, but a damaged one might; the
    // first occurrence wins.
    if (!target.empty() && std::find(out.begin(), out.end(), target) != out.end()) target.clear();
    // Pushed even when empty: skipping it would shift all later entries and send their data to the
    // wrong fields.
    out.push_back(std::move(target));
  }
  return out;
}

// The table opened under an alias need not share its name: OPK stands for OPER_KAS. Pass the
// entry's table name, not the alias, to table() and tagsOf().
std::span<const AliasDef> cashModuleAliases() { return kCashModule; }

// A reference to constant data, so it is never null and may be kept.
const AliasDef& kodyAlias() { return kKodyAlias; }

// Covers the three partner registers and PRAC. The span views constant data and stays valid for
// the whole run.
std::span<const AliasDef> fallbackRegisterAliases() { return kRegisters; }

}  // namespace till::schema
