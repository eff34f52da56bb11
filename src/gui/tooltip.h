// Small yellow popups: ToolTip shows one at a screen position, HoverTip shows
// one after the pointer has rested on a widget.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "gui/tk/interp.h"

namespace linkwacht {

namespace detail {
// The popup's top-left corner for a pointer at (x, y): (x + 12, y + 18), moved
// left to end at the screen's right edge and above the pointer where it would
// pass the bottom edge.
std::pair<int, int> tooltip_corner(int x, int y, int width, int height, int screen_width, int screen_height);
}  // namespace detail

class ToolTip {
 public:
  ToolTip(tk::Interp& tk, std::string owner);
  ~ToolTip();
  ToolTip(const ToolTip&) = delete;
  ToolTip& operator=(const ToolTip&) = delete;

  // Screen coordinates in pixels; the popup's corner lands at (x + 12, y + 18)
  // unless that would put it off the screen.
  void show(const std::string& text, int x, int y);
  void hide();

  const std::string& owner() const { return owner_; }
  // Path of the popup while one is shown.
  const std::optional<std::string>& window() const { return window_; }

 private:
  tk::Interp& tk_;
  std::string owner_;
  std::optional<std::string> window_;
};

class HoverTip {
 public:
  static constexpr int DELAY_MS = 450;

  HoverTip(tk::Interp& tk, std::string widget, std::string text);
  HoverTip(const HoverTip&) = delete;
  HoverTip& operator=(const HoverTip&) = delete;

  const std::string& widget() const { return widget_; }
  const std::string& text() const { return text_; }
  const ToolTip& tip() const { return tip_; }
  bool pending() const { return after_.pending(); }

  void _enter();
  void _leave();

 private:
  tk::Interp& tk_;
  std::string widget_;
  std::string text_;
  ToolTip tip_;
  tk::Timer after_;
  tk::Command enter_cmd_;
  tk::Command leave_cmd_;
};

}  // namespace linkwacht
