// The settings tab on a real window: the monitor's settings from a
// discovered user.config, a chosen folder without one, and the two buttons
// with a stand-in file manager.
#include <gtest/gtest.h>

#include <string>

#include "app_fixture.h"
#include "gui/tabs/settings.h"

namespace linkwacht::testing {
namespace {

class SettingsTest : public AppTest {
 protected:
  SettingsTab& tab() { return app->settings(); }
  std::string value(const char* key) { return tab().settings_vars()[key].get(); }

  // The name of the folder that holds user.config is what the tab shows as the monitor's version,
  // so it turns up again in the expected texts.
  fs::path config() const { return dir / "local" / "Linkwacht" / "Monitor_2.4.1" / "user.config"; }
  void write_config(const std::string& settings) {
    write_bytes(config(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<configuration><userSettings><Settings>" +
                              settings + "</Settings></userSettings></configuration>");
  }
  static std::string setting(const std::string& name, const std::string& value) {
    return "<setting name=\"" + name + "\"><value>" + value + "</value></setting>";
  }

  // Presses a button and answers the message box it opens; returns its text.
  std::string press_for_message(const std::string& button) {
    std::string message;
    // The message box waits for an answer, so the button's invoke does not return until the second
    // function has pressed OK. That function reports false for as long as there is no box.
    with_dialog([&] { tk->call({button, "invoke"}); },
                [&] {
                  if (tk->call({"winfo", "exists", ".__tk__messagebox"}) != "1") return false;
                  // The text must be read before OK is pressed, because the answer destroys the
                  // box.
                  message = tk->call({".__tk__messagebox.msg", "cget", "-text"});
                  tk->call({".__tk__messagebox.ok", "invoke"});
                  return true;
                });
    return message;
  }
};

TEST_F(SettingsTest, ShowsTheDiscoveredMonitorSettings) {
  write_log(logs(), 1);
  // The values are picked for their display: 120 seconds become "2 min 00 s", a wait of 0 is shown
  // as "0 ms" and not as missing, "True" and " nein " are recognised despite case and blanks, and
  // "2" gives the dash.
  write_config(setting("LogFileFolder", logs().string()) + setting("TestInterval", "5") +
               setting("LogMinLength", "120") + setting("PingResponseWaitTime", "0") +
               setting("StartWithWindows", "True") + setting("StartMinimized", " nein ") +
               setting("PopUpOnFailure", "2") + setting("AlertSelected", "Sirene") +
               setting("ReconnectSoundFilePath", "/sounds/da.wav"));
  start(std::nullopt);
  EXPECT_EQ(value("monitor_version"), "Monitor_2.4.1");
  EXPECT_EQ(value("monitor_status"), "Nicht aktiv");
  EXPECT_EQ(value("log_folder"), logs().string());
  EXPECT_EQ(value("config_file"), config().string());
  EXPECT_EQ(value("test_interval"), "5 s");
  EXPECT_EQ(value("minimum_failure"), "2 min 00 s");
  EXPECT_EQ(value("ping_wait"), "0 ms");
  EXPECT_EQ(value("start_with_windows"), "Ja");
  EXPECT_EQ(value("start_minimized"), "Nein");
  EXPECT_EQ(value("failure_popup"), "\xE2\x80\x93");
  EXPECT_EQ(value("failure_sound"), "Auswahl Sirene \xC2\xB7 keine eigene Datei");
  EXPECT_EQ(value("reconnect_sound"), "Eigene Datei: /sounds/da.wav");
  EXPECT_EQ(value("source_mode"), "Automatische Erkennung der aktiven user.config");
  EXPECT_EQ(value("app_version"), "1.2.2 (Build 20260726.6)");
  // instate answers 0 when the state does not apply, so the button can be pressed.
  EXPECT_EQ(tk->call({tab().open_config_button(), "instate", "disabled"}), "0");
  // The labels show the variables.
  EXPECT_EQ(tk->call({"set", tk->call({tab().content() + ".monitor.ping_wait", "cget", "-textvariable"})}), "0 ms");

  // Removed since the last refresh: the click reports it and starts nothing.
  install_xdg_open();
  // The test's bin folder comes first, so its xdg-open is found before an installed one, while the
  // system folders still supply other commands.
  EnvVar path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
  fs::remove(config());
  EXPECT_EQ(press_for_message(tab().open_config_button()), "Die LinkwachtMonitor-Konfiguration wurde nicht gefunden.");
  // No record file means that xdg-open was not run.
  EXPECT_FALSE(fs::exists(xdg_open_record()));
  // The next poll notices and disables the button.
  app->_update_monitor_status();
  // The button's state changes with the status poll and not with the failed click, so the poll has
  // to run before this check.
  EXPECT_EQ(tk->call({tab().open_config_button(), "instate", "disabled"}), "1");
}

TEST_F(SettingsTest, LongPathsAndSoundFilesStayInsideThePanelAtEveryWindowSize) {
  const fs::path deep = dir / "Ein sehr langer Ordnername für Protokolle" / "noch eine Ebene mit Namen" / "Logs";
  write_log(deep, 1);
  write_config(setting("LogFileFolder", deep.string()) + setting("AlertSelected", "Sirene") +
               setting("FailureAlertSoundFilePath", "/home/nutzer/Musik/Klingeltöne/ein-besonders-langer-Alarmton-Name.wav") +
               setting("ReconnectSoundFilePath", "/home/nutzer/Musik/Klingeltöne/wieder-verbunden-mit-langem-Namen.wav"));
  start(std::nullopt);
  tk->call({".notebook", "select", app->settings().page()});
  const std::string monitor = tab().content() + ".monitor";
  for (const auto& [w, h] : {std::pair{1260, 820}, {920, 650}}) {
    tk->call({"wm", "geometry", ".", std::to_string(w) + "x" + std::to_string(h)});
    tk->call({"update"});
    pump(*tk, 100);
    tk->call({"update"});
    const long long right = tk->call_int({"winfo", "width", monitor}) - 18;
    const tk::Obj font = tk->call_obj({"ttk::style", "lookup", "Section.TLabel", "-font"});
    for (const char* key : {"log_folder", "config_file", "failure_sound", "reconnect_sound"}) {
      const std::string label = monitor + "." + key;
      EXPECT_GE(tk->call_int({"winfo", "width", label}), tk->call_int({"winfo", "reqwidth", label})) << w << " " << key;
      EXPECT_LE(tk->call_int({"winfo", "x", label}) + tk->call_int({"winfo", "width", label}), right) << w << " " << key;
      // Broken after separators or at blanks (a name wider than the room
      // after a hyphen), never elsewhere inside a name: each line
      // fits the label's wrap length (so Tk breaks none of them on its own),
      // and the lines put back together give the value.
      const std::string shown = tk->call({label, "cget", "-text"});
      const long long wrap = tk->call_int({label, "cget", "-wraplength"});
      std::string joined;
      std::size_t start = 0;
      while (start <= shown.size()) {
        const std::size_t end = std::min(shown.find('\n', start), shown.size());
        const std::string line = shown.substr(start, end - start);
        EXPECT_LE(tk->call_int({"font", "measure", font, line}), wrap) << w << " " << key << ": " << line;
        joined += line + (end < shown.size() && std::string_view("/-_.").find(line.back()) == std::string_view::npos ? " " : "");
        start = end + 1;
      }
      EXPECT_EQ(joined, value(key)) << w << " " << key;
      if (w == 920 && std::string(key) == "log_folder") {
        EXPECT_NE(shown.find('\n'), std::string::npos) << shown;
      }
    }
  }
}

TEST_F(SettingsTest, AChosenFolderWithoutSettingsShowsWhatIsMissing) {
  write_log(logs(), 1);
  start(logs());
  EXPECT_EQ(value("monitor_version"), "Nicht ermittelt");
  EXPECT_EQ(value("config_file"), "Nicht gefunden");
  for (const char* key : {"test_interval", "minimum_failure", "ping_wait", "start_with_windows", "start_minimized",
                          "failure_popup"}) {
    EXPECT_EQ(value(key), "\xE2\x80\x93") << key;
  }
  EXPECT_EQ(value("failure_sound"), "Keine eigene Datei");
  EXPECT_EQ(value("reconnect_sound"), "Keine eigene Datei");
  EXPECT_EQ(value("source_mode"), "Manuell gew\xC3\xA4hlter Logordner");
  EXPECT_EQ(value("log_folder"), logs().string());
  EXPECT_EQ(tk->call({tab().open_config_button(), "instate", "disabled"}), "1");
}

TEST_F(SettingsTest, ButtonsShowTheFolderAndTheConfigurationInTheFileManager) {
  // Blanks, a semicolon, brackets and an umlaut: one argument all the same.
  const fs::path odd = dir / "Logs mit Leerzeichen; [x] & \xC3\x9C";
  write_log(odd, 1);
  write_config(setting("LogFileFolder", odd.string()));
  install_xdg_open();
  EnvVar path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
  start(std::nullopt);

  tk->call({tab().open_config_button(), "invoke"});
  // xdg-open cannot select a file: the folder that holds it opens.
  EXPECT_EQ(xdg_open_arguments(), "1|" + config().parent_path().string() + "|");
  // Without removing the record, the next check could read what the first button left behind.
  fs::remove(xdg_open_record());
  tk->call({tab().open_source_button(), "invoke"});
  EXPECT_EQ(xdg_open_arguments(), "1|" + odd.string() + "|");

  // No file manager at all: a German message instead of silence.
  fs::remove(dir / "bin" / "xdg-open");
  // PATH now names just the folder that xdg-open was removed from, so an installed one cannot step
  // in.
  EnvVar bare("PATH", (dir / "bin").string());
  EXPECT_EQ(press_for_message(tab().open_config_button()), "Der Dateimanager konnte nicht gestartet werden.");
}

}  // namespace
}  // namespace linkwacht::testing
