// The "Datenqualität" tab: every note the parser made, sortable.
//
// The list keeps a copy of its rows in display order beside the tree list:
// sorting 50,000 notes then needs no call per row to read cells back, and
// the new order goes to the tree list in one call.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/models.h"
#include "core/views/quality.h"
#include "gui/tabs/tab.h"
#include "gui/tooltip.h"

namespace linkwacht {

class QualityTab : public Tab {
 public:
  static constexpr int HEADER_TIP_DELAY_MS = 500;
  // Column keys in display order.
  static constexpr std::array<std::string_view, 4> COLUMNS = QUALITY_COLUMNS;

  QualityTab(WindowContext& window, std::string page);
  ~QualityTab() override;

  void loaded() override { _populate_quality(); }
  void _populate_quality();
  // Replaces all rows by these notes, in their order.
  void show_warnings(const std::vector<ParseWarning>& warnings);
  void _sort_warning_tree(std::string_view key);
  void _warning_xscrolled(const std::string& first, const std::string& last);
  // Pointer position in the tree list's own coordinates.
  void _warning_header_motion(int x, int y);
  void _warning_header_leave();

  const std::string& warning_tree() const { return warning_tree_; }
  // Shown only while the columns are wider than the list.
  const std::string& warning_xscrollbar() const { return warning_xscrollbar_; }
  // The chosen note in full, below the list.
  const std::string& detail_label() const { return detail_label_; }
  const std::optional<std::string>& warning_sort_key() const { return warning_sort_key_; }
  bool warning_sort_reverse() const { return warning_sort_reverse_; }
  const std::string& warning_hover_column() const { return warning_hover_column_; }
  const ToolTip& warning_header_tip() const { return *warning_header_tip_; }
  bool header_tip_pending() const { return warning_header_after_.pending(); }

 private:
  struct Row {
    tk::Obj id;
    std::array<std::string, 4> cells;
  };

  void _build_quality();
  void _set_headings();
  void _fit_file_column();
  void _fit_message_column();
  void _show_selected_note();

  std::string warning_tree_;
  std::string warning_xscrollbar_;
  std::string detail_label_;
  std::vector<Row> rows_;  // in display order
  std::optional<std::string> warning_sort_key_;
  bool warning_sort_reverse_ = false;
  std::unique_ptr<ToolTip> warning_header_tip_;
  tk::Timer warning_header_after_;
  std::string warning_hover_column_;
};

}  // namespace linkwacht
