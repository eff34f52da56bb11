/*
 * Turns strings into measured and positioned text shapes. A text is first cleaned to what Pango
 * accepts, then laid out on an unhinted context whose unit is the point, and the logical extents
 * of that layout feed the alignment arithmetic. Measuring runs through a small pool of locked
 * slots, each with a Pango context and caches of its own, so threads can reuse cached widths
 * without using one context at the same moment. The approximate width adds up single characters
 * measured by the exact path, so both follow the same font setup.
 */
#include "charts/plot/text_layout.h"

#include <pango/pangocairo.h>

#include <array>
#include <utility>
#include <cmath>
#include <deque>
#include <functional>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>
#include <unordered_map>

#include "charts/plot/font_map.h"
#include "foundation/text.h"  // foundation: next_code_point

namespace linkwacht::plot {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool is_drawable(char32_t c) {
  if (c < 0x20) return c == U'\n' || c == U'\t';
  if (c >= 0x7F && c < 0xA0) return false;                 // DEL and C1 controls
  if (c >= 0xD800 && c < 0xE000) return false;             // surrogates
  if (c >= 0xFDD0 && c <= 0xFDEF) return false;            // noncharacters
  // The mask ignores the lowest bit and everything above bit 15, so one test catches the last two
  // code points of each plane: 0x1FFFF & 0xFFFE is 0xFFFE.
  if ((c & 0xFFFE) == 0xFFFE) return false;                // U+xFFFE, U+xFFFF
  return c <= 0x10FFFF;
}

// The code point at `pos` and its length in bytes; length 0 for a byte that
// starts no well-formed sequence (overlong forms included).
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  std::size_t length = 0;
  char32_t c = 0, least = 0;
  // C0 and C1 could only begin overlong forms and F5 upwards only values past U+10FFFF, so they
  // count as malformed. `least` is the smallest value that needs this length.
  if (b0 >= 0xC2 && b0 <= 0xDF) length = 2, c = b0 & 0x1F, least = 0x80;
  else if (b0 >= 0xE0 && b0 <= 0xEF) length = 3, c = b0 & 0x0F, least = 0x800;
  else if (b0 >= 0xF0 && b0 <= 0xF4) length = 4, c = b0 & 0x07, least = 0x10000;
  else return {0, 0};
  // Must come before the loop, which reads up to pos + length - 1 without looking at the end of
  // the text.
  if (pos + length > text.size()) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return {0, 0};
    // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 2 * 64 + 2 = 130, then
    // 130 * 64 + 44 = 8364, which is U+20AC.
    c = (c << 6) | (b & 0x3F);
  }
  // E0 80 AF would give 0x2F, below 0x800, and is refused as overlong. Encoded surrogates do pass
  // here with length 3; is_drawable turns them down later.
  if (c < least || c > 0x10FFFF) return {0, 0};
  return {c, length};
}

}  // namespace

bool is_drawable_char(char32_t c) { return is_drawable(c); }

std::string drawable_text(std::string_view text) {
  std::size_t pos = 0;
  // Most texts are plain: returned as they are after one look at them.
  for (; pos < text.size(); ++pos) {
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b >= 0x80 || (b < 0x20 && b != '\n' && b != '\t') || b == 0x7F) break;
  }
  if (pos == text.size()) return std::string(text);
  std::string out(text.substr(0, pos));
  out.reserve(text.size() + 8);
  while (pos < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      if (is_drawable(b)) out += static_cast<char>(b);
      else out += kReplacement;
      ++pos;
      continue;
    }
    const auto [c, length] = decode_at(text, pos);
    if (length == 0) {
      // Only one byte is skipped, so decoding resumes at the next one and no good character is
      // swallowed: E2 82 followed by "A" gives two replacements and then the "A".
      out += kReplacement;
      ++pos;
    } else {
      // A well-formed but undrawable character is replaced as a whole, so a three-byte
      // noncharacter yields one U+FFFD, not three.
      if (is_drawable(c)) out.append(text.substr(pos, length));
      else out += kReplacement;
      pos += length;
    }
  }
  return out;
}

