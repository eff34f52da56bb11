// Every colour of the program in one place: the window's palette and its
// fixed shades (as Tk colour texts), the figures' palette and the report's
// (as plot colours). The figures and the report keep palettes of their own
// although some colours are equal: a figure's or a printed page's look must
// not change when the window's does.
#pragma once

#include <array>
#include <string_view>

#include "charts/plot/color.h"

namespace linkwacht {

// [SECTION] window palette
namespace ui {
inline constexpr std::string_view BG = "#E9F0F2";
inline constexpr std::string_view PANEL = "#FFFFFF";
inline constexpr std::string_view INK = "#17324D";
inline constexpr std::string_view MUTED = "#5A7180";
inline constexpr std::string_view BLUE = "#287C9E";
inline constexpr std::string_view TEAL = "#16856E";
inline constexpr std::string_view ORANGE = "#D77A2A";
inline constexpr std::string_view RED = "#B84949";

// Fixed shades of the window beside the palette.
namespace shade {
inline constexpr std::string_view WHITE = "#FFFFFF";
inline constexpr std::string_view HEADER_SUBTITLE = "#CFE2E8";
inline constexpr std::string_view STATUS_BAR = "#DCE8EB";
inline constexpr std::string_view TOOLTIP_BACKGROUND = "#FFF8D8";
inline constexpr std::string_view TOOLTIP_TEXT = "#1C2A38";
inline constexpr std::string_view TABLE_HEADING = "#DDE9EC";
inline constexpr std::string_view TABLE_HEADING_LINE = "#ABC3C9";
inline constexpr std::string_view TABLE_TEXT = "#1C2A38";
inline constexpr std::string_view TABLE_ROW = "#FFFFFF";
inline constexpr std::string_view TABLE_ROW_ALTERNATE = "#F5F8F9";
inline constexpr std::string_view TABLE_ROW_SELECTED = "#D8F4EE";
inline constexpr std::string_view TABLE_COLUMN_LINE = "#E2E9EB";
inline constexpr std::string_view TABLE_ROW_LINE = "#D8E2E5";
}  // namespace shade
}  // namespace ui

// [SECTION] figure palette
namespace charts {
inline constexpr plot::Color INK = plot::Color::hex("#17324D");
inline constexpr plot::Color BLUE = plot::Color::hex("#287C9E");
inline constexpr plot::Color BLUE_LIGHT = plot::Color::hex("#BFDDE8");
inline constexpr plot::Color TEAL = plot::Color::hex("#16856E");
inline constexpr plot::Color ORANGE = plot::Color::hex("#D77A2A");
inline constexpr plot::Color GOLD = plot::Color::hex("#C9A227");
inline constexpr plot::Color GRID = plot::Color::hex("#D9E2E5");
inline constexpr plot::Color PAPER = plot::Color::hex("#FFFFFF");
inline constexpr plot::Color MONITOR_GAP = plot::Color::hex("#DCE5E8");
// Subtitles and footnotes; ticks and axis labels; text of an empty chart.
inline constexpr plot::Color SUBTLE = plot::Color::hex("#587080");
inline constexpr plot::Color AXIS_TEXT = plot::Color::hex("#536875");
inline constexpr plot::Color EMPTY_TEXT = plot::Color::hex("#6B7F8A");
inline constexpr plot::Color WHITE = plot::Color::hex("#FFFFFF");

inline constexpr std::array<std::string_view, 7> WEEKDAYS = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
}  // namespace charts

// [SECTION] report palette
// The report's pages: text, the rule under headings and the tables' shades,
// on white paper.
namespace report_page {
inline constexpr plot::Color INK = charts::INK;
inline constexpr plot::Color MUTED = plot::Color::hex("#5A7180");
inline constexpr plot::Color HEADING_RULE = charts::TEAL;
inline constexpr plot::Color TABLE_HEADING = plot::Color::hex("#DDE9EC");
inline constexpr plot::Color TABLE_HEADING_LINE = plot::Color::hex("#ABC3C9");
inline constexpr plot::Color TABLE_ROW_ALTERNATE = plot::Color::hex("#F5F8F9");
inline constexpr plot::Color PAPER = charts::PAPER;
}  // namespace report_page

}  // namespace linkwacht
