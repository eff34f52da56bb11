// Helpers for window tests: a fresh Tk interpreter per test and ways to let
// the event loop run until something happened.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "gui/tk/interp.h"

namespace linkwacht::testing {

// Runs the event loop for `ms` milliseconds (timers, posted calls, redraws).
inline void pump(tk::Interp& tk, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    if (!tk.process_pending()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < end);
}

// Runs the event loop until `done` holds or `timeout_ms` passed; returns `done()`.
inline bool pump_until(tk::Interp& tk, const std::function<bool()>& done, int timeout_ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    if (!tk.process_pending()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class TkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (the test command runs these under Xvfb)";
    new_interp();
  }

  // A fresh interpreter in place of the current one (destroy windows first).
  void new_interp() {
    tk = std::make_unique<tk::Interp>();
    report_background_errors(*tk);
  }

  // Tk's own handler opens a modal dialog that no test answers: a background
  // error would hang the test instead of failing it.
  static void report_background_errors(tk::Interp& interp) {
    interp.call({"proc", "bgerror", "message", "puts stderr \"Hintergrundfehler: $message\""});
  }
  void TearDown() override { tk.reset(); }

  // Maps the main window so that widgets get real sizes.
  void show_root(int width = 900, int height = 600) {
    tk->call({"wm", "geometry", ".", std::to_string(width) + "x" + std::to_string(height) + "+0+0"});
    tk->call({"update"});
    tk->call({"focus", "-force", "."});
    tk->call({"update"});
  }

  std::unique_ptr<tk::Interp> tk;
};

}  // namespace linkwacht::testing
