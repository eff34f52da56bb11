#include "gui/tooltip.h"

#include "charts/palette.h"

namespace linkwacht {

using namespace ui;

ToolTip::ToolTip(tk::Interp& tk, std::string owner) : tk_(tk), owner_(std::move(owner)) {}

ToolTip::~ToolTip() {
  if (tk_.alive()) hide();
}

void ToolTip::show(const std::string& text, int x, int y) {
  hide();
  if (text.empty()) return;
  if (tk_.call({"winfo", "exists", owner_}) != "1") return;
  const std::string path = tk_.child_path(owner_, "tooltip");
  tk_.call({"toplevel", path});
  tk_.call({"wm", "overrideredirect", path, 1});
  tk_.call({"wm", "geometry", path, "+" + std::to_string(x + 12) + "+" + std::to_string(y + 18)});
  tk_.call({"label", path + ".text", "-text", text, "-justify", "left", "-background", shade::TOOLTIP_BACKGROUND,
            "-foreground", shade::TOOLTIP_TEXT, "-relief", "solid", "-borderwidth", 1, "-padx", 7, "-pady", 4,
            "-wraplength", 360});
  tk_.call({"pack", path + ".text", "-fill", "both", "-expand", 1});
  window_ = path;
}

void ToolTip::hide() {
  if (!window_) return;
  const std::string path = *window_;
  window_.reset();
  tk_.try_call({"destroy", path});
}

HoverTip::HoverTip(tk::Interp& tk, std::string widget, std::string text)
    : tk_(tk), widget_(std::move(widget)), text_(std::move(text)), tip_(tk, widget_) {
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
