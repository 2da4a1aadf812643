#pragma once
// The choices this program makes for the family's routines that it carries
// but never starts: where the attendance table lives and what it looks
// like, where the counterparty import looks for files, and under which
// names the borrowed tables are found. Every such choice is made here and
// nowhere else, so that an installation that does start these routines
// changes one file. Constants only; nothing here can fail.

#include <string_view>

namespace till::family {

// --- attendance register -------------------------------------------------

// The attendance table is a free table of the data folder (the current
// folder of the run, where `sys_dir` points), opened shared by the
// attendance window when it opens and created there, empty, when it is
// missing. It is not a table of the database ZORU.
inline constexpr std::string_view kAttendanceTable = "OBECNOSC.DBF";
inline constexpr std::string_view kAttendanceAlias = "LOB";
// A work area no other alias of the program uses.
inline constexpr int kAttendanceArea = 45;
// Layout: USER C(4) the login, TIME_REJ T the moment, DIR C(1) "I" or "O".
// Without index files the table's two orders are kept by reading it: by
// day, then record number.
inline constexpr int kAttendanceUserWidth = 4;
// The users table the list takes the names from (opened by the log-in).
inline constexpr std::string_view kUsersAlias = "KODY";

// --- counterparty file import --------------------------------------------

// The import folder is the global `frst_pthi`; this program gives it no
// value of its own, so nothing is imported until a caller sets it.
inline constexpr std::string_view kImportFolderVariable = "frst_pthi";
// The customer register the cards go into.
inline constexpr std::string_view kCustomerAlias = "ODB";

// --- replacement parts chain ---------------------------------------------

inline constexpr std::string_view kReplacementAlias = "zamien";
inline constexpr std::string_view kPriceListAlias = "CNZ";
// The part-code field the price list and the result are searched by (their
// tags by part code).
inline constexpr std::string_view kPartCodeField = "kod_prod";
inline constexpr std::string_view kPriceListSupplierAlias = "CN";
inline constexpr std::string_view kChainResultAlias = "zmn_tmp";
inline constexpr std::string_view kChainDepthVariable = "glob_level";

// --- procedure library: product tables -----------------------------------

// The replacement walk works on the same replacement pairs as the chain
// above (aliases are found whatever their case, so "ZAMIEN" is `zamien`),
// but gathers into a cursor of its own and counts its own depth: its
// callers set `glob_lp` to 0, the chain's callers `glob_level`.
inline constexpr std::string_view kWalkResultAlias = "ZMN";
inline constexpr std::string_view kWalkDepthVariable = "glob_lp";
inline constexpr int kWalkMaxDepth = 100;
// The catalogue the product-name lookup reads (tag 1 the index, tag 2 the
// code as stored) and the imported addresses.
inline constexpr std::string_view kProductNamesAlias = "CN";
inline constexpr std::string_view kImportedAddressAlias = "TMP_ADR";
// The kit routine: the kit composition, the caller's bill-of-materials
// cursor, and the folder (below the current one) of the barcode pictures.
inline constexpr std::string_view kKitCompositionAlias = "ZS";
inline constexpr std::string_view kKitRowsAlias = "K_TCH";
inline constexpr std::string_view kKitPictureFolder = "doks";

// --- contact tasks -----------------------------------------------------------

inline constexpr std::string_view kCrmTypeVariable = "glob_tcrm";

// --- class library ----------------------------------------------------------

// The vehicle-sales customer register the browser shows, the field of its
// code, and the fields its two search tags are keyed by (tag 2 the short
// name in capitals, tag 3 the normalised tax number).
inline constexpr std::string_view kBrowserAlias = "ODBS";
inline constexpr std::string_view kBrowserCodeField = "KOD";
inline constexpr std::string_view kBrowserNameField = "NAZWA";
inline constexpr std::string_view kBrowserNipField = "NIP";
// The mailbox of the browser's choice, and the application name of the
// older data-folder dialog's label; neither is declared elsewhere.
inline constexpr std::string_view kChosenCodeVariable = "kod_wyb";
inline constexpr std::string_view kLibraryAppName = "Pelnor-ZORU";

// --- register dialogs ---------------------------------------------------------

// The employee register and the category dictionary work on these aliases
// as their callers opened them (nothing of this program does): a table not
// open lists nothing and takes no entry. The employee register keeps tag 2
// (the short name) in force while it is open and gives the caller's order
// back when it closes; the dictionary walks the kind's rows in tag 1.
inline constexpr std::string_view kEmployeeAlias = "PRAC";
inline constexpr std::string_view kCategoryAlias = "KTRG";
// The layout the employee list prints, in surname order.
inline constexpr std::string_view kEmployeeListLayout = "prac_dr";
// The mailing list: a cursor of the run under this alias, made in the
// lowest free work area by its first entry and kept until the run ends.
inline constexpr std::string_view kMailingListAlias = "A_LST";
// The field an entry's address is read from, and the one read instead when
// a table has no such field (the program's own employee layout).
inline constexpr std::string_view kMailField = "e_mail";
inline constexpr std::string_view kMailFieldElse = "email";

// --- calendar windows --------------------------------------------------------

// The work calendar, the day-type editor, the task closing and the
// test-drive chart work on the tables their host opened under these
// aliases; a table that is not open counts as empty (no bars, no texts),
// and a window's title-bar close acts as its "Rezygnacja". Their globals
// are declared with the program's work values: the editor's saved flag 0,
// the calendar's day window empty (no bars until a host sets both ends as
// HH:MM), the chart's deletion moment empty and its 22 slots 0.
inline constexpr std::string_view kDayAlias = "DAY";
inline constexpr std::string_view kScheduleAlias = "SCH";
inline constexpr std::string_view kAttendanceEntriesAlias = "REJO";
inline constexpr std::string_view kLeaveAlias = "DWL";
inline constexpr std::string_view kDaySheetAlias = "GRAF";
inline constexpr std::string_view kClientAlias = "KLI";
inline constexpr std::string_view kDepartmentAlias = "DZ";
inline constexpr std::string_view kWorkstationAlias = "MS";
inline constexpr std::string_view kTaskAlias = "CRM";
inline constexpr std::string_view kVehicleAlias = "PJ";
inline constexpr int kTestDriveSlots = 22;

// --- messages this program adds ----------------------------------------------

// How long the refusals of the import, the register and the invoice options
// stand before they close themselves.
inline constexpr int kRefusalMs = 4000;

// --- shared procedure library ----------------------------------------------

// The digit scrambler's offset: each character becomes this minus its
// position minus its code, four digits, so a text of at most
// 9999 - 255 = 9744 characters can be turned into digits.
inline constexpr int kScramblerOffset = 9999;
inline constexpr int kScramblerMaxLength = kScramblerOffset - 255;
// The barcode pictures' JPEG quality.
inline constexpr int kBarcodeJpegQuality = 80;

}  // namespace till::family
