/*
 * Places, builds and removes popup windows through Tk commands. Entering a widget starts a timer;
 * when it fires, the pointer position goes to `show`, which measures a hidden window, has its
 * corner computed and only then reveals it. Leaving stops the timer and destroys the popup. The
 * popup's path is kept while it is shown, so `hide` can be called at any time.
 */
#include "gui/tooltip.h"

#include <algorithm>

#include "charts/palette.h"

namespace linkwacht {

using namespace ui;

namespace detail {

std::pair<int, int> tooltip_corner(int x, int y, int width, int height, int screen_width, int screen_height) {
  int left = x + 12;
  int top = y + 18;
  // With x = 1900, width 200 and a 1920 pixel screen, left is 1912, would end at 2112, and becomes
  // 1720.
  if (left + width > screen_width) left = std::max(0, screen_width - width);
  if (top + height > screen_height) top = std::max(0, y - 4 - height);
  return {std::max(0, left), top};
}

}  // namespace detail

ToolTip::ToolTip(tk::Interp& tk, std::string owner) : tk_(tk), owner_(std::move(owner)) {}

ToolTip::~ToolTip() {
  // Once the main window is gone, its child windows went with it.
  if (tk_.alive()) hide();
}

void ToolTip::show(const std::string& text, int x, int y) {
  hide();
  if (text.empty()) return;
  // The owner may have been destroyed while the hover timer ran.
  if (tk_.call({"winfo", "exists", owner_}) != "1") return;
  const std::string path = tk_.child_path(owner_, "tooltip");
  tk_.call({"toplevel", path});
  // Withdrawn until its size is known: near the screen's right or bottom edge
  // the popup moves left of or above the pointer instead of running off.
  tk_.call({"wm", "withdraw", path});
  tk_.call({"wm", "overrideredirect", path, 1});
  tk_.call({"label", path + ".text", "-text", text, "-justify", "left", "-background", shade::TOOLTIP_BACKGROUND,
            "-foreground", shade::TOOLTIP_TEXT, "-relief", "solid", "-borderwidth", 1, "-padx", 7, "-pady", 4,
            "-wraplength", 360});
  tk_.call({"pack", path + ".text", "-fill", "both", "-expand", 1});
  // The packer computes sizes when idle; without this the requested size would not yet reflect the
  // label.
  tk_.call({"update", "idletasks"});
  const int width = static_cast<int>(tk_.call_obj({"winfo", "reqwidth", path}).to_int());
  const int height = static_cast<int>(tk_.call_obj({"winfo", "reqheight", path}).to_int());
  const int screen_w = static_cast<int>(tk_.call_obj({"winfo", "screenwidth", path}).to_int());
  const int screen_h = static_cast<int>(tk_.call_obj({"winfo", "screenheight", path}).to_int());
  const auto [left, top] = detail::tooltip_corner(x, y, width, height, screen_w, screen_h);
  tk_.call({"wm", "geometry", path, "+" + std::to_string(left) + "+" + std::to_string(top)});
  tk_.call({"wm", "deiconify", path});
  window_ = path;
}

void ToolTip::hide() {
  if (!window_) return;
  const std::string path = *window_;
  // Cleared first, so a repeated call finds nothing to destroy.
  window_.reset();
  tk_.try_call({"destroy", path});
}

HoverTip::HoverTip(tk::Interp& tk, std::string widget, std::string text)
    : tk_(tk), widget_(std::move(widget)), text_(std::move(text)), tip_(tk, widget_) {
  // The bindings outlast these handles, so this object must live as long as its widget.
  enter_cmd_ = tk_.command([this](const tk::CallArgs&) { _enter(); });
  leave_cmd_ = tk_.command([this](const tk::CallArgs&) { _leave(); });
  tk_.bind(widget_, "<Enter>", enter_cmd_, {}, /*add=*/true);
  tk_.bind(widget_, "<Leave>", leave_cmd_, {}, /*add=*/true);
}

void HoverTip::_enter() {
  after_.start(DELAY_MS, [this] {
    // The pointer position is read when the timer fires, not when it entered.
    const tk::Obj xy = tk_.call_obj({"winfo", "pointerxy", widget_});
    const auto items = xy.elements();
    if (items.size() != 2) return;
    tip_.show(text_, static_cast<int>(items[0].to_int()), static_cast<int>(items[1].to_int()));
  });
}

void HoverTip::_leave() {
  after_.cancel();
  tip_.hide();
}

}  // namespace linkwacht
