#include "bench/tables_bench/workload.h"

namespace bench {

namespace {
// splitmix64: cheap, well-spread and the same on every machine.
uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}
// Texts are Windows-1250 bytes, as the tables hold them; both sides store
// the same bytes.
const char* kNames[] = {"Auto-Serwis Kowalski", "Przedsi\xea""biorstwo Handlowe \xaf""uraw",
                        "Jan Nowak", "Zak\xb3""ad Mechaniki Pojazdowej \xa3""\xea""cki", "Anna Wi\x9c""niewska"};
const char* kCurrencies[] = {"PLN", "EUR", "USD"};
}  // namespace

Row makeRow(int64_t i) {
  uint64_t h = mix(static_cast<uint64_t>(i));
  Row r;
  r.nr = i + 1;
  r.month = 1 + static_cast<int>(h % 12);
  r.day = 1 + static_cast<int>((h >> 4) % 28);
  r.kasa = 1 + static_cast<int>((h >> 9) % 8);
  r.kierunek = ((h >> 13) & 1) ? 'P' : 'W';
  r.kod = "K" + std::to_string(100000 + (h >> 14) % 900000);
  r.nazwa = kNames[(h >> 24) % 5];
  r.opis = "Zap\xb3""ata za faktur\xea"" FV/" + std::to_string(i % 10000) + "/2026";
  r.kwotaGrosze = static_cast<int64_t>((h >> 28) % 10000000) - 1000000;
  r.waluta = kCurrencies[(h >> 52) % 3];
  r.kwotaPlnGrosze = r.waluta == "PLN" ? r.kwotaGrosze : r.kwotaGrosze * 43 / 10;
  r.hour = static_cast<int>((h >> 40) % 24);
  r.minute = static_cast<int>((h >> 45) % 60);
  r.second = static_cast<int>((h >> 56) % 60);
  r.status = ((h >> 60) & 1) ? "ZAT" : "NOW";
  return r;
}

int64_t updateTarget(int64_t k, int64_t rows) {
  return 1 + static_cast<int64_t>(mix(static_cast<uint64_t>(k) ^ 0xABCDEFull) % static_cast<uint64_t>(rows));
}

int64_t seekTarget(int64_t k, int64_t rows) {
  return static_cast<int64_t>(mix(static_cast<uint64_t>(k) ^ 0x5EEC5EEDull) % static_cast<uint64_t>(rows));
}

}  // namespace bench
