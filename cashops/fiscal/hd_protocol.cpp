/*
 * Turns the buffered receipt lines into tagged records, hands them to an external link program
 * through a file and judges the answer left in that same file. fisk_hd drives the steps: lines are
 * read and, if needed, aggregated, receiptRequest builds the records, linkProgram finds the
 * executable, writeExchangeFile stores the request and readAndRemove fetches the reply. Whatever
 * can be refused is checked before the program starts, so those failures leave the outcome at
 * NotSent. The settings in globals steer the format, the connection and the folders.
 */
#include "cashops/fiscal/hd_protocol.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "framework/textlib/text_filters.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/ui/ui.h"

namespace till::fiscal {

namespace {

// Held in milliseconds, 180000 at the start; atomic, so it can be changed while another thread
// reads it.
std::atomic<int64_t> gLimitMs{3 * 60 * 1000};

// "@" starts each tag of a record, so one left in a text would read as the start of a new tag.
std::string cleaned(std::string_view text) {
  return textpl::del_znak(textpl::del_znak(text, '@'), '"');
}

// The VAT code of `rate` for make `make`, or nullopt after the refusal.
std::optional<std::string> vatCode(int rate, std::string_view make) {
  // Rate 23 looks up "fisk_ks23". A missing setting becomes an empty value, which fails the length
  // test below and is refused as "()".
  const std::string name = rate == -1 ? "fisk_kszw" : rate == -2 ? "fisk_ksnp" : "fisk_ks" + std::to_string(rate);
  const std::string value = globals::exists(name) ? globals::text(name) : std::string();
  if (value.size() != 1 || value[0] < 'A' || value[0] > 'G') {
    refuse("Niedopuszczalny kod stawki: (" + value + ")");
    return std::nullopt;
  }
  // Make "P" gets a digit in place of the letter: A becomes 0, B becomes 1, G becomes 6.
  if (make == "P") return std::string(1, static_cast<char>('0' + (value[0] - 'A')));
  return value;
}

std::string lineText(std::string text, const Decimal& quantity) {
  text = textpl::trim(cleaned(text));
  text = textpl::trim(textpl::cnv_pl(text, 'W', 'N'));
  // The quantity goes in front before the cut, so it uses up part of the line width: quantity 2 of
  // "MLEKO" gives "x2.0 MLEKO".
  if (quantity != Decimal::fromInt(1)) text = "x" + quantity.toFixed(1) + " " + text;
  const int64_t width = globals::integer("fisk_line");
  // A width of 0 leaves no text, a negative one switches the cut off. The trim afterwards removes
  // a blank left at the cut.
  if (width >= 0 && static_cast<std::size_t>(width) < text.size()) text.resize(static_cast<std::size_t>(width));
  return textpl::trim(text);
}

// The records of the receipt, or nullopt after a refusal.
std::optional<std::string> receiptRequest(const std::vector<ReceiptLine>& lines, std::string_view mode,
                                          const Decimal& advance, std::string_view frm, std::string_view uw1,
                                          std::string_view uw2) {
  const std::string make = globals::text("fisk_tpd");
  const int mainRate = static_cast<int>(globals::integer("glob_vat_a"));
  const Decimal hundred = Decimal::fromInt(100);
  bool deducted = false;
  Decimal sum;
  std::string request;
  for (const auto& line : lines) {
    const auto code = vatCode(line.rate, make);
    if (!code) return std::nullopt;
    const Decimal value = line.quantity * line.price;
    // Outside mode "B" the tax is added here: 2 x 10.00 at 23 % is 20.00 x 123 / 100 = 24.60.
    // Rates 0, -1 and -2 add nothing, hence the test for a positive rate.
    Decimal gross = (mode != "B" && line.rate > 0)
                        ? (value * Decimal::fromInt(100 + line.rate)).divide(hundred, 8)->round(2)
                        : value.round(2);
    std::string text = line.text;
    // The advance comes off a single line, the first one at the main rate whose gross is strictly
    // greater, so that line stays above zero.
    if (!deducted && !advance.isZero() && line.rate == mainRate && gross > advance) {
      gross = gross - advance;
      deducted = true;
      if (text.size() < 33) text += "-zalicz.";
      else text.replace(32, std::min<std::size_t>(8, text.size() - 32), "-zalicz.");
    }
    sum += gross;
    // The running sum is tested with each line, since lines that fit one by one can still add up
    // to too much.
    if (!amountFits(gross) || !amountFits(sum)) {
      refuse(cp1250::fromUtf8("Kwota paragonu przekracza 9999999.99 - fiskalizacja niemożliwa..."));
      return std::nullopt;
    }
    // The amount is written in hundredths without a point: 24.60 becomes 2460.
    request += "@BEG@OPS" + lineText(text, line.quantity) + "@BRT" + std::to_string((gross * hundred).toInt64()) +
               "@VAT" + *code + "@END";
  }
  request += "@BEG@FRM" + std::string(frm) + "@END";
  if (const std::string r = cleaned(uw1); !r.empty()) request += "@BEG@UW1" + r + "@END";
  if (const std::string r = cleaned(uw2); !r.empty()) request += "@BEG@UW2" + r + "@END";
  return request;
}

// The link program in `fisk_prg` (empty: the current folder); "" when none.
QString linkProgram() {
  const std::string folder = globals::text("fisk_prg");
  QString native = ".";
  if (!textpl::trim(folder).empty()) {
    const ResolvedPath resolved = PathMap::current().resolveCp1250(folder);
    if (!resolved.ok()) return {};
    native = resolved.native;
  }
  // The name without extension wins when both exist; a file lacking execute permission is passed
  // over.
  for (const char* name : {"fisk_lnk", "fisk_lnk.exe"}) {
    const QFileInfo info(PathMap::join(native, name));
    if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
  }
  return {};
}

// Creates the exchange file exclusively and writes `request`; its native
// name, or "" after the message.
QString writeExchangeFile(const std::string& request) {
  std::string base = globals::text("has_folder");
  if (base.empty() || base.back() != '\\') base.push_back('\\');
  const std::string message =
      cp1250::fromUtf8("Brak dostępu do foldera: ") + base + cp1250::fromUtf8(" - fiskalizacja niemożliwa...");
  const ResolvedPath folder = PathMap::current().resolveCp1250(base, PathIntent::Write);
  if (!folder.ok()) {
    refuse(message);
    return {};
  }
  // The file name changes with the second, so after a name clash a pause of one second yields a
  // fresh one. Other errors end the loop at once, as waiting would not change the name's fate.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
    const DateTime now = Clock::now();
    // Rounded to the nearest second: 43200500 ms after midnight gives 43201.
    const int64_t seconds = (now.msOfDay() + 500) / 1000;
    const QString path = PathMap::join(folder.native, QString::fromStdString(
                                                          exchangeFileName(globals::integer("has_prac"), seconds)));
    // O_EXCL makes the call fail on an existing file, so the exchange of another run is never
    // overwritten.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    const ssize_t written = ::write(fd, request.data(), request.size());
    const bool closed = ::close(fd) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The request counts as handed over only when it was written whole, closed without error and
    // is still there after the pause. Six bytes is the length of "3LINIE", the shortest request
    // built here.
    if (written >= 6 && static_cast<std::size_t>(written) == request.size() && closed && QFileInfo::exists(path))
      return path;
    QFile::remove(path);
    break;
  }
  refuse(message);
  return {};
}

std::string readAndRemove(const QString& path) {
  std::string reply;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = file.readAll();
    reply.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    file.close();
  }
  // Removal does not depend on the reading: a file that could not be opened gives an empty reply
  // and is still removed.
  QFile::remove(path);
  return reply;
}

}  // namespace

