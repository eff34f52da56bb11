// Small builders and finders for the chart tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charts.h"

namespace linkwacht::testing {

inline Outage outage_at(DateTime start, std::int64_t seconds, Cause cause = Cause::provider) {
  Outage o;
  o.start = start;
  o.duration_seconds = seconds;
  o.cause = cause;
  return o;
}

inline Outage outage_without_start(std::int64_t seconds, Cause cause = Cause::unknown) {
  Outage o;
  o.duration_seconds = seconds;
  o.cause = cause;
  return o;
}

inline std::vector<std::string> texts_of(const plot::Scene& scene, std::string_view tag) {
  std::vector<std::string> texts;
  for (const auto& t : scene.shapes<plot::TextShape>(tag)) texts.push_back(t->text);
  return texts;
}

inline const plot::TextShape& only_text(const plot::Scene& scene, std::string_view tag) {
  const auto found = scene.shapes<plot::TextShape>(tag);
  if (found.size() != 1) {
    ADD_FAILURE() << "expected one text tagged " << tag << ", found " << found.size();
    static const plot::TextShape none;
    return found.empty() ? none : *found.front();
  }
  return *found.front();
}

inline bool same_color(const plot::Color& a, const plot::Color& b) {
  return std::abs(a.r - b.r) < 1e-9 && std::abs(a.g - b.g) < 1e-9 && std::abs(a.b - b.b) < 1e-9 &&
         std::abs(a.a - b.a) < 1e-9;
}

// Scene boxes of a figure in points: figure fraction x → points.
inline double fx(const plot::Scene& s, double fraction) { return fraction * s.width_pt; }
inline double fy(const plot::Scene& s, double fraction) { return (1 - fraction) * s.height_pt; }

}  // namespace linkwacht::testing
