#pragma once
// The payment of one sibling document of the kinds FAK (a sales invoice a
// customer pays at the desk) and ZAK (a purchase document the desk pays
// out): the document's paid amount and payment date, one payment row in the
// sibling's payment table (none for a vehicle-sales purchase), and one
// journal row per non-zero part, the cash and card rows with their
// vouchers. Written through a registration plan, so that a stop midway is
// finished at the next start.

#include "cashdesk/payment_registration.h"

namespace till::cashdesk {

// REJ_WPL: registers the payment of the page's entry, with the amounts of
// `fak_gotowka`, `fak_karta` and `fak_przelew` (desk currency) set by the
// registration button.
//
// First the records left by stopped registrations are finished. Then,
// before anything is written: the sibling's payment table open (else
// "Uruchom program ponownie i powtórz rejestrację..."), for a WHX sales
// invoice the user's warehouse (its leading number not 0, and the
// document's), the document row present, not deleted, locked through the
// lock helper and read again under the lock (another workstation may have
// paid it meanwhile: the sum is added to what it holds then), no
// unfinished registration naming it, every table writable and every value
// fitting its field. Any refusal tells why and writes nothing.
//
// The payment date is the entry's payment date raised to the document's
// date and cut to the operating date. The document's `doplata` rises by
// the signed sum × desk rate (2 decimals), `dnia` becomes the payment date.
// A journal row per part in the order cash, card, transfer or compensation
// (a negative part on the opposite side, with its absolute value); only the
// cash part of the cash form draws a KP or KW number; transfer and
// compensation rows are desk-0 rows dated with the payment date. Vouchers
// of the cash and card rows follow the last write.
//
// True when the payment was written, or was stopped and left for the
// completion; false on a refusal. Afterwards OPK is selected.
bool REJ_WPL(const PaymentEntry& entry);

}  // namespace till::cashdesk
