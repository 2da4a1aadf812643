#pragma once
// The family's FTP routines: fetch, send and delete one file, create a
// remote folder, and list a remote folder into the cursor csResult.
//
// Every connection goes in passive mode and asks for explicit TLS, with the
// server's certificate and host name checked against the system's store or
// the CA file the installation names; a server that offers no TLS is
// refused, unless the installation lists its host as one reached in plain
// FTP. User and password go to the transfer library only, never into an
// address, a message, a wait text or a log. A remote name, path or mask
// holding CR, LF or NUL is refused before anything is sent. A fetched file
// replaces the local one only once it has arrived whole: a failed transfer
// leaves the old file as it was and deletes nothing.
//
// The installation file's section [ftp] sets, read at every call:
//   connect_timeout   seconds to reach the server and log in (default 15)
//   transfer_timeout  seconds the server may stay silent in a transfer (60)
//   ca_file           the CA certificates to check servers by ("": system's)
//   plain_hosts       hosts ("host" or "host:port", comma separated) that
//                     are reached without TLS
// A host text may carry ":port"; the default is the FTP port 21.
//
// Texts are Windows-1250 bytes as the callers hold them; local paths go
// through the program's path mapping. GUI thread only; nothing throws.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace till::library {

// Transfer types of the callers: 1 text (ASCII), 2 binary.
inline constexpr int kFtpText = 1;
inline constexpr int kFtpBinary = 2;

// Fetches `remote` into `local` (replacing it) with the transfer type. All
// texts are trimmed first. Shows "Brak połączenia z serwerem: " + host when
// the server cannot be reached or refuses the log-in, "Nie można pobrać
// wskazanego pliku..." when the transfer fails; true when the file arrived.
bool FtpGet(std::string_view host, std::string_view user, std::string_view password, std::string_view remote,
            std::string_view local, int type = kFtpBinary);

// Sends `local` to `remote` with the transfer type through connect2ftp;
// true only when the server took the whole file. The file's name and
// " transfer zakończony." are shown on success; a failed send shows nothing
// beyond connect2ftp's message.
bool FtpPut(std::string_view host, std::string_view user, std::string_view password, std::string_view local,
            std::string_view remote, int type = kFtpBinary);

// Opens a connection and logs in: true with `hopen` and `hftpsession`
// holding its two handles, which the caller closes with closeFtpHandles;
// false with "Brak dostępu do serwera: " + host shown and both 0.
bool connect2ftp(std::string_view host, std::string_view user, std::string_view password);

// Closes the handles connect2ftp left in `hopen` and `hftpsession` and sets
// both to 0; nothing happens when they hold none.
void closeFtpHandles();

// Deletes `remote`; true when the server did. A server that cannot be
// reached, a refused log-in or a missing file answer false without a
// message.
bool FptDelete(std::string_view host, std::string_view user, std::string_view password, std::string_view remote);

// Creates the folder `remote`; true only when the server created it (an
// existing folder answers false). Shows "Brak dostępu do serwera FTP..."
// when the server cannot be reached or refuses the log-in.
bool FtpCreateDir(std::string_view host, std::string_view user, std::string_view password, std::string_view remote);

// Fetches `name` from the current remote folder of the latest listing
// object's connection into `folder` under the same name, replacing a file
// there. `llsuccess` tells whether it arrived; it is false too when no
// listing object lives or `name` is not a plain file name (a name that
// would reach outside `folder` is refused).
void downloads(std::string_view name, std::string_view folder, int type = kFtpBinary);

// Kept for callers that prepare the system's internet functions first;
// there is nothing to prepare here.
void DECL();
void DECL2();

// Four bytes as an unsigned number, least significant byte first; fewer
// bytes count as zeros.
uint32_t buf2dword(std::string_view bytes);

// A listing of one remote folder into the cursor csResult (fpath C 250,
// fileattr I, filecount I, dircount I, filesize N 12, isfile L, processed
// L, accesserr L), created by the first listing and added to by later ones.
// An object is only made with a live connection; it keeps it until Destroy
// or its end, and while it lives downloads fetches through it.
class TftpDir {
 public:
  // Connects and logs in; nullptr, without a message, when that fails.
  // The folder is "" and the mask "*.*" when not given.
  static std::unique_ptr<TftpDir> make(std::string_view host, std::string_view user, std::string_view password,
                                       std::string_view folder = "", std::string_view mask = "*.*");
  ~TftpDir();
  TftpDir(const TftpDir&) = delete;
  TftpDir& operator=(const TftpDir&) = delete;

  // Closes the connection; later calls find no server.
  void Destroy();
  // Lists the folder, then visits its unprocessed rows (none remain after
  // a listing, so one level is listed).
  void ScanFiles();
  // The first row not yet processed made the current remote folder: 1 when
  // the server entered it, 0 when it refused (the row is then marked
  // processed and accesserr), -1 when no row is left.
  int NextNode();
  // Appends a row per entry of the current remote folder + my_fol that
  // matches plk_typ ("*" any run, "?" one character, letter case ignored;
  // "*.*" matches every name); then every row of csResult gets the
  // listing's file and folder counts and processed. csResult stays the
  // selected work area. A failed listing appends nothing.
  void EnumFiles();

  int64_t hinternet = 0;
  int64_t hconnect = 0;
  std::string my_fol;
  std::string plk_typ = "*.*";

 protected:
  // The server's current remote folder, "#error#" when it does not say.
  std::string GetCurrentDir();

 private:
  TftpDir() = default;
  bool Init(std::string_view host, std::string_view user, std::string_view password, std::string_view folder,
            std::string_view mask);
};

}  // namespace till::library
