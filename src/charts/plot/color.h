// Colours as the figures use them: straight (not premultiplied) RGBA in 0..1.
#pragma once

#include <string_view>

namespace linkwacht::plot {

struct Color {
  double r = 0, g = 0, b = 0, a = 1;

  // "#RRGGBB"; anything else is a programming error and gives black.
  static constexpr Color hex(std::string_view text, double alpha = 1.0) {
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return 0;
    };
    if (text.size() != 7 || text[0] != '#') return Color{0, 0, 0, alpha};
    auto byte = [&](int i) { return (nibble(text[i]) * 16 + nibble(text[i + 1])) / 255.0; };
    return Color{byte(1), byte(3), byte(5), alpha};
  }
  constexpr Color with_alpha(double alpha) const { return Color{r, g, b, alpha}; }
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace linkwacht::plot
