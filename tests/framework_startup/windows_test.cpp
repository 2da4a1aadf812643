// The start's small windows under the offscreen platform: the data-folder
// dialog, the about window and the splash.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "framework/startup/about.h"
#include "framework/startup/splash.h"
#include "framework/startup/data_folder.h"
#include "platform/ui/scripted_ui.h"
#include "start_support.h"

namespace starttest {
namespace {

using till::framework::InfoPrg;
using till::framework::SysDirDialog;
using till::ui::ScriptedUi;

// Runs `step` on the modal dialog once it is open.
void whenDialogOpens(std::function<void(SysDirDialog*)> step) {
  // The zero-delay timer fires only once an event loop runs. A test therefore calls this before
  // the blocking get_sys_dir, and the step then runs inside the dialog's own loop. Locals that the
  // step captures by reference must live until that call returns.
  QTimer::singleShot(0, [step]() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<SysDirDialog*>(w); d && d->isVisible()) return step(d);
    // Reached only when no visible dialog of this type is among the top-level widgets; the step is
    // then skipped.
    ADD_FAILURE() << "the dialog did not open";
  });
}

void pressEnter(QWidget* w) {
  // sendEvent delivers at once and does not take ownership, so the event can live on the stack and
  // the dialog has handled the key when this function returns.
  QKeyEvent k(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w, &k);
}

using SysDir = StartTest;

TEST_F(SysDir, TheDialogProposesTheStartFolderFollowedByDane) {
  const struct {
    std::string start, sysDir, proposal;
  } cases[] = {
      {"/srv/kasa", "", "/srv/kasa/dane"},
      {"/srv/kasa/", "", "/srv/kasa/dane"},   // one trailing separator stripped
      {"C:\\KASA\\", "", "C:\\KASA\\dane"},   // a Windows form keeps its separator
      {"/srv/kasa", "/mnt/dane2", "/mnt/dane2"},  // a folder already chosen is shown
  };
  for (const auto& c : cases) {
    // Set anew for each case, because a non-empty sys_dir wins over the start folder: "/srv/kasa"
    // with "/mnt/dane2" proposes "/mnt/dane2", while an empty one gives "/srv/kasa/dane".
    till::globals::setText("sys_dir", c.sysDir);
    EXPECT_EQ(till::framework::sysDirStart(QString::fromStdString(c.start)).proposal.toStdString(), c.proposal)
        << c.start;
  }
}

TEST_F(SysDir, EnterIsGotoweAndWritesThePointerFileIntoTheStartFolder) {
  // Filled inside the dialog's loop and checked after it, since the dialog is not to be touched
  // once Enter has closed it.
  QString shownTitle, shownField;
  whenDialogOpens([&](SysDirDialog* d) {
    shownTitle = d->windowTitle();
    shownField = d->fieldText();
    pressEnter(d->findChild<QLineEdit*>(SysDirDialog::kFieldName));
  });
  // Blocks until the queued step has pressed Enter, so the checks below see the finished state.
  till::framework::get_sys_dir(QString::fromStdString(start_.string()));
  EXPECT_EQ(shownTitle, QStringLiteral("Parametry początkowe"));
  EXPECT_EQ(shownField.toStdString(), (start_ / "dane").string());
  EXPECT_EQ(till::globals::text("sys_dir"), (start_ / "dane").string());
  // The global is set as sys_dir in lower case but is looked up in the file's map in upper case.
  EXPECT_EQ(readMem(start_ / "TILL_APP.MEM")["SYS_DIR"].value.asText(), (start_ / "dane").string());
  EXPECT_EQ(readMem(start_ / "TILL_APP.MEM").size(), 1u);  // the one value only
}

TEST_F(SysDir, RezygnacjaChangesNothing) {
  // Starts from an empty value: had the cancelled dialog stored its proposal, the global would now
  // hold a path.
  till::globals::setText("sys_dir", "");
  whenDialogOpens([](SysDirDialog* d) { d->findChild<QPushButton*>(SysDirDialog::kCancelName)->click(); });
  till::framework::get_sys_dir(QString::fromStdString(start_.string()));
  EXPECT_EQ(till::globals::text("sys_dir"), "");
  EXPECT_FALSE(fs::exists(start_ / "TILL_APP.MEM"));
}

TEST_F(SysDir, TheFolderPickerFillsTheFieldAndItsCancelEmptiesIt) {
  ScriptedUi ui(till::testsupport::failTest);
  till::ui::ScopedInstall installed(ui);
  // The answers are used in order: the first click gets a folder, the second gets nullopt, which
  // stands for a cancelled picker.
  ui.answerFolder(fs::path("/srv/inne/dane")).answerFolder(std::nullopt);
  SysDirDialog d(QStringLiteral("/srv/kasa/dane"));
  auto* browse = d.findChild<QPushButton*>(SysDirDialog::kBrowseName);
  browse->click();
  EXPECT_EQ(d.fieldText(), QStringLiteral("/srv/inne/dane"));
  browse->click();
  // A cancelled pick does not keep the folder chosen just before; the field becomes empty.
  EXPECT_EQ(d.fieldText(), QString());
  ASSERT_EQ(ui.calls().size(), 2u);
  EXPECT_EQ(ui.calls()[0].text, "/srv/kasa/dane");  // the picker opens at the field's text
}

