// Text measuring from many threads at once: the measurers are shared, each
// used by one thread at a time, and a thread that ends leaves nothing behind
// that must be destroyed.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "charts/plot/text_layout.h"

namespace linkwacht::plot {
namespace {

TEST(TextLayout, ThreadsMeasureAtOnceAndGetWhatOneThreadGets) {
  const std::vector<std::pair<std::string, Font>> texts = {
      {"Ausfallzeit nach Monat", Font{10, true}}, {"01.01.2024", Font{7}},
      {"Größte Lücke\nzweite Zeile", Font{8}},   {"Seite 1 von 5", Font{8, false, FontFamily::mono}},
  };
  std::vector<TextMetrics> expected;
  std::vector<double> expected_approx;
  for (const auto& [text, font] : texts) {
    expected.push_back(measure_text(text, font));
    expected_approx.push_back(approximate_width(text, font));
    EXPECT_GT(expected.back().width, 0);
  }
  // The monospaced font is another family: its own entries in the caches.
  EXPECT_NE(measure_text("iiii", Font{8}).width, measure_text("iiii", Font{8, false, FontFamily::mono}).width);

  // More threads than the pool has measurers, started in waves so that
  // threads end while others still measure.
  std::vector<int> mismatches(24, 0);
  for (int wave = 0; wave < 2; ++wave) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 12; ++t)
      threads.emplace_back([&, slot = wave * 12 + t] {
        for (int round = 0; round < 200; ++round)
          for (std::size_t i = 0; i < texts.size(); ++i) {
            const TextMetrics m = measure_text(texts[i].first + (round % 2 ? "" : " "), texts[i].second);
            if (round % 2 && (m.width != expected[i].width || m.height != expected[i].height ||
                              m.baseline != expected[i].baseline))
              ++mismatches[static_cast<std::size_t>(slot)];
            if (approximate_width(texts[i].first, texts[i].second) != expected_approx[i])
              ++mismatches[static_cast<std::size_t>(slot)];
          }
      });
    for (std::thread& t : threads) t.join();
  }
  for (std::size_t t = 0; t < mismatches.size(); ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace linkwacht::plot