std::chrono::milliseconds linkTimeLimit() { return std::chrono::milliseconds(gLimitMs.load()); }
void setLinkTimeLimit(std::chrono::milliseconds limit) { gLimitMs.store(limit.count()); }

// Employee 12 at second 43200 gives "000012" and "     43200", of which "0012" and "3200" remain:
// PAR_00123200.FSK. In the first 1000 seconds of a day the second part holds blanks, and it
// repeats every 10000 seconds.
std::string exchangeFileName(int64_t employee, int64_t secondsOfDay) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(employee));
  const std::string six(digits);
  std::snprintf(digits, sizeof digits, "%10lld", static_cast<long long>(secondsOfDay));
  const std::string ten(digits);
  return "PAR_" + six.substr(six.size() - 4) + ten.substr(ten.size() - 4) + ".FSK";
}

bool fisk_hd(std::string_view ops, std::string_view tpb, const Decimal& zal_kw, std::string_view frm,
             std::string_view uw1, std::string_view uw2, Outcome* outcome) {
  // Set before anything else, so that each early return below reports NotSent without doing it
  // itself.
  if (outcome) *outcome = Outcome::NotSent;
  const std::string mode = tpb.empty() ? std::string("N") : std::string(tpb);
  const std::string payment = frm.empty() ? std::string("6") : std::string(frm);
  std::string request;
  if (ops.starts_with("3LINIE")) {
    request = "3LINIE";
  } else {
    std::vector<ReceiptLine> lines = bufferLines();
    if (needsAggregation(lines, zal_kw)) {
      Decimal total;
      lines = aggregate(lines, ops, &total);
      // The aggregated lines replace the buffer before the skip rule is asked, so the buffer is
      // changed even when nothing is printed.
      storeLines(lines);
      if (skipReceipt(total, zal_kw)) return true;
    }
    auto built = receiptRequest(lines, mode, zal_kw, payment, uw1, uw2);
    if (!built) return false;
    request = std::move(*built);
  }
  const QString program = linkProgram();
  if (program.isEmpty()) {
    refuse(cp1250::fromUtf8("Brak programu komunikacyjnego FISK_LNK - fiskalizacja niemożliwa..."));
    return false;
  }
  const QString file = writeExchangeFile(request);
  if (file.isEmpty()) return false;

  QStringList arguments{QString::fromStdString(globals::text("fisk_tpd"))};
  // The arguments are positional: make, two for the connection, then the file. Port number 0
  // selects the network address and port.
  if (const int64_t com = globals::integer("fisk_com"); com == 0) {
    arguments << cp1250::toQString(globals::text("fisk_ip")) << QString::number(globals::integer("fisk_port"));
  } else {
    arguments << "COM" << QString::number(com);
  }
  arguments << file;
  RunOptions options;
  options.timeout = linkTimeLimit();
  const RunResult run = runProgram(program, arguments, options);
  // Read and removed before the run is judged, so that no return below leaves the file behind.
  const std::string reply = readAndRemove(file);
  if (run.outcome == RunResult::Outcome::TimedOut) {
    // The program was stopped midway and the receipt may already be on paper, so NotSent would
    // invite a second print.
    if (outcome) *outcome = Outcome::Unknown;
    ui::current().message(cp1250::fromUtf8("Drukarka fiskalna nie odpowiada - nie wiadomo, czy paragon został "
                                           "wydrukowany. Sprawdź drukarkę..."),
                          "Hm...", ui::Icon::Warning, ui::Buttons::Ok);
    return false;
  }
  if (run.outcome == RunResult::Outcome::NotFound || run.outcome == RunResult::Outcome::FailedToStart) {
    refuse(cp1250::fromQString(run.message));
    return false;
  }
  if (reply.starts_with("GOTOWE")) {
    if (outcome) *outcome = Outcome::Printed;
    return true;
  }
  // A reply that is empty or begins otherwise proves nothing about the printer, so it counts as
  // Unknown.
  if (outcome) *outcome = reply.starts_with("BLAD") ? Outcome::NotSent : Outcome::Unknown;
  ui::current().message(cp1250::fromUtf8("Fiskalizacja nie powiodła się...") + "\r" + reply, "Hm...",
                        ui::Icon::Warning, ui::Buttons::Ok, std::chrono::milliseconds(4000));
  return false;
}

}  // namespace till::fiscal