TEST_F(SysDir, GotoweWithoutAStartFolderWritesIntoTheCurrentFolder) {
  // A different old value shows that the file receives the accepted folder and not the one the
  // global held before.
  till::globals::setText("sys_dir", "/old/dane");
  EXPECT_TRUE(till::framework::acceptSysDir(QString(), QStringLiteral("/new/dane")).ok());
  EXPECT_EQ(readMem(start_ / "TILL_APP.MEM")["SYS_DIR"].value.asText(), "/new/dane");  // start_ is current
}

// Makes the data folder the current one, apart from the start folder, so that a test can tell
// which of the two a pointer file was written to.
class About : public StartTest {
 protected:
  void SetUp() override {
    // The base goes first because start_, used on the next line, comes from it.
    StartTest::SetUp();
    // The capital letter matters: the window shows the folder in lower case, which an all-lower
    // name could not prove.
    data_ = start_ / "Dane";
    fs::create_directories(data_);
    fs::current_path(data_);
    till::globals::setText("sys_dir", data_.string());
    till::globals::setText("ap_name", "Pelnor-ZORU");
    till::globals::setText("ap_ver", "v.1.44p");
    till::globals::setText("ap_ver_data", "2023.03.14");
    // The outer blanks are there to be trimmed; the owner label is expected to begin and end its
    // first line without them.
    till::globals::setText("line_adr1", pl("  Salon Przykładowy  "));
    till::globals::setText("line_adr2", "ul. Testowa 1");
    till::globals::setText("line_adr3", "00-001 Miasto");
  }
  // The name must belong to a label in the window, as the result of the search is used directly.
  static QString labelText(QWidget* w, const char* name) { return w->findChild<QLabel*>(name)->text(); }
  fs::path data_;
  // Counts the calls of the end callback handed to sys_info.
  int ended_ = 0;
};

TEST_F(About, WorksBeforeAnyLogInAndShowsTheFolderAndTheOwner) {
  till::globals::declareLoggedUser();  // nobody logged in
  InfoPrg* w = till::framework::sys_info([this]() { ++ended_; });
  ASSERT_TRUE(w->isVisible());
  EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(labelText(w, InfoPrg::kFolderName), QString::fromStdString(data_.string()).toLower());
  // The three address lines are joined by line breaks, the first one trimmed.
  EXPECT_EQ(labelText(w, InfoPrg::kOwnerName), QStringLiteral("Salon Przykładowy\nul. Testowa 1\n00-001 Miasto"));
  bool described = false;
  for (QLabel* l : w->findChildren<QLabel*>())
    described = described || l->text() == QStringLiteral("MODUŁ OBSŁUGI STANOWISKA KASOWEGO");
  EXPECT_TRUE(described);
  EXPECT_FALSE(w->linkButton()->isEnabled());  // no web page in the installation
  // No author lines either: the block says where they are set.
  EXPECT_TRUE(w->findChild<QLabel*>("lab_autor")->text().contains(QStringLiteral("[about]")));
  w->findChild<QPushButton*>(InfoPrg::kBackName)->click();
  // Lets work queued by the click run before the count is read, so that a late end call would show
  // up too.
  QApplication::processEvents();
  EXPECT_EQ(ended_, 0);
}

TEST_F(About, TheAuthorBlockAndTheLinkComeFromTheInstallation) {
  // Must be written before aboutData is called, which takes its values from the [about] section.
  writeAll(install_,
           "[owner]\nline_adr1 = X\n[about]\nauthor_name = Autor Przykładowy\nauthor_mail = autor@example.org\n"
           "author_phone = 000 000 000\nweb_page = https://www.example.org/kasa\n");
  till::framework::AboutData about = till::framework::aboutData();
  EXPECT_EQ(about.authorName, QStringLiteral("Autor Przykładowy"));
  EXPECT_EQ(about.webPage, QStringLiteral("https://www.example.org/kasa"));
  InfoPrg w(pl("MODUŁ"), about, {});
  EXPECT_TRUE(w.linkButton()->isEnabled());
  EXPECT_EQ(w.linkButton()->cursor().shape(), Qt::PointingHandCursor);
  // Name, mail and phone stand one per line, in this order.
  EXPECT_EQ(w.findChild<QLabel*>("lab_autor")->text(),
            QStringLiteral("Autor Przykładowy\nautor@example.org\n000 000 000"));
}

