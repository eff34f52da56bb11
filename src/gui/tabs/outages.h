// The "Ausfälle" tab: the table of the filtered outages with its detail pane,
// the column chooser, the wrap toggle and the export of the filtered outages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "table_widget.h"
#include "tabs/tab.h"

namespace linkwacht {

class OutagesTab : public Tab {
 public:
  // `wrap_var` belongs to the window: the view menu's check entry, built
  // before the tabs, shows and sets it.
  OutagesTab(WindowContext& window, std::string page, tk::BoolVar& wrap_var);

  // From the overview's filter step: the outages of the current filter.
  void show_outages(std::shared_ptr<const std::vector<Outage>> outages);
  void _export_data();
  void _set_wrap();
  void _choose_columns();
  void optimize_widths();

  // The outage table; null until the tab builds one.
  SortableTable* table() { return table_.get(); }

 private:
  void _build_outages();

  tk::BoolVar& wrap_var_;
  std::shared_ptr<const std::vector<Outage>> filtered_outages_ = std::make_shared<std::vector<Outage>>();
  std::unique_ptr<SortableTable> table_;
};

}  // namespace linkwacht
