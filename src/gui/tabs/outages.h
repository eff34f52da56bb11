// The "Ausfälle" tab: the table of the filtered outages with its detail pane,
// the column chooser, the wrap toggle and the export of the filtered outages.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/row_models.h"
#include "gui/table_widget.h"
#include "gui/tabs/tab.h"
#include "gui/tk/tasks.h"
#include "gui/text_vars.h"
#include "gui/tooltip.h"

namespace linkwacht {

namespace detail {
struct OutagesProbe;
}

class OutagesTab : public Tab {
 public:
  static constexpr std::string_view DEFAULT_FILE_NAME = "Linkwacht-Ausfaelle.csv";

  // `wrap_var` belongs to the window: the view menu's check entry, built
  // before the tabs, shows and sets it.
  OutagesTab(WindowContext& window, std::string page, tk::BoolVar& wrap_var);
  // A running export goes on to its end (its file is then complete or not
  // there at all, never cut off); its result box is dropped.
  ~OutagesTab() override;

  // From the overview's filter step: the outages of the current filter.
  void show_outages(std::shared_ptr<const OutageSelection> outages);
  void show_outages(std::shared_ptr<const std::vector<Outage>> outages);
  void _export_data();
  void _set_wrap();
  void _toggle_wrap();
  void _choose_columns();
  void optimize_widths();
  void _show_outage_detail(std::optional<std::size_t> row);

  // Writes the filtered outages to `chosen` (the save dialog's answer) on a
  // worker thread; the result box follows on the window's thread.
  void _export_to(const std::string& chosen);

  // The outage table; null until the tab builds one.
  SortableTable* table() { return table_.get(); }

 private:
  friend struct detail::OutagesProbe;
  struct ColumnChooser {
    explicit ColumnChooser(tk::Interp& tk) : owner(tk) {}
    std::string path;
    std::vector<std::unique_ptr<tk::BoolVar>> checks;
    tk::Owner owner;
  };

  void _build_outages();
  void _build_detail(const std::string& pane);
  void _apply_columns();
  void _close_columns();
  void _export_finished(const std::string& chosen, const std::string& error);

  tk::BoolVar& wrap_var_;
  std::shared_ptr<const OutageSelection> filtered_outages_ = std::make_shared<const OutageSelection>();
  std::unique_ptr<SortableTable> table_;
  std::shared_ptr<const OutageTableModel> model_;
  TextVarGroup detail_vars_;
  std::vector<std::unique_ptr<HoverTip>> tips_;
  std::unique_ptr<ColumnChooser> chooser_;
  // The chooser's own button closes it: its commands go a moment later.
  tk::Timer chooser_cleanup_;
  std::unique_ptr<ColumnChooser> closed_chooser_;

  // Running exports; their result boxes go with the tab.
  tk::TaskGroup exports_{tk_};
};

namespace detail {
// Test-only: the tab's inner state that its tests look at.
struct OutagesProbe {
  static const TextVarGroup& detail_vars(const OutagesTab& tab) { return tab.detail_vars_; }
  // The column chooser's window while it is open.
  static std::optional<std::string> column_dialog(const OutagesTab& tab) {
    return tab.chooser_ ? std::optional(tab.chooser_->path) : std::nullopt;
  }
  // From the start of an export until its result box was shown (or dropped).
  static bool exporting(const OutagesTab& tab) { return tab.exports_.running() > 0; }
};
}  // namespace detail

}  // namespace linkwacht
