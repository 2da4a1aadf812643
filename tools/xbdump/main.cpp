// xbdump FILE...: prints what a table, container or memory-variable file
// holds as JSON lines (UTF-8), for people and for the interoperability tests.
// It only reads. Which dump a file gets goes by its extension: .MEM is a
// memory-variable file; .CDX a compound index (its tags' keys in index
// order); anything else is opened as a table. With --verify first, each
// table's structural index is checked in full instead (verify.h). Exit status 0
// when every file was dumped whole, 1 when one could not be read (the
// reason on stderr), 2 for a bad command line.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "tools/xbdump/dump_index.h"
#include "tools/xbdump/dump_mem.h"
#include "tools/xbdump/dump_table.h"
#include "tools/xbdump/verify.h"

namespace {

std::string lowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// One entry per kind of file.
struct Kind {
  const char* extension;  // lower case, with the dot; nullptr: the default
  int (*dump)(const std::string& path, std::ostream& out, std::string* error);
};

int dumpMemFile(const std::string& path, std::ostream& out, std::string* error) {
  return xbdump::dumpMem(path, out, error);
}

const Kind kKinds[] = {
    {".mem", dumpMemFile},
    {".cdx", xbdump::dumpIndex},
    {nullptr, xbdump::dumpTable},
};

}  // namespace

int main(int argc, char** argv) {
  bool verify = argc > 1 && std::string(argv[1]) == "--verify";
  int first = verify ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, "usage: xbdump [--verify] FILE...\n");
    return 2;
  }
  std::ios::sync_with_stdio(false);
  int rc = 0;
  const Kind verifyKind{nullptr, xbdump::verifyTable};
  for (int i = first; i < argc; ++i) {
    std::string path = argv[i];
    std::string ext = lowerExtension(path);
    const Kind* kind = verify ? &verifyKind : nullptr;
    for (const Kind& k : kKinds)
      if (!kind && (!k.extension || ext == k.extension)) {
        kind = &k;
        break;
      }
    std::string error;
    if (kind->dump(path, std::cout, &error) != 0) {
      std::cout.flush();
      std::fprintf(stderr, "xbdump: %s: %s\n", path.c_str(), error.c_str());
      rc = 1;
    }
  }
  std::cout.flush();
  return rc;
}
