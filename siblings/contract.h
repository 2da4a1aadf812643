#pragma once
// What this program relies on in the sibling programs' databases, as data:
// which databases there are and in which folder setting each lies, under
// which alias and in which fixed work area each of their tables is opened
// and how the opening leaves it, which tag numbers the program addresses,
// and the codes stored in their rows.
//
// The sibling programs own these tables; the program opens them shared, in
// place, reads them and writes a small fixed set of fields and rows. Code
// never names a sibling's tag: it selects the numbers below and builds its
// seek keys with siblings/keys.h.
//
// Everything here is constant data or a pure derivation from the settings
// of the spth_ family; nothing fails or throws.

#include <span>
#include <string>
#include <string_view>

#include "framework/errors/table_access.h"

namespace till::siblings {

// ---- databases -----------------------------------------------------------

enum class Db { Whx, Wkx, Vhx, Ivx, Pnx, Ldx };

struct DatabaseDef {
  Db db;
  std::string_view code;       // "WHX": also the container's file name without ".DBC"
  std::string_view container;  // "WHX.DBC"
  std::string_view setting;    // the folder setting (PNX: the customer register's)
};

// The six databases in the order above.
std::span<const DatabaseDef> databases();
const DatabaseDef& databaseDef(Db db);

// The folder of a database as the program holds it: its setting through
// fun_pth (trimmed, one trailing backslash), "" (the data folder) when the
// setting is empty. PNX: the customer register's folder spth_odb. LDX: the
// ledger's base folder; ledgerFolder() gives one year's.
std::string folderOf(Db db);
// The employee register's PNX folder (spth_prc).
std::string pnxEmployeeFolder();
// The ledger of one year: fun_pth(spth_ldx) + the year in four digits + "\".
std::string ledgerFolder(int year);
// folder + code: the database path open_dbc takes (no extension).
std::string databasePath(const std::string& folder, Db db);

// The settings that choose where the registers live, and their values.
inline constexpr std::string_view kRegisterHomeSetting = "spth_typ_odb";  // "WHX" or "PNX"
inline constexpr std::string_view kEmployeeHomeSetting = "spth_typ_prc";  // "VHX" or "PNX"

// The file whose presence in the register's folder makes ODC opened.
inline constexpr std::string_view kOdbCentFile = "odb_cent.dbf";

// ---- aliases and work areas ---------------------------------------------

// Where an alias's table comes from.
enum class Home {
  Whx, Wkx, Vhx, Ivx,  // that document system's database
  Register,            // the central register: WHX, PNX or the own ZORU copies
  Employees,           // the employee register: VHX, PNX or ZORU
  Ledger,              // LDX of one year
};

// Order and position the opening leaves.
enum class Placement {
  Tag1,                   // tag 1, wherever the pointer is
  Tag1TwentyBeforeLast,   // tag 1; a table with rows: last row, 20 back (first when fewer)
  Tag1TwentyBeforeLastOver20,  // the same only when it holds over 20 rows
  Tag1DescendingTop,      // tag 1 walked descending, at its first row
  NoOrder,                // no order set
};

struct AliasDef {
  std::string_view alias;
  std::string_view table;  // the table's file name, without ".dbf"
  Home home;
  int area;
  Placement placement;
};

// The work areas (those of the framework's area constants where it has one).
namespace area {
inline constexpr int kFaktWhx = 201, kOdb = framework::area::kOdb, kWplWhx = 203, kDostWhx = 204,
                     kDst = framework::area::kDst, kOdc = framework::area::kOdc, kKntk = framework::area::kKntk;
inline constexpr int kFaktWkx = 301, kWplWkx = 303;
inline constexpr int kFaktVhx = 401, kWplVhx = 403, kOdbs = 404, kDsts = 405, kPj = 406, kPrac = 407, kCrm = 408;
inline constexpr int kFaktIvx = 501, kZakIvx = 502, kWplIvx = 503, kTpk = 506;
inline constexpr int kKats = framework::area::kKats, kAdrKnt = framework::area::kAdrKnt,
                     kKonta = framework::area::kKonta;
}  // namespace area

// Every sibling alias, grouped by database as the openers take them.
std::span<const AliasDef> aliases();
// The alias of that name (any case), nullptr for another.
const AliasDef* aliasDef(std::string_view alias);

// ---- tags addressed by number -------------------------------------------

namespace tag {
inline constexpr int kFaktWhxList = 1, kFaktWhxBuyer = 5;
inline constexpr int kDostWhxList = 1, kDostWhxSupplier = 2;
inline constexpr int kWplWhxDocument = 1, kWplWhxStatus = 3;
inline constexpr int kFaktWkxList = 1, kFaktWkxBuyer = 2;
inline constexpr int kWplWkxDocument = 3;
inline constexpr int kFaktVhxList = 1, kFaktVhxDocument = 2;
inline constexpr int kWplVhxStatus = 2, kWplVhxDocument = 4;
inline constexpr int kFaktIvxList = 1, kFaktIvxCustomer = 2;
inline constexpr int kZakIvxList = 1, kZakIvxSupplier = 2, kZakIvxDocument = 8;
inline constexpr int kWplIvxDocument = 1;
inline constexpr int kCode = 1;     // ODB, DST, PRAC, ODBS, DSTS: the code of six
inline constexpr int kName = 2;     // ODB, DST, PRAC, ODBS, DSTS: the name in upper case
inline constexpr int kNip = 6;      // ODB, DST, PRAC: the normalised tax number
inline constexpr int kExtId = 8;    // ODB: the outside identifier
inline constexpr int kLocalNip = 3, kLocalExtId = 5;  // ODBS, DSTS
inline constexpr int kOdcNip = 1;
inline constexpr int kKntkCounterparty = 1;
inline constexpr int kPjVehicle = 1;
// The vehicle picker's text tags, in the order it tries them.
inline constexpr int kPjSearch[] = {7, 9, 6, 10, 11, 8, 4};
inline constexpr int kTpkCode = 1;
inline constexpr int kAccount = 1;  // KONTA, ADR_KNT
inline constexpr int kKatsTypeAccount = 1;
}  // namespace tag

// ---- stored codes ----------------------------------------------------------

namespace code {
// The program's own system code in sibling rows it writes (system_opr,
// system, zrodlo) and in its own rows of cash operations.
inline constexpr std::string_view kOwnSystem = "KAS";
inline constexpr std::string_view kWhx = "WHX", kWkx = "WKX", kVhx = "VHX", kIvx = "IVX", kPnx = "PNX",
                                  kLdx = "LDX";

// kierunek of payment rows.
inline constexpr std::string_view kAtDesk = "K";        // cash or card; every advance and cost row
inline constexpr std::string_view kTransfer = "B";
inline constexpr std::string_view kCompensation = "I";

// typ_kontr of payment rows.
inline constexpr std::string_view kCustomer = "O", kSupplier = "D";

// Advance statuses of WPL_WHX and WPL_VHX.
inline constexpr std::string_view kBlk = "BLK", kNew = "NEW", kOld = "OLD", kZwr = "ZWR", kCsj = "CSJ";

// f_zal_sys: the advance invoice was issued by this cash desk.
inline constexpr std::string_view kAdvanceInvoiceOwn = "K";

// WPL_VHX.pozycja of an advance tied to no vehicle (vehicle 0 is stored so).
inline constexpr int64_t kNoVehicle = 999999;

// Counterparty codes that stand for no counterparty.
inline constexpr int64_t kNoCounterparty = 9999, kNoCounterparty6 = 999999;
bool isNoCounterparty(int64_t code);

// PJ.status first letters; PJ.stat_handl of a vehicle a disposition names.
inline constexpr char kVehicleSold = 'S', kVehicleOrdered = 'Z', kVehicleInStock = 'M';
inline constexpr std::string_view kVehicleDisposed = "Z";

// FAKT_VHX.rodzaj: sales begin "FV"; purchases begin "P" or are "ZC".
inline constexpr std::string_view kVhxSalesPrefix = "FV", kVhxPurchasePrefix = "P", kVhxPurchaseZc = "ZC";
// FAKT_WKX.rodzaj kinds with an amount to pay ("W" only while std_pot is "T").
inline constexpr std::string_view kWkxPayableKinds[] = {"V", "R", "W"};
// FAKT_VHX.zal_zwr: an advance settled in this invoice was withdrawn.
inline constexpr std::string_view kAdvanceWithdrawn = "T";
// ZAK_IVX.typ_zak: listed for payment below this; cost documents entered here take kCostDocument.
inline constexpr int kPayableTypZakBelow = 4, kCostDocument = 1;

// The CRM task written for a vehicle advance.
inline constexpr std::string_view kCrmStatus = "OLD";
inline constexpr int kCrmCategory = 12, kCrmSubCategory = 0;
inline constexpr std::string_view kCrmCategoryText = "Wp\xB3" "ata zaliczki";  // Windows-1250
inline constexpr std::string_view kCrmPriority = "3", kCrmConcerns = "1";
inline constexpr std::string_view kCrmChannel = "5", kCrmChannelTransfer = "3";

// glob_kart: the vehicle-sales system's own registers, any other value the central ones.
inline constexpr std::string_view kLocalRegisters = "L", kCentralRegisters = "C";
}  // namespace code

}  // namespace till::siblings