namespace detail {

void configure_context(PangoContext* context) {
  pango_cairo_context_set_resolution(context, 72.0);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  // Pango otherwise rounds glyph positions to whole units, here whole points, and the widths would
  // no longer scale linearly with the font size.
  pango_context_set_round_glyph_positions(context, FALSE);
}

PangoFontDescription* font_description(const Font& font) {
  PangoFontDescription* description = pango_font_description_new();
  // The static variant keeps the pointer instead of copying the name, which works because
  // font_family_name returns constants that live as long as the program.
  pango_font_description_set_family_static(description, font_family_name(font.family));
  pango_font_description_set_weight(description, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // Pango takes sizes as integers in 1/PANGO_SCALE of a point, so 7.5 pt becomes 7680.
  pango_font_description_set_size(description, static_cast<gint>(std::lround(font.size_pt * PANGO_SCALE)));
  return description;
}

PangoLayout* make_layout(PangoContext* context, std::string_view text, const Font& font) {
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* description = font_description(font);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  const std::string drawable = drawable_text(text);
  // The layout copies the text, so `drawable` may go out of scope on return.
  pango_layout_set_text(layout, drawable.data(), static_cast<int>(drawable.size()));
  if (text.find('\n') != std::string_view::npos) pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  return layout;
}

}  // namespace detail

namespace {

// Holds one Pango context and the widths found with it. It has no locking of its own: it must only
// be used while its slot's mutex is held, as with_measurer does.
class Measurer {
 public:
  // A font map of its own: a thread's default one must not be used by
  // another thread while its owner uses it.
  Measurer() {
    PangoFontMap* map = detail::new_font_map();
    context_ = pango_font_map_create_context(map);
    // The context holds its own reference to the map, so the local one can be given up.
    g_object_unref(map);
    detail::configure_context(context_);
  }
  ~Measurer() { g_object_unref(context_); }
  Measurer(const Measurer&) = delete;
  Measurer& operator=(const Measurer&) = delete;

  TextMetrics measure(std::string_view text, const Font& font) {
    std::string key = cache_key(font);
    key.append(text);
    if (auto it = exact_.find(key); it != exact_.end()) return it->second;
    PangoLayout* layout = detail::make_layout(context_, text, font);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    TextMetrics metrics{logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE),
                        pango_layout_get_baseline(layout) / double(PANGO_SCALE)};
    g_object_unref(layout);
    // The check runs before the insert, so the map peaks at 20001 entries. Metrics are handed out
    // as copies, so emptying it leaves no caller with a dangling reference.
    if (exact_.size() > 20000) exact_.clear();  // bounded; figures reuse few texts
    exact_.emplace(std::move(key), metrics);
    return metrics;
  }

  // Each character is measured alone, so kerning and other effects between neighbours are missing
  // from the sum.
  double approximate(std::string_view text, const Font& font) {
    std::array<double, 128>& ascii = ascii_advances(font);
    double width = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t begin = pos;
      const unsigned char byte = static_cast<unsigned char>(text[pos]);
      if (byte < 128) {
        // A negative entry means "not measured yet"; real widths replace it on first use.
        if (ascii[byte] < 0) ascii[byte] = measure(text.substr(pos, 1), font).width;
        width += ascii[byte];
        ++pos;
        continue;
      }
      const char32_t c = next_code_point(text, pos);
      const auto key = std::make_tuple(font.size_pt, font_key(font), c);
      auto it = advances_.find(key);
      if (it == advances_.end())
        it = advances_.emplace(key, measure(text.substr(begin, pos - begin), font).width).first;
      width += it->second;
    }
    return width;
  }

 private:
  // Size, a letter for the style and a separator, put before the text: bold mono at 10 pt gives
  // "10.000000d" and the separator. Without this prefix, equal texts in different fonts would
  // share an entry.
  static std::string cache_key(const Font& font) {
    std::string key = std::to_string(font.size_pt);
    key += static_cast<char>('a' + font_key(font));
    key += '\x1f';
    return key;
  }
  // Weight and family in one small number.
  static int font_key(const Font& font) { return (font.bold ? 1 : 0) + 2 * static_cast<int>(font.family); }
  // The standard library has no hash for tuples. Collisions cost only time, since the map still
  // compares whole keys.
  struct TupleHash {
    std::size_t operator()(const std::tuple<double, int, char32_t>& t) const {
      return std::hash<double>()(std::get<0>(t)) * 31 + std::get<1>(t) * 7 + std::get<2>(t);
    }
  };

  std::array<double, 128>& ascii_advances(const Font& font) {
    for (auto& [f, table] : ascii_)
      if (f == font) return table;
    std::array<double, 128> unknown;
    unknown.fill(-1);
    ascii_.emplace_back(font, unknown);
    return ascii_.back().second;
  }

  PangoContext* context_ = nullptr;
  // A deque, because emplace_back leaves references to its elements valid, so a table returned by
  // ascii_advances survives the addition of another font.
  std::deque<std::pair<Font, std::array<double, 128>>> ascii_;
  std::unordered_map<std::string, TextMetrics> exact_;
  std::unordered_map<std::tuple<double, int, char32_t>, double, TupleHash> advances_;
};

// The measurers with their caches, shared by all threads: a few slots, each
// used by one thread at a time. A thread keeps to the slot it last had, so
// its cache stays warm and the lock is nearly always free. No thread-local
// object with a destructor: those crash at thread exit under MinGW's posix
// threads. The pool lives to the end of the process and is never freed, so
// no thread that still measures can find it gone.
constexpr std::size_t MEASURER_SLOTS = 8;

