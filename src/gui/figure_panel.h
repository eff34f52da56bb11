// A figure shown in a panel of the window: rendered into a photo image on a
// canvas that fills the panel, the way a plotting library's Tk canvas does.
// The figure follows the panel's size: a size change re-renders it, at most
// every 50 ms while the user drags, and the last size is always drawn. Every
// drawing is requested for an idle moment, so that a burst of changes costs
// one rendering.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "charts/charts.h"
#include "gui/tk/interp.h"

namespace linkwacht {

class FigurePanel {
 public:
  static constexpr int RESIZE_INTERVAL_MS = 50;

  // Creates the canvas inside `host` (a frame) and packs it to fill it.
  FigurePanel(tk::Interp& tk, const std::string& host, std::string_view background = "#FFFFFF");
  ~FigurePanel();
  FigurePanel(const FigurePanel&) = delete;
  FigurePanel& operator=(const FigurePanel&) = delete;

  // Replaces the figure (the old one is dropped) and requests a drawing.
  void show(plot::Figure figure);
  // Drops the figure and blanks the canvas.
  void clear();
  // The figure at the size it was last drawn at (saves and copies use it).
  plot::Figure* figure() { return figure_ ? &*figure_ : nullptr; }
  const std::string& canvas() const { return canvas_; }
  // Renders now at the canvas's current size, instead of at the next idle moment.
  void draw_now();
  // How many times the figure was rendered (for tests and benchmarks).
  int render_count() const { return render_count_; }
  bool draw_pending() const { return !idle_id_.empty() || throttle_.pending(); }

 private:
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
};

}  // namespace linkwacht