TEST_F(About, ZmienRewritesThePointerFileEvenAfterRezygnacjaAndEndsTheProgram) {
  // Names the start folder while the process itself stands in data_, so the two targets of the
  // pointer file differ.
  till::globals::setText("cur_dir", start_.string());
  std::vector<QString> proposals;
  // The previous prompt is kept and put back at the end. This one captures a local by reference,
  // so it must not stay installed after the test.
  auto old = till::framework::setSysDirPrompt([&](const QString& p) -> std::optional<QString> {
    proposals.push_back(p);
    return std::nullopt;  // "Rezygnacja"
  });
  InfoPrg* w = till::framework::sys_info([this]() { ++ended_; });
  w->findChild<QPushButton*>(InfoPrg::kChangeName)->click();
  EXPECT_EQ(proposals, std::vector<QString>{QString::fromStdString(data_.string())});
  // Even a cancelled prompt writes the file, with the folder in force, and the end callback still
  // runs. No copy goes to the data folder in this case.
  EXPECT_EQ(readMem(start_ / "TILL_APP.MEM")["SYS_DIR"].value.asText(), data_.string());
  EXPECT_FALSE(fs::exists(data_ / "TILL_APP.MEM"));
  EXPECT_EQ(ended_, 1);

  // "Gotowe" with another folder: the start folder's file and a copy in the
  // data folder (the current one) name it.
  till::framework::setSysDirPrompt([](const QString&) -> std::optional<QString> { return QStringLiteral("/inne"); });
  w = till::framework::sys_info([this]() { ++ended_; });
  w->findChild<QPushButton*>(InfoPrg::kChangeName)->click();
  EXPECT_EQ(readMem(start_ / "TILL_APP.MEM")["SYS_DIR"].value.asText(), "/inne");
  EXPECT_EQ(readMem(data_ / "TILL_APP.MEM")["SYS_DIR"].value.asText(), "/inne");
  EXPECT_EQ(ended_, 2);
  // The prompt is shared by the whole program; without this step, later tests would get the canned
  // "/inne".
  till::framework::setSysDirPrompt(std::move(old));
  QApplication::processEvents();
}

using Splash = StartTest;

TEST_F(Splash, WithoutItsPictureTheLabelsAloneShowTheVersionConstants) {
  till::globals::setText("ver_sys", "ZORU");
  // The carriage return inside the text is expected to come out as a line feed in the labels.
  till::globals::setText("ver_opis", pl("Moduł obsługi stanowiska kasowego\ri ewidencji wyciągów bankowych"));
  till::globals::setText("ver_nr", "v.1.44p");
  till::globals::setText("ver_dat", "2023.03.14");
  // Allocated with new and not deleted here, because the window deletes itself after finish.
  auto* s = new till::framework::Starter((root_ / "brak.jpg").string().c_str());
  s->start();
  EXPECT_FALSE(s->hasPicture());
  EXPECT_TRUE(s->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(s->windowFlags() & Qt::WindowStaysOnTopHint);
  const char* texts[] = {"ZORU", "Moduł obsługi stanowiska kasowego\ni ewidencji wyciągów bankowych", "v.1.44p",
                         "2023.03.14"};
  // Each of the four texts is held by two labels, one of them its shadow, and both must carry the
  // same words.
  for (int i = 0; i < 4; ++i)
    for (bool shadow : {false, true}) EXPECT_EQ(s->label(i, shadow)->text(), QString::fromUtf8(texts[i]));

  EXPECT_FALSE(s->close());  // nobody but its own timer closes it
  // No text lies over another, before the move and after it.
  const auto textsApart = [s](const char* when) {
    for (int i = 0; i < 4; ++i) {
      QLabel* a = s->label(i, false);
      // Measures the space the text needs, cut to the label's size, since the label boxes
      // themselves may be larger than their words.
      const QRect ra(a->pos(), a->sizeHint().boundedTo(a->size()));
      EXPECT_TRUE(s->rect().contains(ra)) << when << " label " << i;
      // Starting at i + 1 compares each pair once: 0-1, 0-2, 0-3, 1-2, 1-3 and 2-3.
      for (int j = i + 1; j < 4; ++j) {
        QLabel* b = s->label(j, false);
        const QRect rb(b->pos(), b->sizeHint().boundedTo(b->size()));
        EXPECT_FALSE(ra.intersects(rb)) << when << " labels " << i << " and " << j;
      }
    }
  };
  textsApart("at first");
  // Taken before the move as the reference: label 0 lands 25 pixels above this old top edge and
  // label 1 lands 100 below it.
  const QRect desc = s->label(1, false)->geometry();
  s->moveLabels();
  textsApart("after the move");
  EXPECT_EQ(s->label(0, false)->x(), desc.x());
  EXPECT_EQ(s->label(0, false)->y(), desc.y() - 25);
  EXPECT_EQ(s->label(1, false)->y(), desc.y() + 100);
  // Turns null by itself when the window is destroyed, so it can be asked afterwards, when s must
  // no longer be used.
  QPointer<till::framework::Starter> alive(s);
  s->finish();
  // No event loop runs here, so the deletion that finish has queued is carried out by hand.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
}

}  // namespace
}  // namespace starttest
