#pragma once
// The cash journal and the desks' morning balances: what the fields of a
// cash operation (an OPER_KAS row) and of a morning balance (a STAN_KAS row)
// hold, the document kinds, and the one rule that decides whether an
// operation moves the cash held in its desk.

#include <string_view>

#include "platform/base/decimal.h"
#include "platform/tables/table.h"

namespace till::cashdesk {

// Fields of a cash operation.
namespace oper {
inline constexpr std::string_view kKasa = "KASA";          // desk 1..24; 0 outside the desks
inline constexpr std::string_view kData = "DATA";          // the desk's day of the operation
inline constexpr std::string_view kKwota = "KWOTA";        // amount without sign, in `waluta`
inline constexpr std::string_view kWaluta = "WALUTA";
inline constexpr std::string_view kStrona = "STRONA";      // side::kIn or side::kOut
inline constexpr std::string_view kKonto = "KONTO";        // ledger account of the counter side
inline constexpr std::string_view kKontrahent = "KONTRAHENT";
inline constexpr std::string_view kTypKtr = "TYP_KTR";     // counterpartyKind
inline constexpr std::string_view kTypPrac = "TYP_PRAC";
inline constexpr std::string_view kNazwaKtr = "NAZWA_KTR";
inline constexpr std::string_view kOpis = "OPIS";
inline constexpr std::string_view kNumer = "NUMER";        // KP or KW number; 0 for none
inline constexpr std::string_view kOpisDod = "OPIS_DOD";   // the installation's series suffix
inline constexpr std::string_view kUser = "USER";
inline constexpr std::string_view kTimeRej = "TIME_REJ";
inline constexpr std::string_view kSystem = "SYSTEM";      // "KAS" or the paid document's system
inline constexpr std::string_view kRekord = "REKORD";      // the paid document's record number
inline constexpr std::string_view kSymbol = "SYMBOL", kDokument = "DOKUMENT", kZDnia = "Z_DNIA";
inline constexpr std::string_view kSymbolK = "SYMBOL_K", kDokumentK = "DOKUMENT_K", kZDniaK = "Z_DNIA_K";
inline constexpr std::string_view kNumEwid = "NUM_EWID", kMagazyn = "MAGAZYN", kTimeDok = "TIME_DOK";
inline constexpr std::string_view kKarta = "KARTA", kKartaTyp = "KARTA_TYP";
inline constexpr std::string_view kBank = "BANK", kBankNr = "BANK_NR", kBankDt = "BANK_DT", kBankNe = "BANK_NE";
inline constexpr std::string_view kKompens = "KOMPENS", kCesja = "CESJA", kKompOp = "KOMP_OP";
inline constexpr std::string_view kRozZal = "ROZ_ZAL";     // advance settled without cash (RZ)
inline constexpr std::string_view kStatPro = "STAT_PRO";   // a debit note
inline constexpr std::string_view kKat1 = "KAT_1", kKat2 = "KAT_2";
inline constexpr std::string_view kKartCent = "KART_CENT";
inline constexpr std::string_view kKwotaPln = "KWOTA_PLN";
inline constexpr std::string_view kOddzial = "ODDZIAL";    // branch 0..4
inline constexpr std::string_view kLiczPorz = "LICZ_PORZ"; // only in a cash report's cursor
}  // namespace oper

// Fields of a morning balance.
namespace balance {
inline constexpr std::string_view kKasa = "KASA", kData = "DATA", kKwota = "KWOTA";
}

// Both tables' tag 1: the desk as 2-digit text followed by the date as text.
inline constexpr int kDeskDateTag = 1;
// OPER_KAS tag 2 (system, document date, evidence number, warehouse) and
// tag 3 (the bank statement's key).
inline constexpr int kDocumentTag = 2, kStatementTag = 3;

inline constexpr int kFirstDesk = 1, kLastDesk = 24;
inline constexpr std::string_view kFlagSet = "T";  // a flag field is "T" or empty
inline constexpr std::string_view kOwnSystem = "KAS";

namespace side {
inline constexpr std::string_view kIn = "WN", kOut = "MA";
}

namespace counterpartyKind {
inline constexpr std::string_view kCustomer = "O", kSupplier = "D", kEmployee = "P", kOther = "X";
}

// The document kinds of the journal writer: the side each stores and
// whether it draws a number of the desk.
struct DocumentKind {
  std::string_view name, strona;
  bool numbered;
  std::string_view flag;  // the flag field it sets, "" for none
};
inline constexpr DocumentKind kKP{"KP", side::kIn, true, ""};
inline constexpr DocumentKind kKW{"KW", side::kOut, true, ""};
inline constexpr DocumentKind kRZ{"RZ", side::kIn, false, oper::kRozZal};

// True when the cash operation `row` changes the cash held in its desk:
// none of its card, bank, compensation, cession and advance-settlement
// flags is set. Fields the row's table lacks count as not set.
bool isCashEffective(const tables::RowView& row);

// What the operation does to its desk's cash: +`kwota` for a cash-effective
// receipt ("WN"), -`kwota` for a cash-effective payment (any other side), 0
// for an operation that is not cash-effective. The roll-forward, the day
// sheet and the cash report all count by it.
Decimal cashEffect(const tables::RowView& row);

}  // namespace till::cashdesk
