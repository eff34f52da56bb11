// The help tab with the shipped page, F1, the privacy page through a
// stand-in browser, and the info dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "gui/tabs/help.h"

namespace linkwacht::testing {
namespace {

class HelpTest : public AppTest {
 protected:
  HelpTab& tab() { return app->help(); }
  // A Tk text widget keeps a final newline of its own; "end-1c" leaves it out.
  std::string text() { return tk->call({tab().help_text(), "get", "1.0", "end-1c"}); }
  // The text of every range that carries `tag`, one after the other.
  std::vector<std::string> tagged(const std::string& tag) {
    std::vector<std::string> out;
    const auto ranges = tk->call_obj({tab().help_text(), "tag", "ranges", tag}).elements();
    // Tk returns a flat list of start and end indexes, so two steps make one range. An unused tag
    // gives an empty list and no pass through the loop.
    for (std::size_t i = 0; i + 1 < ranges.size(); i += 2) {
      out.push_back(tk->call({tab().help_text(), "get", ranges[i], ranges[i + 1]}));
    }
    return out;
  }

};

TEST_F(HelpTest, ShowsTheShippedPageAsHeadingsAndParagraphs) {
  start(dir.path());
  // Tk joins neighbouring characters with the same tag into one range, so one entry means one
  // unbroken heading.
  const std::vector<std::string> h1 = tagged("h1");
  ASSERT_EQ(h1.size(), 1u);
  EXPECT_EQ(h1[0], "Linkwacht Vizazerova \xE2\x80\x93 Hilfe\n\n") << "the tag covers both line breaks";
  const std::vector<std::string> h2 = tagged("h2");
  // The literal is split after \x9C because the "be" that follows would be read as more hex
  // digits.
  for (const char* heading : {"\xC3\x9C" "berwachte Zeit und Loglücken\n\n",
                              "Wie die Ursache eines Ausfalls bestimmt wird\n\n",
                              "Die Kommandozeile\n\n", "Wenn kein Logordner gefunden wird\n\n"}) {
    EXPECT_NE(std::find(h2.begin(), h2.end(), heading), h2.end()) << heading;
  }
  const std::string all = text();
  // rfind with position 0 can match at the start only, so this tests a prefix without searching
  // the whole page.
  EXPECT_EQ(all.rfind("Linkwacht Vizazerova \xE2\x80\x93 Hilfe\n\nLinkwacht Vizazerova wertet", 0), 0u) << all.substr(0, 80);
  EXPECT_NE(all.find("\xE2\x80\x9E" "Datei > Logordner w\xC3\xA4hlen \xE2\x80\xA6\xE2\x80\x9C"), std::string::npos)
      << "references decoded";
  EXPECT_EQ(all.find('<'), std::string::npos) << "no markup, no comment";
  EXPECT_EQ(all.find("&gt;"), std::string::npos);
  EXPECT_EQ(all.find("  "), std::string::npos) << "white space collapsed";
  EXPECT_EQ(tk->call({tab().help_text(), "cget", "-state"}), "disabled");
  EXPECT_EQ(tk->call({tab().help_text(), "tag", "cget", "h1", "-spacing3"}), "10");
  EXPECT_EQ(tk->call({tab().help_text(), "tag", "cget", "h2", "-spacing1"}), "10");
}

TEST_F(HelpTest, FallsBackWithoutThePage) {
  const fs::path root = dir / "resources-root";
  // The root has an assets folder but no help page, which leads to the built-in text.
  fs::create_directories(root / "assets");
  EnvVar resources("LINKWACHT_RESOURCE_ROOT", root.string());
  start(dir.path());
  EXPECT_EQ(text(), "Linkwacht Vizazerova\n\nW\xC3\xA4hlen Sie einen Logordner, wenden Sie Filter an und \xC3\xB6"
                    "ffnen Sie die Registerkarte Ausf\xC3\xA4lle f\xC3\xBC" "r Detaildaten.\n\n");
  EXPECT_EQ(tagged("h1"), std::vector<std::string>{"Linkwacht Vizazerova\n\n"});

  // Without a privacy page "Datenschutz" does nothing.
  install_xdg_open();
  // The search path is tried from left to right, so a program in the test's bin folder wins over
  // an installed one of the same name.
  EnvVar path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
  tk->call({".menubar.help", "invoke", 1});
  // That nothing was started can only be seen by waiting: a detached program would need a moment
  // to write its record.
  pump(*tk, 300);
  EXPECT_FALSE(fs::exists(xdg_open_record()));
}

TEST_F(HelpTest, F1AndTheMenuSelectTheHelpTab) {
  start(dir.path());
  show_root();
  // Another tab must be selected first, or the check after F1 would pass without the key doing
  // anything.
  EXPECT_NE(tk->call({app->notebook(), "select"}), tab().page());
  // Tk sends generated key events to the window with the focus, which is why show_root forces the
  // focus beforehand.
  tk->call({"event", "generate", ".", "<F1>"});
  EXPECT_EQ(tk->call({app->notebook(), "select"}), tab().page());
  const std::string before = text();
  tk->call({".menubar.help", "invoke", 0});
  EXPECT_EQ(tk->call({app->notebook(), "select"}), tab().page());
  // Selecting the tab a second time must not append to or rebuild the page differently.
  EXPECT_EQ(text(), before);
}

TEST_F(HelpTest, PrivacyPageOpensAsAFileAddressInTheBrowser) {
  // A resource folder whose path needs percent-encoding.
  const fs::path root = dir / "Pr\xC3\xBC" "fung mit Leer%zeichen";
  fs::create_directories(root / "assets");
  write_bytes(root / "resources" / "datenschutz.html", "<p>Datenschutz</p>");
  EnvVar resources("LINKWACHT_RESOURCE_ROOT", root.string());
  install_xdg_open();
  EnvVar path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
  start(dir.path());
  // In the expected address the two UTF-8 bytes of the umlaut become %C3%BC, each blank %20 and
  // the percent sign itself %25, while the slashes stay.
  tk->call({".menubar.help", "invoke", 1});
  // The temporary folder's own path holds only characters that stay as they are.
  EXPECT_EQ(xdg_open_arguments(),
            "1|file://" + dir.path().string() + "/Pr%C3%BCfung%20mit%20Leer%25zeichen/resources/datenschutz.html|");
}

TEST_F(HelpTest, InfoWindowsShowNameVersionAndLinks) {
  install_xdg_open();
  EnvVar path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
  start(dir.path());
  show_root();
  tk->call({".menubar.help", "invoke", 3});
  tk->call({".menubar.help", "invoke", 3});
  ASSERT_EQ(detail::HelpProbe::open_info_windows(tab()), 2u) << "two info windows at the same time";
  // This opens a third window and returns its path, so the later checks address exactly this one.
  const std::string first = tab()._show_info();
  tk->call({"update"});
  EXPECT_EQ(tk->call({"wm", "title", first}), "Info zu Linkwacht Vizazerova");
  EXPECT_EQ(tk->call({"wm", "transient", first}), ".");
  EXPECT_EQ(tk->call({"wm", "resizable", first}), "0 0");
  EXPECT_EQ(tk->call({"grab", "current"}), "") << "the main window stays usable";
  const std::string frame = first + ".frame";
  EXPECT_EQ(tk->call({frame + ".name", "cget", "-text"}), "Linkwacht Vizazerova");
  EXPECT_EQ(tk->call({frame + ".version", "cget", "-text"}), "Version 1.2.2 \xC2\xB7 Build 20260726.6");
  EXPECT_EQ(tk->call({frame + ".statement", "cget", "-text"}),
            "Lokale Vizazerova der Textprotokolle von Linkwacht Monitor.\nDie Protokolle werden nicht hochgeladen.");
  EXPECT_EQ(tk->call({frame + ".mail", "cget", "-text"}), "support@linkwacht.example");

  tk->call({"event", "generate", frame + ".mail", "<Button-1>"});
  EXPECT_EQ(xdg_open_arguments(), "1|mailto:support@linkwacht.example|");
  // Without removing the record, the next check could read the mail address again instead of the
  // web address.
  fs::remove(xdg_open_record());
  tk->call({"event", "generate", frame + ".web", "<Button-1>"});
  EXPECT_EQ(xdg_open_arguments(), "1|https://linkwacht.example/norvikan-software/LinkwachtRidezivaza/|");

  tk->call({frame + ".close", "invoke"});
  EXPECT_EQ(tk->call({"winfo", "exists", first}), "0");
  // Three windows were opened and one closed, which leaves two.
  EXPECT_EQ(detail::HelpProbe::open_info_windows(tab()), 2u) << "the others stay open";
}

}  // namespace
}  // namespace linkwacht::testing
