// A real main window on a log folder of the test's own, for the window and
// tab tests: a fresh HOME and LOCALAPPDATA (no monitor settings, no update
// state of the machine), a short change poll, and helpers for loads and
// Tk's modal dialogs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "env_var.h"
#include "gui/app.h"
#include "gui_support.h"
#include "temp_dir.h"

namespace linkwacht::testing {

namespace fs = std::filesystem;

// One session on 0{day}.03.2024 from 08:00 to 18:00 with `outages` LAN
// outages of 45 seconds from 09:10 on, ten minutes apart.
inline std::string log_text(int day, int outages) {
  const std::string date = (day < 10 ? "0" : "") + std::to_string(day) + ".03.2024";
  std::string text = date + " 08:00:00 Log Start\nPing Target 1: 8.8.8.8\nTest Interval (seconds): 5\n";
  for (int i = 0; i < outages; ++i) {
    text += date + " 09:1" + std::to_string(i) + ":00 0:00:45\n";
    text += date + " 09:1" + std::to_string(i) + ":45 LAN OK - 192.168.1.1 responded in 3 ms\n";
  }
  text += date + " 18:00:00 Log End\nFailure Count " + std::to_string(outages) + "\n";
  return text;
}

class AppTest : public TkTest {
 protected:
  AppTest()
      : home_("HOME", (dir / "home").string()),
        local_("LOCALAPPDATA", (dir / "local").string()),
        poll_("LINKWACHT_TEST_POLL_MS", "100") {}

  void TearDown() override {
    app.reset();
    TkTest::TearDown();
  }

  fs::path logs() const { return dir / "Logs"; }

  void write_log(const fs::path& folder, int day, int outages = 1) {
    write_bytes(folder / ("Linkwacht Log 2024-03-" + std::to_string(day) + ".txt"), log_text(day, outages));
  }

  void start(const std::optional<fs::path>& source) {
    app = std::make_unique<LinkwachtApp>(*tk, source, true);
    tk->call({"update"});
    wait_loaded();
  }

  // Loads run on a worker thread; their result arrives through the event loop.
  void wait_loaded() { ASSERT_TRUE(pump_until(*tk, [&] { return !app->loading(); }, 20000)); }

  // Runs `action`, which starts a load, and waits for that load to finish.
  void reload_by(const std::function<void()>& action) {
    const std::uint64_t before = detail::AppProbe::loads_finished(*app);
    action();
    ASSERT_TRUE(pump_until(*tk, [&] { return detail::AppProbe::loads_finished(*app) > before && !app->loading(); }, 20000));
  }

  std::string dot_colour() {
    const std::string item = tk->call({detail::AppProbe::status_dot(*app), "find", "all"});
    return tk->call({detail::AppProbe::status_dot(*app), "itemcget", item, "-fill"});
  }

  // Runs `action` while a timer answers the modal dialog with `answer`.
  void with_dialog(const std::function<void()>& action, const std::function<bool()>& answer) {
    tk::Timer timer;
    std::function<void()> poll = [&] {
      if (!answer()) timer.start(20, poll);
    };
    timer.start(20, poll);
    action();
  }

  // A stand-in for xdg-open in dir/bin that writes down its arguments as
  // "{count}|{argument}|..."; the test puts dir/bin first on PATH.
  fs::path xdg_open_record() const { return dir / "xdg-open-arguments"; }
  void install_xdg_open() {
    const fs::path bin = dir / "bin";
    const std::string record = xdg_open_record().string();
    write_bytes(bin / "xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" + record + ".tmp\"\nmv \"" + record +
                                      ".tmp\" \"" + record + "\"\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  }
  // What the stand-in wrote down, once it has run (it runs on its own).
  std::string xdg_open_arguments() {
    for (int i = 0; i < 250 && !fs::exists(xdg_open_record()); ++i) pump(*tk, 20);
    return read_bytes(xdg_open_record());
  }

  TempDir dir;
  EnvVar home_, local_, poll_;
  std::unique_ptr<LinkwachtApp> app;
};

}  // namespace linkwacht::testing
