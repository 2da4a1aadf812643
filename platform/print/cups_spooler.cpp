// The raw spooler of this platform: CUPS, with the job's document in the
// raw format so that no filter or driver touches the bytes.

#include <cups/cups.h>

#include <QString>

#include "platform/base/cp1250.h"
#include "platform/print/raw_queue.h"

namespace till::print {
namespace {

std::string text(const QString& s) { return cp1250::fromQString(s); }

// CUPS keeps only the latest error, so this must be read before another CUPS call is made.
QString lastError() { return QString::fromUtf8(cupsLastErrorString()); }

class CupsSpooler final : public RawSpooler {
 public:
  // Runs the CUPS steps in their required order: create the job, start its one document, send the
  // bytes, finish the document. A failure after the job exists goes through abandon(), so that no
  // half-sent job stays in the queue.
  RawStatus submit(const std::string& queue, std::string_view bytes, const std::string& jobName) override {
    const QString q = QString::fromStdString(queue);
    if (!exists(queue))
      return RawStatus::failure(text(QString::fromUtf8("Kolejka wydruku \"%1\" nie istnieje lub system "
                                                       "wydruku jest niedostępny")
                                         .arg(q)));
    const std::string title = cp1250::toUtf8(jobName);
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), title.c_str(), 0, nullptr);
    // Job numbers are positive; 0 means that no job was created, so there is nothing to cancel
    // yet.
    if (job <= 0)
      return RawStatus::failure(
          text(QString::fromUtf8("Nie można utworzyć zadania w kolejce \"%1\": %2").arg(q, lastError())));
    auto abandon = [&](const char* what) {
      // The reason is fetched before the cancel, which would replace it with its own outcome.
      const QString why = lastError();
      cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
      return RawStatus::failure(text(QString::fromUtf8(what).arg(q, why)));
    };
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, title.c_str(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE)
      return abandon("Nie można rozpocząć zadania w kolejce \"%1\": %2");
    // An empty job skips the transfer but still starts and finishes its document.
    if (!bytes.empty() &&
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE)
      return abandon("Błąd przesyłania danych do kolejki \"%1\": %2");
    // Every "successful-ok" status is a success, "ignored-or-substituted"
    // (an attribute the queue replaced) among them.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE)
      return abandon("Kolejka \"%1\" nie przyjęła zadania: %2");
    return RawStatus::success();
  }

  bool exists(const std::string& queue) override {
    if (queue.empty()) return false;
    // The destination is a copy that the caller owns, so each path that gets one frees it.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
    if (!dest) return false;
    cupsFreeDests(1, dest);
    return true;
  }

  std::optional<std::string> defaultQueue() override {
    // A null name asks CUPS for the user's or the system's default destination.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest) return std::nullopt;
    // The name is copied out before the destination that owns it is freed.
    std::string name = dest->name ? dest->name : "";
    cupsFreeDests(1, dest);
    if (name.empty()) return std::nullopt;
    return name;
  }
};

}  // namespace

RawSpooler& systemSpooler() {
  static CupsSpooler spooler;
  return spooler;
}

}  // namespace till::print
