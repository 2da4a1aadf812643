#pragma once
// A fresh run per test: an empty data folder made current, a C: drive of its
// own, a set clock, the shared globals declared, a scripted Ui installed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "framework/settings/globals.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/print/raw_queue.h"
#include "platform/ui/scripted_ui.h"
#include "tests/support/files.h"
#include "tests/support/sandbox.h"

namespace wordstest {

namespace fs = std::filesystem;

using namespace till::testsupport;
inline std::string cp(const char* utf8) { return till::testsupport::pl(utf8); }

// The application object that printing and windows need; made once, kept
// to the end of the process.
inline void ensureApp() { till::testsupport::ensureApp("test_framework_text"); }

class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.emplace("till-words");
    ASSERT_TRUE(box_->ok());
    root_ = box_->root();
    data_ = root_ / "dane";
    drive_c_ = root_ / "c";
    ASSERT_TRUE(box_->enter(data_));
    ASSERT_TRUE(box_->mapDrive('C', drive_c_));
    box_->setClock(*till::DateTime::fromParts(day(2023, 3, 14), 10, 0, 0));
    till::globals::reset();
    till::globals::declareLoggedUser();
    till::globals::declareWorkGlobals(day(2023, 3, 14));
    ui_ = std::make_unique<till::ui::ScriptedUi>(till::testsupport::failTest);
    install_ = std::make_unique<till::ui::ScopedInstall>(*ui_);
  }
  void TearDown() override {
    install_.reset();
    ui_.reset();
    box_.reset();
  }

  std::optional<till::testsupport::Sandbox> box_;
  fs::path root_, data_, drive_c_;
  std::unique_ptr<till::ui::ScriptedUi> ui_;
  std::unique_ptr<till::ui::ScopedInstall> install_;
};

// A run whose current raw printer is a file queue, so a test reads back the
// very bytes a job sent.
class QueueRun : public Run {
 protected:
  void SetUp() override {
    Run::SetUp();
    queueFile_ = root_ / "drukarka.bin";
    ASSERT_TRUE(map_.add("Drukarka", "file:" + queueFile_.string()));
    ASSERT_TRUE(out_.select("Drukarka").ok());
  }
  till::print::QueueMap map_;
  till::print::RawOutput out_{nullptr, &map_};
  fs::path queueFile_;
};

}  // namespace wordstest
