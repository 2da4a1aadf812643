#pragma once
// A fresh run per test with the fiscal settings at their defaults, a logged
// cashier, a set clock, a scripted Ui, and the old-protocol queue leading to
// a file, whose frames a test reads back.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/settings/families.h"
#include "framework/settings/globals.h"
#include "platform/base/clock.h"
#include "platform/print/raw_queue.h"
#include "platform/ui/scripted_ui.h"
#include "tests/support/files.h"
#include "tests/support/sandbox.h"

namespace fiscaltest {

namespace fs = std::filesystem;
using namespace till;

inline std::string cp(const char* utf8) { return testsupport::pl(utf8); }
inline Decimal dec(const char* text) { return *Decimal::parse(text); }

// One old-protocol frame split off the queue's bytes.
struct Frame {
  bool dc2 = false;
  std::string body;
  std::string check;
};

// Splits `bytes` into frames; a test failure for bytes that are no frame.
inline std::vector<Frame> splitFrames(const std::string& bytes) {
  std::vector<Frame> frames;
  std::size_t at = 0;
  while (at < bytes.size()) {
    Frame f;
    if (bytes[at] == '\x12') {
      f.dc2 = true;
      ++at;
    }
    if (bytes.compare(at, 2, "\x1BP") != 0) {
      ADD_FAILURE() << "no frame start at " << at;
      break;
    }
    const std::size_t end = bytes.find("\x1B\\\r\n", at);
    if (end == std::string::npos || end < at + 4) {
      ADD_FAILURE() << "no frame end after " << at;
      break;
    }
    f.body = bytes.substr(at + 2, end - at - 4);
    f.check = bytes.substr(end - 2, 2);
    frames.push_back(f);
    at = end + 4;
  }
  return frames;
}

class FiscalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.emplace("till-fiscal");
    ASSERT_TRUE(box_->ok());
    root_ = box_->root();
    ASSERT_TRUE(box_->enter(root_ / "dane"));
    ASSERT_TRUE(box_->mapDrive('C', root_ / "c"));
    box_->setClock(*DateTime::fromParts(*Date::fromYmd(2024, 3, 14), 12, 0, 0));
    globals::reset();
    globals::declareLoggedUser();
    globals::declareWorkGlobals(*Date::fromYmd(2024, 3, 14));
    for (const auto& def : settings::family("FISK")->vars) globals::setValue(def.name, def.value);
    globals::setInt("glob_vat_a", 23);
    globals::setText("has_imie", "Jan");
    globals::setText("has_nazwisko", "Kowalski");
    globals::setText("pd_tppl", "N");
    globals::setText("fisk_opc", "T");
    globals::setText("fisk_d_name", "\\\\kasa\\fiskalna");
    globals::setInt("lp_fisk", 0);
    queueFile_ = root_ / "fiskalna.bin";
    ASSERT_TRUE(map_.add("\\\\kasa\\fiskalna", "file:" + queueFile_.string()));
    ui_ = std::make_unique<ui::ScriptedUi>(testsupport::failTest);
    install_ = std::make_unique<ui::ScopedInstall>(*ui_);
  }
  void TearDown() override {
    install_.reset();
    ui_.reset();
    box_.reset();
  }

  // Fills the buffer with `lines` of (text, quantity, price, rate).
  struct Line {
    std::string text;
    const char* quantity;
    const char* price;
    int rate;
  };
  void fill(const std::vector<Line>& lines) {
    auto& buffer = globals::others().tb_fisk;
    for (std::size_t i = 0; i < lines.size(); ++i)
      buffer[i] = {Value::text(lines[i].text), Value::number(dec(lines[i].quantity)),
                   Value::number(dec(lines[i].price)), Value::number(Decimal::fromInt(lines[i].rate))};
    globals::setInt("lp_fisk", static_cast<int64_t>(lines.size()));
  }
  std::string sent() const { return fs::exists(queueFile_) ? testsupport::readAll(queueFile_) : std::string(); }
  std::vector<Frame> frames() const { return splitFrames(sent()); }

  std::optional<testsupport::Sandbox> box_;
  fs::path root_, queueFile_;
  print::QueueMap map_;
  print::RawOutput out_{nullptr, &map_};
  std::unique_ptr<ui::ScriptedUi> ui_;
  std::unique_ptr<ui::ScopedInstall> install_;
};

}  // namespace fiscaltest
