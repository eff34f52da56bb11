// Tk's own dialogs in German: mends of its catalogue and titles for its
// untitled message boxes, seen through a real message box.
#include "gui_support.h"

namespace linkwacht::testing {
namespace {

class TkGermanTest : public TkTest {};

TEST_F(TkGermanTest, OverwriteQuestionIsGermanAndItsBoxCarriesTheDialogTitle) {
  show_root(300, 200);
  // The key exactly as Tk's file dialog asks it.
  const std::string question =
      tk->call({"::msgcat::mc", "File \"%1$s\" already exists.\nDo you want to overwrite it?", "/tmp/a.csv"});
  EXPECT_EQ(question, "Die Datei „/tmp/a.csv“ ist bereits vorhanden.\nSoll sie überschrieben werden?");
  EXPECT_EQ(tk->call({"::msgcat::mc", "File \"%1$s\"  does not exist.", "x"}), "Die Datei „x“ ist nicht vorhanden.");

  tk->call({"toplevel", ".dialog"});
  tk->call({"wm", "title", ".dialog", "Ausfälle exportieren"});
  // The box waits modally; read its title and answer it from a timer, as a user would.
  tk->call({"eval",
            "set ::seen {}; after 300 {set ::seen [wm title .dialog.__tk__messagebox]; "
            ".dialog.__tk__messagebox.no invoke}"});
  const std::string answer =
      tk->call({"tk_messageBox", "-icon", "warning", "-type", "yesno", "-parent", ".dialog", "-message", question});
  EXPECT_EQ(answer, "no");
  EXPECT_EQ(tk->call({"set", "::seen"}), "Ausfälle exportieren");

  // A given title is kept.
  tk->call({"eval",
            "after 300 {set ::seen [wm title .dialog.__tk__messagebox]; .dialog.__tk__messagebox.ok invoke}"});
  tk->call({"tk_messageBox", "-title", "Eigener Titel", "-parent", ".dialog", "-message", "x"});
  EXPECT_EQ(tk->call({"set", "::seen"}), "Eigener Titel");
}

}  // namespace
}  // namespace linkwacht::testing
