// The in-memory file system: opening into a pointer that already holds one
// of its files replaces that file (dropping its locks) instead of stalling,
// and a failed open leaves the pointer as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/tables/fs.h"

namespace till::tables::test {
namespace {

struct ReopenCase {
  const char* what;
  const char* second;  // the path opened into the pointer that holds "a"
  OpenMode mode;
};

TEST(MemoryFileSystem, OpeningIntoAPointerThatHoldsOneOfItsFilesReplacesIt) {
  const ReopenCase cases[] = {
      {"the same file", "a", OpenMode::ReadWrite},
      {"the same file read-only", "a", OpenMode::ReadOnly},
      {"the same file emptied", "a", OpenMode::CreateTruncate},
      {"another file", "b", OpenMode::ReadWrite},
      {"a new file", "c", OpenMode::CreateNew},
  };
  for (const ReopenCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Heap-held so that a stalled worker can be left behind with live objects.
    auto* fs = newMemoryFileSystem().release();
    auto* f = new std::unique_ptr<File>();
    for (const char* name : {"a", "b"}) {
      std::unique_ptr<File> made;
      ASSERT_EQ(fs->open(name, OpenMode::CreateNew, &made), IoStatus::Ok);
    }
    ASSERT_EQ(fs->open("a", OpenMode::ReadWrite, f), IoStatus::Ok);
    ASSERT_EQ((*f)->tryLock(0, 10, LockKind::Exclusive), IoStatus::Ok);

    std::promise<IoStatus> done;
    std::future<IoStatus> result = done.get_future();
    std::thread worker([done = std::move(done), fs, f, c]() mutable {
      done.set_value(fs->open(c.second, c.mode, f));
    });
    // A guard, not a timing: the open finishes at once or never.
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      worker.detach();
      FAIL() << "open() into a pointer holding a file of the same file system never returned";
    }
    worker.join();
    EXPECT_EQ(result.get(), IoStatus::Ok);
    ASSERT_NE(f->get(), nullptr);

    // The file that was replaced let go of its lock.
    std::unique_ptr<File> other;
    ASSERT_EQ(fs->open("a", OpenMode::ReadWrite, &other), IoStatus::Ok);
    EXPECT_EQ(other->tryLock(0, 10, LockKind::Exclusive), IoStatus::Ok);
    other.reset();
    delete f;
    delete fs;
  }
}

TEST(MemoryFileSystem, AFailedOpenLeavesThePointerWithItsFile) {
  auto fs = newMemoryFileSystem();
  std::unique_ptr<File> f;
  ASSERT_EQ(fs->open("a", OpenMode::CreateNew, &f), IoStatus::Ok);
  ASSERT_EQ(f->writeAt(0, "xyz", 3), IoStatus::Ok);
  File* before = f.get();
  EXPECT_EQ(fs->open("missing", OpenMode::ReadWrite, &f), IoStatus::NotFound);
  EXPECT_EQ(fs->open("a", OpenMode::CreateNew, &f), IoStatus::Exists);
  ASSERT_EQ(f.get(), before);
  char buf[3];
  size_t got = 0;
  ASSERT_EQ(f->readAt(0, buf, 3, &got), IoStatus::Ok);
  EXPECT_EQ(std::string(buf, got), "xyz");
}

}  // namespace
}  // namespace till::tables::test
