// The "Störungsmeldungen" tab: the user's fault reports to the provider and
// the monthly fee, kept in the program's own store, and for the selected
// report the days after its repair window as the logs show them, with the
// statutory amounts, the sum and the rule's conditions beneath.
//
// Every change is written through the store's atomic save before the tab
// shows it: what the window lists is what the file holds. A save that fails
// leaves the list as it was (and an open dialog open, with what was typed).
// The count uses every parsed outage, whatever the overview's filter says.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/fault_reports.h"
#include "core/views/compensation.h"
#include "gui/table_widget.h"
#include "gui/tabs/tab.h"
#include "gui/text_vars.h"
#include "gui/tooltip.h"

namespace linkwacht {

namespace detail {
struct FaultReportsProbe;
}

class FaultReportDialog;

class FaultReportsTab : public Tab {
 public:
  // The sentences beneath the day table scroll past this many lines.
  static constexpr int MAX_NOTE_LINES = 10;
  // What the page keeps for the list and the day table before the sentences get a line more.
  static constexpr int RESERVED_HEIGHT = 400;

  // Reads the store at `store` (the window passes fault_reports_path()); a
  // damaged one is set aside by the store and told once the window is on the
  // screen.
  FaultReportsTab(WindowContext& window, std::string page, std::filesystem::path store);
  ~FaultReportsTab() override;

  // A new folder or new logs: the days are counted again.
  void loaded() override { _recount(); }

  // The buttons' acts.
  void _add_report();
  void _edit_report();
  // Asks first.
  void _delete_report();
  // The fee field's text into the store ("" removes the fee).
  void _apply_fee();
  // The law's official text in the system's browser.
  void _open_law();
  // The report list's selection changed.
  void _report_selected();

  // What tests look at.
  const std::string& report_tree() const { return report_tree_; }
  SortableTable& day_table() { return *day_table_; }
  const TextVarGroup& vars() const { return vars_; }
  const std::string& fee_entry() const { return fee_entry_; }
  const std::string& law_link() const { return law_link_; }
  // The sentences beneath the day table (a read-only text widget).
  const std::string& notes_text() const { return notes_text_; }
  const std::string& disclaimer() const { return disclaimer_; }
  const std::string& add_button() const { return add_button_; }
  const std::string& edit_button() const { return edit_button_; }
  const std::string& delete_button() const { return delete_button_; }
  const std::string& fee_button() const { return fee_button_; }
  const FaultReportBook& book() const { return book_; }
  // The open add or edit dialog's window.
  std::optional<std::string> dialog() const;
  // The id of the selected report ("" for none).
  std::string selected_id() const;

 private:
  friend struct detail::FaultReportsProbe;

  void _build();
  void _build_list(const std::string& pane);
  void _build_days(const std::string& pane);
  void _build_notes(const std::string& pane);
  // Writes `book` to the store; on success it becomes the tab's book and the
  // days are counted again. False (after a message over `parent`) when the
  // save failed: the tab's book stays as it was.
  bool _store(FaultReportBook book, const std::string& parent);
  // The logs of the current evaluation, then _refresh.
  void _recount();
  // The counts of every report for the logs and the fee, then the list
  // (selecting the report with this id, else the latest) and its days.
  void _refresh(const std::string& select_id);
  void _fill_list(const std::string& select_id);
  void _show_days();
  void _set_notes();
  void _show_load_message();
  void _open_dialog(const FaultReport& report, bool is_new);
  // The dialog's "Speichern": the fields checked, the report stored, the dialog closed.
  void _dialog_saved();
  void _close_dialog();
  // Wrap lengths of the labels under the day table for the pane's width now.
  void _fit_labels(long long width);
  // The sentences' height for their width now.
  void _fit_notes();

  std::filesystem::path store_;
  FaultReportBook book_;
  std::string load_message_;
  tk::Timer load_message_timer_;
  std::unique_ptr<CompensationLogs> logs_;
  CompensationOverview overview_;
  // Report ids in list order (by receipt); the tree list's item ids are "r" + index into this.
  std::vector<std::string> list_ids_;

  TextVarGroup vars_;
  std::string report_tree_;
  std::string fee_entry_;
  std::string fee_button_;
  std::string add_button_, edit_button_, delete_button_;
  std::string law_link_;
  std::string notes_text_;
  std::string disclaimer_;
  std::vector<std::string> wrapped_labels_;
  std::vector<std::unique_ptr<HoverTip>> tips_;
  std::unique_ptr<SortableTable> day_table_;

  std::unique_ptr<FaultReportDialog> dialog_;
  // The dialog's own buttons close it: its commands go a moment later.
  std::unique_ptr<FaultReportDialog> closed_dialog_;
  tk::Timer dialog_cleanup_;
};

namespace detail {
struct FaultReportsProbe {
  static bool load_message_pending(const FaultReportsTab& tab) { return tab.load_message_timer_.pending(); }
};
}  // namespace detail

}  // namespace linkwacht
