#pragma once
// The journal writer: one cash operation of the desk's own (a free voucher,
// a cost-invoice payout, a bank line of the statements) appended to the
// journal OPER_KAS (alias OPK), numbered, and its voucher printed.

#include <string>
#include <string_view>

#include "platform/base/date.h"
#include "platform/base/decimal.h"

namespace till::cashdesk {

// How an operation was paid: a card on a desk row; any other value is cash
// (or, on desk 0, the bank statement line).
inline constexpr int kPaidByCard = 2;
// The category option that marks the operation a debit note.
inline constexpr int kDebitNote = 2;

// Appends one cash operation to OPK and answers whether its row is there.
//
// `kind` is "KP" (money in, "WN"), "KW" (money out, "MA") or "RZ" (an
// employee's advance settled without cash: "WN", no number, `roz_zal` "T",
// counted in no desk's cash). `desk` is 1..24, or 0 for a movement outside
// the desks, which becomes a bank statement line of the statement chosen
// last (glob_b_nr, glob_b_dt, glob_b_ne) unless it is an RZ. A KP or KW of a
// desk draws the desk's next number of that kind (siblings' get_fnum);
// desk 0 and RZ rows carry 0. The row stores |amount|, the desk currency
// `kas_<desk>` and the amount in złoty at the currency's newest average
// rate dated no later than tomorrow (0.00 when none is stored), `system`
// "KAS", the login, the installation's suffix and the moment of writing.
// Texts longer than their fields are cut to them.
//
// Refused, with no row written: a kind outside the three, a desk outside
// 0..24, a counter that could not be had (told by the lock helper), a value
// no field can hold, a failed append or write (gone to the error handler).
// A number drawn for a row that then failed stays used.
//
// With `print` on a desk other than 0 the written row's voucher is printed
// (drk_kpw); printing never undoes the row. Afterwards OPK is selected and
// stands on the new row (on a refusal the selection is put back).
bool rob_op_kas(std::string_view typ_ktr, std::string_view typ_prac, int64_t kontrahent, const Date& data,
                int desk, int oddzial, std::string_view kind, const Decimal& amount, std::string_view nazwa_ktr,
                std::string_view opis, int paymentWay, bool print, int categoryOption, std::string_view konto,
                std::string_view kat_1, std::string_view kat_2);

}  // namespace till::cashdesk
