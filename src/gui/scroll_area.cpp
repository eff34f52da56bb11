/*
 * Stacks a content frame in a canvas and keeps its width, the scroll region and the bar in step
 * with the sizes Tk reports. Size changes of the canvas or the frame both end in _fit, which may
 * itself change the canvas by packing the bar and so runs again. Wheel events arrive through one
 * bind tag shared by the widgets and count only while the bar is packed.
 */
#include "gui/scroll_area.h"

namespace linkwacht {

ScrollArea::ScrollArea(tk::Interp& tk, const std::string& parent, std::string_view background,
                       std::string_view frame_style)
    : tk_(tk), owner_(tk) {
  canvas_ = tk_.child_path(parent, "scroll");
  bar_ = tk_.child_path(parent, "bar");
  tk_.call({"canvas", canvas_, "-highlightthickness", 0, "-borderwidth", 0, "-background", background,
            "-width", 1, "-height", 1});
  tk_.call({"ttk::scrollbar", bar_, "-orient", "vertical", "-command", tk::list({canvas_, "yview"})});
  tk_.call({canvas_, "configure", "-yscrollcommand", tk::list({bar_, "set"})});
  frame_ = canvas_ + ".content";
  tk_.call({"ttk::frame", frame_, "-style", frame_style});
  tk_.call({canvas_, "create", "window", 0, 0, "-anchor", "nw", "-window", frame_, "-tags", "content"});
  // The bar stays unpacked here; _fit packs it once the content is too high.
  tk_.call({"pack", canvas_, "-side", "left", "-fill", "both", "-expand", 1});
  owner_.bind(canvas_, "<Configure>", [this] { _fit(); });
  owner_.bind(frame_, "<Configure>", [this] { _fit(); });
  // X11 sends the wheel as buttons 4 and 5, bound to a tag of ours that the
  // area's widgets (and, after take_wheel_from_children, their content) carry.
  wheel_tag_ = tk_.unique_name("lw_wheel");
  add_wheel_tag(canvas_);
  add_wheel_tag(frame_);
  const std::string& tag = wheel_tag_;
  owner_.bind(tag, "<Button-4>", [this] {
    if (bar_shown()) tk_.try_call({canvas_, "yview", "scroll", -2, "units"});
  });
  owner_.bind(tag, "<Button-5>", [this] {
    if (bar_shown()) tk_.try_call({canvas_, "yview", "scroll", 2, "units"});
  });
}

// Adding twice is harmless: bindtags replaces the whole list, so the present tags are read first
// and kept in order.
void ScrollArea::add_wheel_tag(const std::string& widget) {
  std::vector<tk::Arg> tags;
  for (const tk::Obj& tag : tk_.call_obj({"bindtags", widget}).elements()) {
    if (tag.str() == wheel_tag_) return;
    tags.emplace_back(tag);
  }
  tags.emplace_back(wheel_tag_);
  tk_.call({"bindtags", widget, tk::list(tags)});
}

void ScrollArea::take_wheel_from_children() {
  std::vector<std::string> pending = {frame_};
  while (!pending.empty()) {
    const std::string widget = pending.back();
    pending.pop_back();
    add_wheel_tag(widget);
    for (const tk::Obj& child : tk_.call_obj({"winfo", "children", widget}).elements()) pending.push_back(child.str());
  }
}

ScrollArea::~ScrollArea() {
  // Before the owner frees the commands their bindings call.
  tk_.try_call({"destroy", canvas_});
  // The bar is the canvas's sibling, not its child, so it needs its own destroy; the frame goes
  // with the canvas.
  tk_.try_call({"destroy", bar_});
}

bool ScrollArea::bar_shown() const { return tk_.call({"winfo", "manager", bar_}) == "pack"; }

void ScrollArea::_fit() {
  const int width = static_cast<int>(tk_.call_int({"winfo", "width", canvas_}));
  tk_.call({canvas_, "itemconfigure", "content", "-width", width});
  // width_ starts at -1, so the first fit reports its width too.
  if (width != width_) {
    width_ = width;
    if (on_width_) on_width_(width);
  }
  const long long content = tk_.call_int({"winfo", "reqheight", frame_});
  tk_.call({canvas_, "configure", "-scrollregion", tk::list({0, 0, width, content})});
  // One pixel of excess is tolerated: in a place 300 high, content of 301 shows no bar, 302 does.
  const bool needed = content > tk_.call_int({"winfo", "height", canvas_}) + 1;
  if (needed && !bar_shown()) {
    // The packer hands out room in order: ahead of the expanding canvas, the bar gets its strip
    // first.
    tk_.call({"pack", bar_, "-side", "right", "-fill", "y", "-before", canvas_});
  } else if (!needed && bar_shown()) {
    tk_.call({"pack", "forget", bar_});
    // Without the bar the wheel is ignored too, so a leftover offset could not be scrolled back.
    tk_.call({canvas_, "yview", "moveto", 0});
  }
}

}  // namespace linkwacht
