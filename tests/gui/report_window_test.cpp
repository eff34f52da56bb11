// "Bericht erstellen …" in the window: the save dialog, the report written on
// a worker thread for the overview's filter, and the message that follows.
#include <functional>
#include <string>

#include "app_fixture.h"
#include "foundation/text.h"
#include "gui/tabs/overview.h"

namespace linkwacht::testing {
namespace {

const std::string FILE_DIALOG = ".__tk_filedialog";
const std::string BOX = ".__tk__messagebox";

class ReportWindowTest : public AppTest {
 protected:
  // Chooses `target` in the save dialog and returns the text of the box that
  // reports the result (empty when the dialog was cancelled).
  // `then` runs right after the dialog accepted the name, before the report is written.
  // `type` is the entry of the dialog's type menu to pick (0: the full report).
  std::string create_report(const std::optional<fs::path>& target, const std::function<void()>& then = {},
                            int type = 0) {
    std::string message;
    bool named = false;
    tk::Timer answer;
    std::function<void()> poll = [&] {
      if (!named && tk->call({"winfo", "exists", FILE_DIALOG}) == "1" &&
          tk->call({"winfo", "viewable", FILE_DIALOG}) == "1") {
        named = true;
        EXPECT_EQ(tk->call({"wm", "title", FILE_DIALOG}), "Bericht erstellen");
        if (!target) {
          tk->call({FILE_DIALOG + ".contents.f2.cancel", "invoke"});
          return;
        }
        if (type != 0) tk->call({FILE_DIALOG + ".contents.f2.menu.m", "invoke", type});
        const std::string entry = FILE_DIALOG + ".contents.f2.ent";
        tk->call({entry, "delete", 0, "end"});
        tk->call({entry, "insert", 0, path_text(*target)});
        tk->call({FILE_DIALOG + ".contents.f2.ok", "invoke"});
        if (then) then();
      } else if (named && tk->call({"winfo", "exists", BOX}) == "1") {
        message = tk->call({BOX + ".msg", "cget", "-text"});
        tk->call({BOX + ".ok", "invoke"});
        return;
      }
      answer.start(20, poll);
    };
    answer.start(20, poll);
    tk->call({".menubar.file", "invoke", 5});
    // The box comes from the worker's result, after the menu entry returned.
    if (target) {
      EXPECT_TRUE(pump_until(*tk, [&] { return !message.empty(); }, 60000));
    }
    EXPECT_FALSE(app->reporting());
    return message;
  }
};

TEST_F(ReportWindowTest, WritesThePdfForTheOverviewsFilterAndSaysWhere) {
  write_log(logs(), 1, 2);
  write_log(logs(), 2, 1);
  start(logs());
  // The overview's filter narrows the report to the second day.
  app->overview().start_date_var().set("02.03.2024");
  const fs::path target = dir / "Berichte" / "Leitung.pdf";
  fs::create_directories(target.parent_path());
  EXPECT_EQ(create_report(target), "Der Bericht wurde gespeichert:\n" + path_text(target));
  const std::string pdf = read_bytes(target);
  ASSERT_GT(pdf.size(), 1000u);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_EQ(tk->call({".", "cget", "-cursor"}), "");

  // Beside it, the checksum file of the report.
  EXPECT_TRUE(fs::exists(target.parent_path() / "Leitung.pdf.sha256"));

  // Cancelled: nothing happens, nothing is written.
  EXPECT_EQ(create_report(std::nullopt), "");
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 2);

  // The dialog's second type is the short form: the report leaves the
  // outage list out and says so.
  EXPECT_EQ(tk->call({"set", "::linkwacht::save_dialog_type"}), "Bericht (vollständig)");
  const fs::path short_target = target.parent_path() / "Kurz.pdf";
  EXPECT_EQ(create_report(short_target, {}, 1), "Der Bericht wurde gespeichert:\n" + path_text(short_target));
  EXPECT_EQ(tk->call({"set", "::linkwacht::save_dialog_type"}), "Bericht (Kurzform)");
  const std::string short_pdf = read_bytes(short_target);
  EXPECT_EQ(short_pdf.substr(0, 5), "%PDF-");
  EXPECT_LT(short_pdf.size(), pdf.size());
}

TEST_F(ReportWindowTest, AFolderThatIsGoneGivesAGermanMessageAndTheWindowGoesOn) {
  write_log(logs(), 1, 1);
  start(logs());
  const fs::path folder = dir / "Berichte";
  fs::create_directories(folder);
  // The folder goes away between the dialog's answer and the writing.
  const std::string message = create_report(folder / "Bericht.pdf", [&] { fs::remove_all(folder); });
  // One sentence that names the report once, and the reason.
  const std::string named = "Der Bericht " + path_text(folder / "Bericht.pdf") + " konnte nicht geschrieben werden: ";
  EXPECT_EQ(message.rfind(named, 0), 0u) << message;
  EXPECT_GT(message.size(), named.size() + 3) << message;
  EXPECT_EQ(message.find("Der Bericht", 1), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(tk->call({".", "cget", "-cursor"}), "");
  // The status bar's text is not checked: the test's 100 ms change poll
  // rewrites it with the monitor status at any moment.
}

}  // namespace
}  // namespace linkwacht::testing
