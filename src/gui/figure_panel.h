// A figure shown in a panel of the window: rendered into a photo image on a
// canvas that fills the panel, the way a plotting library's Tk canvas does.
// The figure follows the panel's size: a size change re-renders it, at most
// every 50 ms while the user drags, and the last size is always drawn. Every
// drawing is requested for an idle moment, so that a burst of changes costs
// one rendering.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "charts/charts.h"
#include "gui/tk/interp.h"
#include "gui/tk/tasks.h"

namespace linkwacht {

class FigurePanel {
 public:
  static constexpr int RESIZE_INTERVAL_MS = 50;

  // Creates the canvas inside `host` (a frame) and packs it to fill it.
  FigurePanel(tk::Interp& tk, const std::string& host, std::string_view background = "#FFFFFF");
  ~FigurePanel();
  FigurePanel(const FigurePanel&) = delete;
  FigurePanel& operator=(const FigurePanel&) = delete;

  // From this many data points on, show_built builds and first draws a
  // figure on a worker: at millions of outages that takes longer than a
  // click may keep the window waiting.
  static constexpr std::size_t WORKER_POINTS = 100000;

  // Replaces the figure (the old one is dropped) and requests a drawing.
  void show(plot::Figure figure);
  // Replaces the figure with the one `build` makes from `points` data points:
  // below WORKER_POINTS as show(build()), else built and drawn at the
  // panel's present size on a worker, whose pixels the window's thread then
  // only puts. Until then the panel shows nothing; figure() and draw_now()
  // wait for it. `build` runs on the worker: it may use shared data only.
  void show_built(std::function<plot::Figure()> build, std::size_t points);
  // Drops the figure and blanks the canvas.
  void clear();
  // The figure at the size it was last drawn at (saves and copies use it).
  // One still being built on a worker is waited for.
  plot::Figure* figure();
  const std::string& canvas() const { return canvas_; }
  // Renders now at the canvas's current size, instead of at the next idle moment.
  void draw_now();
  // How many times the figure was rendered (for tests and benchmarks).
  int render_count() const { return render_count_; }
  bool draw_pending() const { return !idle_id_.empty() || throttle_.pending() || building_ != nullptr; }

 private:
  // A figure being built and drawn on a worker; the worker fills it once.
  struct Building {
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
    std::optional<plot::Figure> figure;
    plot::RgbaImage image;  // empty when the panel had no size yet, or on failure
    int width = 0, height = 0;
  };
  // Takes the worker's figure and pixels (on the window's thread).
  void _adopt(const std::shared_ptr<Building>& building);
  void _wait_for_building();
  void _configured();
  void _request_draw();
  void _draw();

  tk::Interp& tk_;
  tk::Owner owner_;
  std::string canvas_;
  tk::Photo photo_;
  std::optional<plot::Figure> figure_;
  tk::Timer throttle_;
  std::string idle_id_;  // Tk's id of the pending idle drawing, "" when none
  std::string draw_command_;
  std::chrono::steady_clock::time_point last_draw_{};
  int drawn_width_ = 0, drawn_height_ = 0;
  int render_count_ = 0;
  std::shared_ptr<Building> building_;  // the latest figure on a worker, until adopted
  tk::TaskGroup tasks_{tk_};
};

}  // namespace linkwacht
