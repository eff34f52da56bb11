// The "Überblick" tab: the filter, the key figures, the dashboard figure and
// the information column, bound to the overview's view model. Its filter
// step is the hub of the window: every application hands its outcome to the
// shell, which fills the outage table, the runtime tab and the status bar's
// period.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/analytics.h"
#include "core/report.h"
#include "core/views/overview.h"
#include "gui/figure_panel.h"
#include "gui/tabs/tab.h"
#include "gui/text_vars.h"
#include "gui/tooltip.h"

namespace linkwacht {

class ScrollArea;

class OverviewTab : public Tab {
 public:
  struct Hooks {
    // After every filter application that was not refused.
    std::function<void(const FilterOutcome&)> filtered;
    // The monitor's minimum duration as the filter default, as text ("0 Sekunden").
    std::function<void(const std::string&)> filter_default_changed;
  };

  OverviewTab(WindowContext& window, std::string page, Hooks hooks);
  ~OverviewTab() override;

  void loaded() override;
  void _configure_filter_ranges();
  void _configure_monitor_filter_default();
  void _apply_filters();
  void _reset_filters();
  void _export_chart();
  void _copy_chart();
  void _duration_slider_changed(std::string_view value);
  // Moves the duration slider by whole seconds, within its range.
  void step_duration_slider(long long seconds);
  static constexpr long long SLIDER_SHIFT_STEP = 10;
  static constexpr long long SLIDER_PAGE_STEP = 60;
  // Why a typed date cannot be used, in German; nullopt when both can.
  std::optional<std::string> date_refusal() const;

  const OutageSelection& filtered_outages() const { return *view_.outcome.filtered_outages; }
  // The filter as the controls show it now (dates, cause, minimum duration).
  ReportFilter current_filter() const;
  const std::vector<MonitoringPeriod>& monitoring_periods() const { return *view_.outcome.monitoring_periods; }
  // The view of the last filter application that was not refused.
  const OverviewView& view() const { return view_; }

  // ---- What tests and benchmarks drive -----------------------------------------
  tk::StringVar& start_date_var() { return start_date_var_; }
  tk::StringVar& end_date_var() { return end_date_var_; }
  tk::StringVar& cause_var() { return cause_var_; }
  tk::IntVar& duration_filter_var() { return duration_filter_var_; }
  const std::string& start_combo() const { return start_combo_; }
  const std::string& cause_combo() const { return cause_combo_; }
  const std::string& duration_scale() const { return duration_scale_; }
  const std::string& apply_button() const { return apply_button_; }
  const std::string& reset_button() const { return reset_button_; }
  const std::string& coverage_canvas() const { return coverage_canvas_; }
  const std::string& chart_menu() const { return chart_menu_; }
  FigurePanel& chart_canvas() { return *chart_canvas_; }
  plot::Figure* figure() { return chart_canvas_->figure(); }
  // How many filter applications were carried out (refusals not counted).
  int applications() const { return applications_; }
  int card_columns() const { return card_columns_; }
  // 0: full size; 1: smaller fonts; 2: smaller fonts, titles on two lines.
  std::size_t card_look() const { return card_look_; }
  // Chooses the cards' look and columns for the row's width and texts now.
  void _fit_cards();

 private:
  void _build_overview();
  void _normalize_dates();
  void _build_filter_panel();
  void _build_cards();
  void _build_info_panel(const std::string& info_box, const std::string& info);
  void _configure_compact_card_styles();
  void _arrange_cards(int columns);
  void _apply_card_look(std::size_t look, const std::vector<long long>& title_wraps);
  void _render_charts(const DashboardSummary& summary);
  void _draw_monitor_coverage(const CoverageBarView& bar);
  void _show_source();
  // Characters of "-width" that hold the slider's widest label.
  int _slider_label_chars();
  // Pixels a muted label adds around its text (padding, border).
  long long _muted_label_chrome(const std::string& parent);
  std::string _muted_text(const std::string& parent, std::string_view name, const tk::StringVar& var);

  Hooks hooks_;
  std::unique_ptr<ScrollArea> info_area_;
  OverviewView view_;

  tk::StringVar start_date_var_;
  tk::StringVar end_date_var_;
  tk::StringVar cause_var_;
  tk::IntVar duration_filter_var_;
  tk::StringVar duration_label_var_;
  tk::StringVar duration_title_var_;
  tk::StringVar source_var_;
  tk::StringVar filter_result_var_;
  tk::StringVar coverage_caption_var_;
  tk::StringVar assessment_var_;
  tk::StringVar suggestions_var_;
  TextVarGroup kpi_vars_;

  std::string start_combo_, end_combo_, cause_combo_, duration_scale_;
  std::string apply_button_, reset_button_;
  std::string cards_row_;
  std::string source_label_;
  std::string source_path_;  // as the info column shows it, before line breaks
  int card_columns_ = 0;
  std::size_t card_look_ = 0;
  long long card_label_chrome_ = 0;
  std::string chart_host_, coverage_canvas_, chart_menu_button_, chart_menu_;
  std::unique_ptr<FigurePanel> chart_canvas_;
  std::vector<std::unique_ptr<HoverTip>> hover_tips_;

  std::int64_t monitor_default_duration_seconds_ = 0;
  std::string monitor_default_source_;
  int applications_ = 0;
};

}  // namespace linkwacht
