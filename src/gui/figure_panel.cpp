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
  tasks_.cancel();
  // The idle script names a command of ours that is about to go.
  if (!idle_id_.empty()) tk_.try_call({"after", "cancel", idle_id_});
  throttle_.cancel();
  tk_.try_call({"destroy", canvas_});
}

void FigurePanel::show(plot::Figure figure) {
  tasks_.cancel();
  building_.reset();
  figure_ = std::move(figure);
  drawn_width_ = drawn_height_ = 0;
  _request_draw();
}

void FigurePanel::show_built(std::function<plot::Figure()> build, std::size_t points) {
  if (points < WORKER_POINTS) return show(build());
  // An older figure still on a worker is not wanted any more.
  tasks_.cancel();
  building_.reset();
  figure_.reset();
  drawn_width_ = drawn_height_ = 0;
  tk_.try_call({photo_.name(), "blank"});
  auto building = std::make_shared<Building>();
  building->width = static_cast<int>(tk_.call_int({"winfo", "width", canvas_}));
  building->height = static_cast<int>(tk_.call_int({"winfo", "height", canvas_}));
  building_ = building;
  tasks_.run(
      [building, build = std::move(build)](const tk::StopToken& stop) {
        std::optional<plot::Figure> figure;
        plot::RgbaImage image;
        try {
          figure.emplace(build());
          // Not laid out yet: the window's thread draws at the real size.
          if (!stop.stop_requested() && building->width > 1 && building->height > 1)
            image = render_rgba(*figure, building->width, building->height);
        } catch (const std::exception&) {
          // No memory for the figure: the panel stays empty, the window goes on.
          figure.reset();
          image = {};
        }
        {
          std::lock_guard lock(building->mutex);
          building->figure = std::move(figure);
          building->image = std::move(image);
          building->done = true;
        }
        building->done_signal.notify_all();
        return building;
      },
      [this](const std::shared_ptr<Building>& done) { _adopt(done); });
}

void FigurePanel::_wait_for_building() {
  if (!building_) return;
  const std::shared_ptr<Building> building = building_;
  {
    std::unique_lock lock(building->mutex);
    building->done_signal.wait(lock, [&] { return building->done; });
  }
  _adopt(building);
}

void FigurePanel::_adopt(const std::shared_ptr<Building>& building) {
  // A newer figure (or none) replaced this one meanwhile, or it was taken already.
  if (building != building_) return;
  building_.reset();
  figure_ = std::move(building->figure);
  drawn_width_ = drawn_height_ = 0;
  if (!figure_ || !tk_.alive()) return;
  const plot::RgbaImage& image = building->image;
  const int width = static_cast<int>(tk_.call_int({"winfo", "width", canvas_}));
  const int height = static_cast<int>(tk_.call_int({"winfo", "height", canvas_}));
  if (!image.pixels.empty() && width == image.width && height == image.height) {
    photo_.put_block(image.pixels.data(), image.width, image.height, true);
    drawn_width_ = width;
    drawn_height_ = height;
    last_draw_ = std::chrono::steady_clock::now();
    ++render_count_;
  } else {
    // The panel changed its size while the worker drew: draw at the new one.
    _request_draw();
  }
}

plot::Figure* FigurePanel::figure() {
  _wait_for_building();
  return figure_ ? &*figure_ : nullptr;
}

void FigurePanel::clear() {
  tasks_.cancel();
  building_.reset();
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
  _wait_for_building();
  if (!idle_id_.empty()) {
    tk_.try_call({"after", "cancel", idle_id_});
    idle_id_.clear();
  }
  _draw();
}

void FigurePanel::_draw() {
  // A figure on its way from a worker brings its own drawing.
  if (building_ || !figure_ || !tk_.alive()) return;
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
