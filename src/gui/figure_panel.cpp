#include "gui/figure_panel.h"

namespace linkwacht {

FigurePanel::FigurePanel(tk::Interp& tk, const std::string& host, std::string_view background)
    : tk_(tk), owner_(tk), canvas_(tk.child_path(host, "figure")), photo_(tk) {
  tk_.call({"canvas", canvas_, "-highlightthickness", 0, "-borderwidth", 0, "-background", background,
            "-takefocus", 1});
  tk_.call({canvas_, "create", "image", 0, 0, "-anchor", "nw", "-image", photo_.name()});
  tk_.call({"pack", canvas_, "-fill", "both", "-expand", 1});
  owner_.bind(canvas_, "<Configure>", [this] { _configured(); });
  // A click gives the figure the keyboard focus, so that its key bindings (copy) reach it.
  owner_.bind(canvas_, "<ButtonPress-1>", [this] { tk_.try_call({"focus", canvas_}); });
  draw_command_ = owner_.command([this] {
    idle_id_.clear();
    _draw();
  });
}

FigurePanel::~FigurePanel() {
  // The idle script names a command of ours that is about to go.
  if (!idle_id_.empty()) tk_.try_call({"after", "cancel", idle_id_});
  throttle_.cancel();
  tk_.try_call({"destroy", canvas_});
}

void FigurePanel::show(plot::Figure figure) {
  figure_ = std::move(figure);
  drawn_width_ = drawn_height_ = 0;
  _request_draw();
}

void FigurePanel::clear() {
  figure_.reset();
  drawn_width_ = drawn_height_ = 0;
  tk_.try_call({photo_.name(), "blank"});
}

void FigurePanel::_configured() {
  const auto since = std::chrono::steady_clock::now() - last_draw_;
  const int waited = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  if (waited >= RESIZE_INTERVAL_MS) {
    _request_draw();
  } else if (!throttle_.pending()) {
    // While the user drags, draw at most every 50 ms; this timer brings the last size.
    throttle_.start(RESIZE_INTERVAL_MS - waited, [this] { _request_draw(); });
  }
}

void FigurePanel::_request_draw() {
  if (!idle_id_.empty()) return;
  idle_id_ = tk_.call({"after", "idle", draw_command_});
}

void FigurePanel::draw_now() {
  if (!idle_id_.empty()) {
    tk_.try_call({"after", "cancel", idle_id_});
    idle_id_.clear();
  }
  _draw();
}

void FigurePanel::_draw() {
  if (!figure_ || !tk_.alive()) return;
  const int width = static_cast<int>(tk_.call_int({"winfo", "width", canvas_}));
  const int height = static_cast<int>(tk_.call_int({"winfo", "height", canvas_}));
  // Not laid out yet: the first <Configure> brings the real size.
  if (width <= 1 || height <= 1) return;
  if (width == drawn_width_ && height == drawn_height_) return;
  const plot::RgbaImage image = render_rgba(*figure_, width, height);
  // The figure paints its background: every pixel is opaque.
  photo_.put_block(image.pixels.data(), image.width, image.height, true);
  drawn_width_ = width;
  drawn_height_ = height;
  last_draw_ = std::chrono::steady_clock::now();
  ++render_count_;
}

}  // namespace linkwacht