// The mutex guards the measurer including its creation, so it must be held before `measurer` is
// even tested.
struct MeasurerSlot {
  std::mutex mutex;
  std::optional<Measurer> measurer;  // made on first use
};

MeasurerSlot* measurer_slots() {
  static MeasurerSlot* const slots = new MeasurerSlot[MEASURER_SLOTS];
  return slots;
}

// The slot this thread last used: a plain number, nothing to destroy.
thread_local std::size_t preferred_slot = MEASURER_SLOTS;

// Runs `use` on a measurer this thread holds exclusively. `use` must not measure through this
// function again, as the mutex is not recursive. The result is returned by value, so it outlives
// the lock.
template <class Use>
auto with_measurer(const Use& use) {
  MeasurerSlot* slots = measurer_slots();
  if (preferred_slot >= MEASURER_SLOTS)
    preferred_slot = std::hash<std::thread::id>()(std::this_thread::get_id()) % MEASURER_SLOTS;
  std::unique_lock lock(slots[preferred_slot].mutex, std::try_to_lock);
  // Tries the other slots in a ring without waiting: from slot 6 it goes on to 7, 0, 1 and so on
  // up to 5. A slot that is free becomes the preferred one, which also ends the loop.
  for (std::size_t i = 1; !lock.owns_lock() && i < MEASURER_SLOTS; ++i) {
    const std::size_t other = (preferred_slot + i) % MEASURER_SLOTS;
    lock = std::unique_lock(slots[other].mutex, std::try_to_lock);
    if (lock.owns_lock()) preferred_slot = other;
  }
  // With every slot busy, wait for the preferred one. Either way preferred_slot now names the
  // locked slot, which the next line relies on.
  if (!lock.owns_lock()) lock = std::unique_lock(slots[preferred_slot].mutex);
  MeasurerSlot& slot = slots[preferred_slot];
  if (!slot.measurer) slot.measurer.emplace();
  return use(*slot.measurer);
}

}  // namespace

TextMetrics measure_text(std::string_view text, const Font& font) {
  return with_measurer([&](Measurer& m) { return m.measure(text, font); });
}

double approximate_width(std::string_view text, const Font& font) {
  return with_measurer([&](Measurer& m) { return m.approximate(text, font); });
}

TextShape place_text(std::string text, const Font& font, const Color& color, Point anchor,
                     HAlign ha, VAlign va, double rotation) {
  const TextMetrics m = measure_text(text, font);
  TextShape shape;
  shape.font = font;
  shape.color = color;
  shape.rotation = rotation;
  if (rotation == 0) {
    double x = anchor.x, y = anchor.y;
    if (ha == HAlign::center) x -= m.width / 2;
    if (ha == HAlign::right) x -= m.width;
    switch (va) {
      case VAlign::top: break;
      case VAlign::center: y -= m.height / 2; break;
      case VAlign::baseline: y -= m.baseline; break;
      case VAlign::bottom: y -= m.height; break;
    }
    // A 40 by 12 text centred both ways on (100, 50) gets origin (80, 44) and bounds from there to
    // (120, 56).
    shape.origin = {x, y};
    shape.bounds = {x, y, x + m.width, y + m.height};
  } else {
    // Corners of the logical box rotated counter-clockwise (y points down,
    // so the visual counter-clockwise turn negates the angle).
    const double a = -rotation * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const Point corners[4] = {{0, 0}, {m.width, 0}, {0, m.height}, {m.width, m.height}};
    // Starts inverted and far outside, so the first corner sets all four sides.
    Box box{1e300, 1e300, -1e300, -1e300};
    for (const Point& p : corners) {
      const double x = p.x * c - p.y * s, y = p.x * s + p.y * c;
      box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
    }
    // `box` lies relative to the unrotated top left corner, so the shift that aligns it is also
    // the origin. At 90 degrees a 40 by 12 text has the box (0, -40) to (12, 0); placed left and
    // bottom at (100, 200), its origin is (100, 200) and its bounds run from (100, 160) to (112,
    // 200).
    double dx = anchor.x, dy = anchor.y;
    if (ha == HAlign::left) dx -= box.x0;
    if (ha == HAlign::center) dx -= box.center_x();
    if (ha == HAlign::right) dx -= box.x1;
    if (va == VAlign::top) dy -= box.y0;
    if (va == VAlign::center) dy -= box.center_y();
    if (va == VAlign::bottom || va == VAlign::baseline) dy -= box.y1;
    shape.origin = {dx, dy};
    shape.bounds = {box.x0 + dx, box.y0 + dy, box.x1 + dx, box.y1 + dy};
  }
  shape.text = std::move(text);
  return shape;
}

}  // namespace linkwacht::plot
