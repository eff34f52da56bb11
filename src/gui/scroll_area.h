// A place that scrolls vertically when the window is too low for what it
// holds: a canvas fills the parent, the content frame lives inside it at the
// canvas's full width, and a scroll bar appears only while the content is
// higher than its place. The mouse wheel scrolls it too.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/tk/interp.h"

namespace linkwacht {

class ScrollArea {
 public:
  // Packs its canvas into `parent`, filling it; the canvas asks for no size of
  // its own (configure its -width or -height where the parent should ask for one).
  ScrollArea(tk::Interp& tk, const std::string& parent, std::string_view background,
             std::string_view frame_style = "Panel.TFrame");
  // Takes its widgets (and with them the content) along.
  ~ScrollArea();
  ScrollArea(const ScrollArea&) = delete;
  ScrollArea& operator=(const ScrollArea&) = delete;

  // Build the content here.
  const std::string& frame() const { return frame_; }
  const std::string& canvas() const { return canvas_; }
  const std::string& bar() const { return bar_; }
  // Runs after every change of the width, e.g. to set wrap lengths.
  void on_width(std::function<void(int)> fn) { on_width_ = std::move(fn); }
  bool bar_shown() const;
  // Lets the wheel scroll the area over everything built in frame() so far.
  void take_wheel_from_children();

 private:
  void _fit();
  void add_wheel_tag(const std::string& widget);

  tk::Interp& tk_;
  tk::Owner owner_;
  std::string canvas_, bar_, frame_, wheel_tag_;
  std::function<void(int)> on_width_;
  int width_ = -1;
};

}  // namespace linkwacht
