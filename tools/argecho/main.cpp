// argecho: a stand-in outside program for tests.
//
//   argecho [--out FILE] [--json] [--pid FILE] [--sleep MS] [--exit N]
//           [--crash] -- ARG...
//
// Writes every ARG after "--" exactly as received: one per line as
// "<byte length>:<bytes>" (so blanks, quotes, backslashes and even line
// breaks stay visible), or with --json as one JSON array of strings. The
// output goes to FILE, or to stdout. Then it writes its process id to the
// --pid file, sleeps MS milliseconds, and ends with code N (default 0), or
// with --crash by SIGABRT. Unknown options give exit code 64.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <chrono>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);  // UTF-8 bytes pass through
        }
    }
  }
  return out + "\"";
}

bool writeAll(const char* path, const std::string& text) {
  FILE* f = path ? std::fopen(path, "wb") : stdout;
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = (path ? std::fclose(f) : std::fflush(f)) == 0 && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = nullptr;
  const char* pidFile = nullptr;
  bool json = false, crash = false;
  long sleepMs = 0;
  int code = 0;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") { ++i; break; }
    if (a == "--json") json = true;
    else if (a == "--crash") crash = true;
    else if (a == "--out" && i + 1 < argc) out = argv[++i];
    else if (a == "--pid" && i + 1 < argc) pidFile = argv[++i];
    else if (a == "--sleep" && i + 1 < argc) sleepMs = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--exit" && i + 1 < argc) code = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
    else { std::fprintf(stderr, "argecho: unknown option %s\n", argv[i]); return 64; }
  }

  std::string text;
  if (json) {
    text = "[";
    for (int k = i; k < argc; ++k) text += (k > i ? "," : "") + jsonString(argv[k]);
    text += "]\n";
  } else {
    for (int k = i; k < argc; ++k)
      text += std::to_string(std::strlen(argv[k])) + ":" + argv[k] + "\n";
  }
  if (!writeAll(out, text)) return 65;
  if (pidFile && !writeAll(pidFile, std::to_string(getpid()) + "\n")) return 65;
  if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
  if (crash) {
    rlimit none{0, 0};  // no core file for a crash on purpose
    setrlimit(RLIMIT_CORE, &none);
    std::abort();
  }
  return code;
}
