/*
 * Lays out a page of four cards, a toolbar, a chart and a table, and refills them for each new
 * summary and list of periods. The constructor creates the widgets once; _update_runtime_tab then
 * only sets texts, swaps the table's model and shows a new figure. Cards and note are labels tied
 * to variables in runtime_vars_, so setting a variable changes the screen without touching the
 * label. Table and figure are fed from one shared list, kept in monitoring_periods_.
 */
#include "gui/tabs/runtime.h"

#include <algorithm>
#include <utility>

#include "charts/charts.h"
#include "charts/palette.h"
#include "core/views/runtime.h"

namespace linkwacht {

namespace {

std::vector<ColumnDefinition> period_columns() {
  return {
      {"status", "Status", "Ob der Monitor in diesem Abschnitt nachweislich lief.", 240},
      {"start", "Von", "Beginn des Abschnitts.", 210},
      {"end", "Bis", "Ende des Abschnitts.", 210},
      {"duration", "Dauer", "Dauer des Abschnitts.", 170},
  };
}

}  // namespace

// The variables have to exist before _build_runtime runs, because the labels are created with
// their names. Until the first update the cards show a dash and the note is empty.
RuntimeTab::RuntimeTab(WindowContext& window, std::string page, std::function<void()> reset_filters)
    : Tab(window, std::move(page)),
      reset_filters_(std::move(reset_filters)),
      runtime_vars_(tk_, {{"coverage", EN_DASH}, {"running", EN_DASH}, {"gap", EN_DASH}, {"period", EN_DASH},
                          {"note", ""}}) {
  _build_runtime();
}

// Cards, toolbar and split pane are packed from the top in this order. Only the split pane
// expands, so it takes the height the other two leave.
void RuntimeTab::_build_runtime() {
  const std::string cards = page_ + ".cards";
  tk_.call({"ttk::frame", cards, "-style", "App.TFrame"});
  tk_.call({"pack", cards, "-side", "top", "-fill", "x", "-pady", tk::list({0, 7})});
  // `key` has to be one of the names given to runtime_vars_ in the constructor; `wrap` is the
  // width in pixels at which the value breaks into a new line.
  const struct {
    const char* title;
    const char* key;
    int wrap;
  } card_specs[] = {{"Monitor-Abdeckung", "coverage", 180},
                    {"Monitor lief", "running", 180},
                    {"Monitor lief nicht", "gap", 180},
                    {"Ausgewerteter Zeitraum", "period", 330}};
  // The bound 4 and the test `i < 3` below both follow the length of card_specs; a fifth card
  // needs both changed.
  for (int i = 0; i < 4; ++i) {
    const std::string card = cards + ".card" + std::to_string(i);
    tk_.call({"ttk::frame", card, "-style", "Panel.TFrame", "-padding", tk::list({14, 10})});
    // Cards 0 to 2 keep a gap of 6 pixels on their right; the last has none, so the row ends flush
    // with the toolbar below.
    tk_.call({"grid", card, "-row", 0, "-column", i, "-sticky", "nsew", "-padx", tk::list({0, i < 3 ? 6 : 0})});
    tk_.call({"grid", "columnconfigure", cards, i, "-weight", 1});
    tk_.call({"ttk::label", card + ".title", "-text", card_specs[i].title, "-style", "KpiTitle.TLabel"});
    tk_.call({"pack", card + ".title", "-anchor", "w"});
    tk_.call({"ttk::label", card + ".value", "-textvariable", runtime_vars_[card_specs[i].key].name(), "-style",
              "KpiValue.TLabel", "-wraplength", card_specs[i].wrap});
    tk_.call({"pack", card + ".value", "-anchor", "w", "-pady", tk::list({2, 0})});
  }

  const std::string toolbar = page_ + ".toolbar";
  tk_.call({"ttk::frame", toolbar, "-style", "Panel.TFrame", "-padding", tk::list({10, 7})});
  tk_.call({"pack", toolbar, "-side", "top", "-fill", "x", "-pady", tk::list({0, 7})});
  tk_.call({"ttk::label", toolbar + ".note", "-text",
            "Die Darstellung verwendet den Zeitraumfilter aus dem Tab „Überblick“.",
            "-style", "Muted.TLabel"});
  tk_.call({"pack", toolbar + ".note", "-side", "left"});
  reset_button_ = toolbar + ".reset";
  tk_.call({"ttk::button", reset_button_, "-text", "Gesamten Zeitraum anzeigen", "-command",
            owner_.command([this] {
              // Without a callback the button stays clickable and does nothing.
              if (reset_filters_) reset_filters_();
            })});
  tk_.call({"pack", reset_button_, "-side", "right"});

  const std::string split = page_ + ".split";
  tk_.call({"ttk::panedwindow", split, "-orient", "vertical"});
  tk_.call({"pack", split, "-side", "top", "-fill", "both", "-expand", 1});
  runtime_chart_host_ = split + ".chart";
  tk_.call({"ttk::frame", runtime_chart_host_, "-style", "Panel.TFrame"});
  const std::string table_panel = split + ".table";
  tk_.call({"ttk::frame", table_panel, "-style", "Panel.TFrame", "-padding", tk::list({8, 6})});
  // The weights divide spare height: of 100 extra pixels the chart pane gets about 40 and the
  // table pane about 60.
  tk_.call({split, "add", runtime_chart_host_, "-weight", 2});
  tk_.call({split, "add", table_panel, "-weight", 3});
  runtime_canvas_ = std::make_unique<FigurePanel>(tk_, runtime_chart_host_, ui::PANEL);
  // The figure asks for the height its title, legend and axis need (its
  // layout is checked down to 120 px); the table takes what is left, and both
  // share what the window has beyond that.
  tk_.call({runtime_canvas_->canvas(), "configure", "-width", 1, "-height", 160});

  tk_.call({"ttk::label", table_panel + ".note", "-textvariable", runtime_vars_["note"].name(), "-style",
            "Muted.TLabel", "-wraplength", 1050, "-justify", "left", "-anchor", "w"});
  tk_.call({"pack", table_panel + ".note", "-side", "top", "-fill", "x", "-pady", tk::list({0, 6})});
  // A wrap length wider than the panel would cut the note off in a small
  // window: it wraps at 1050 pixels or the panel's width, whichever is less.
  owner_.bind(table_panel + ".note", "<Configure>", "%w", [this, note = table_panel + ".note"](const tk::CallArgs& a) {
    const long long width = a.integer(0);
    // Widths of 20 pixels or less are skipped, as they come from a label that has no real size
    // yet. A width of 700 wraps at 700, one of 1400 at 1050.
    if (width > 20) tk_.try_call({note, "configure", "-wraplength", std::min<long long>(1050, width)});
  });
  runtime_table_ = std::make_unique<SortableTable>(tk_, table_panel, period_columns());
  tk_.call({"pack", runtime_table_->path(), "-side", "top", "-fill", "both", "-expand", 1});
  // Like the figure, the table asks for little height: the panes share it 2 : 3.
  tk_.call({runtime_table_->body(), "configure", "-height", 40});
}

// May be called again and again: each call replaces the texts, the table's model and the figure as
// a whole.
void RuntimeTab::_update_runtime_tab(const DashboardSummary& summary,
                                     std::shared_ptr<const std::vector<MonitoringPeriod>> periods) {
  // A null pointer becomes an empty list, so the reference below is valid and the table and figure
  // code needs no null check.
  monitoring_periods_ = periods ? std::move(periods) : std::make_shared<std::vector<MonitoringPeriod>>();
  const std::vector<MonitoringPeriod>& list = *monitoring_periods_;

  const RuntimeView view = build_runtime_view(summary, list);
  // The pairs point at strings inside `view`, which therefore has to live until the loop ends.
  for (const auto& [key, text] : {std::pair{"coverage", &view.coverage}, {"running", &view.running},
                                  {"gap", &view.gap}, {"period", &view.period}, {"note", &view.note}})
    runtime_vars_[key].set(*text);

  runtime_table_->set_model(std::make_shared<PeriodTableModel>(monitoring_periods_));
  // A new figure in place of the old one; it is drawn at the next idle moment.
  runtime_canvas_->clear();
  // Built from the same list as the table's model, so both show the same periods.
  runtime_canvas_->show(build_monitor_timeline_figure(list));
}

}  // namespace linkwacht
