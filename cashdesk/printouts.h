#pragma once
// The cash desk's paper: the KP/KW voucher of one cash operation, the
// cession instruction and the cash report of a desk. Each is a layout of
// reports/ printed on the printer of the cash desk's slot 4 (the
// workstation's printer list, system "KAS"), or through the printer prompt
// when that slot names no printer. A cancelled prompt prints nothing and
// reports nothing; a missing or faulty layout is told by the report layer
// (naming it) and prints nothing. Only the user-interface thread prints.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/value.h"
#include "platform/print/printing.h"

namespace till::cashdesk {

// The printer slot of vouchers, cession instructions and cash reports.
inline constexpr int kVoucherSlot = 4;

// One printout as it is handed to the report layer: the layout's name, the
// printer slot and the values the layout receives besides the rows.
struct Printout {
  std::string layout;
  int slot = kVoucherSlot;
  std::vector<std::pair<std::string, Value>> values;
  // The value of `name` (Null when the printout has none).
  Value value(std::string_view name) const;
};

// Where a printout goes. The default asks the printer list for the slot;
// the program's tests put a file there. An empty chooser brings the
// default back.
using PrintoutTarget = std::function<print::Target(const Printout&)>;
void setPrintoutTarget(PrintoutTarget chooser);

// The voucher copy count: the workstation's marker "c:\k1.mem", "c:\k2.mem"
// or "c:\k3.mem" (the first found, through the path mapping) sets std_ikp
// to 1, 2 or 3 in memory (no settings file is written); then std_ikp.
int voucherCopies();

// Prints the voucher of the current row of the selected work area (OPK just
// after a cash operation was written, or the day sheet's KS for a
// duplicate, marked so): layout kpw_dr for three or more copies, kpw_dr1
// for one, kpw_dri otherwise, once for the row with the copy count. True
// when printed; false when nothing was (no row, a cancelled prompt, a
// failure already shown). The row pointer and the selection stay.
bool drk_kpw();

// Prints the cession instruction kdp_dr of the current OPK row (a cession
// row). True when printed.
bool drk_csj();

// The cash report of desk `desk` from `first` to `last` (`kind` 1 full,
// anything else short): the desk's journal rows copied, in desk-and-date
// order, into the work cursor ROB (made afresh, each row numbered in
// `licz_porz`), the opening balance (the desk's morning balance of `first`,
// else its first one after it, else 0), the cash and card totals by the
// cash-effective rule, and kas_dr printed over ROB. An empty range shows
// "W podanym okresie nie ma żadnych danych do wydrukowania..." (3 s) and
// prints nothing. OPK is the selected area afterwards. True when printed.
bool drk_rap_kas(int desk, const Date& first, const Date& last, int kind);

// The printer slot of advance-invoice copy `copy` (1-based): 1, 2, then 3.
int invoiceSlot(int copy);

// Prints the current FAKTURY record (alias FAKT), the desk's own advance
// invoice, std_ifv times, copy n on slot invoiceSlot(n): layout fak_zald
// for a foreign currency (neither empty nor PLN nor ZLP), else fak_zall
// with the letterhead (lh_logo_fak "T"), else fak_zal. The layout gets the
// logos src_l0..src_l2 ("logo0.jpg".."logo2.jpg" of lh_logo_pth, or of the
// desk's own folder lh_logo_p1..8 when that holds logo0 or logo1; "" for a
// picture that is not there), the buyer's lines line_nbc1..3 and nbc_nip
// and the payer's ops_plt (from ODBS for a VHX invoice, else from ODB;
// empty when not found or not open), fak_dupl, fak_org, fk_naz ("FAKTURA
// VAT" before 2013.01.01, else "FAKTURA"), sum_vat, nr_kopi, il_kopi,
// to_dew and the VAT summary (vat_l1..vat_l10, vat_n1.., vat_v1.. and
// vat_sum_netto, vat_sum_vat, vat_sum_brutto). An empty FAKTURY shows "W
// zbiorze faktur nie ma nic..." (3 s); a pointer past the last record
// prints nothing. True when every copy printed.
bool fak_druk(bool dupl, bool org);

}  // namespace till::cashdesk
