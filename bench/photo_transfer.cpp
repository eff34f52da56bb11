// How long a rendered figure takes to reach the screen's photo image: the
// dashboard at 1,200 × 700 pixels rendered to RGBA, then handed to a Tk
// photo with put_block. The hand-over is the part the binding owns; the
// rendering is printed beside it as the yardstick of the same run.
//   bench_photo_transfer   (needs a display, e.g. under xvfb-run)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "charts/charts.h"
#include "gui/tk/interp.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  using namespace linkwacht;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_photo_transfer braucht eine Anzeige (z. B. xvfb-run -a build/bench/bench_photo_transfer)\n");
    return 2;
  }
  tk::Interp tk;
  tk::Photo photo(tk);
  tk.call({"canvas", ".c", "-width", 1200, "-height", 700});
  tk.call({".c", "create", "image", 0, 0, "-anchor", "nw", "-image", photo.name()});
  tk.call({"pack", ".c"});
  tk.call({"update"});

  std::vector<Outage> outages;
  plot::Figure figure = build_dashboard_figure(outages);
  std::vector<double> render_ms, put_ms, shown_ms;
  for (int i = 0; i < 15; ++i) {
    auto start = Clock::now();
    const plot::RgbaImage image = render_rgba(figure, 1200, 700);
    render_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    start = Clock::now();
    photo.put_block(image.pixels.data(), image.width, image.height, true);
    put_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    tk.call({"update", "idletasks"});
    shown_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::printf("1200 x 700 figure: render %.2f ms, put_block %.2f ms (%.1f %% of the rendering), "
              "put_block + redraw %.2f ms (medians of 15)\n",
              median(render_ms), median(put_ms), 100.0 * median(put_ms) / median(render_ms), median(shown_ms));
  return 0;
}
