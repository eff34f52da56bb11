// The main window's shell: window settings, styles, menus, header, status
// bar, the notebook with its seven tabs, loading, the change poll, the log
// folder choice and closing. Each tab is a class of its own (tabs/); the
// shell reaches them through their small interfaces only.
//
// Loading, the report and the update check are tasks of the window (tk/tasks.h):
// the window stays responsive while a large folder is read, and the finished
// evaluation is handed to the tabs on the window's thread, in the fixed
// loading order. The tasks go with the window; their threads are joined when
// the interpreter ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/evaluation.h"
#include "gui/tabs/tab.h"
#include "gui/tk/interp.h"
#include "gui/tk/tasks.h"
#include "gui/tooltip.h"

namespace linkwacht {

struct UpdateStatus;  // the update check's result, defined with the update check
class OverviewTab;
class RuntimeTab;
class OutagesTab;
class QualityTab;
class FaultReportsTab;
class SettingsTab;
class HelpTab;

namespace detail {
struct AppProbe;
// Test-only: runs at the start of every change-poll round, inside the
// round's error handling, so an exception it throws stands for any fault of
// a round. An empty function (the default) does nothing.
void set_before_poll_hook(std::function<void()> hook);
}  // namespace detail

class LinkwachtApp final : public WindowContext {
 public:
  static constexpr int POLL_INTERVAL_MS = 30000;

  // Builds the whole window on the interpreter's main window ".", starts the
  // first load, the update check and the change poll.
  LinkwachtApp(tk::Interp& tk, const std::optional<std::filesystem::path>& source,
               bool skip_update_check = false);
  ~LinkwachtApp();
  LinkwachtApp(const LinkwachtApp&) = delete;
  LinkwachtApp& operator=(const LinkwachtApp&) = delete;

  // ---- WindowContext ------------------------------------------------------
  tk::Interp& tk() override { return tk_; }
  const Evaluation& evaluation() const override { return *evaluation_; }
  std::shared_ptr<const Evaluation> shared_evaluation() const override { return evaluation_; }
  void set_status(std::string_view text) override { status_var_.set(text); }
  void set_period(std::string_view text) override { period_var_.set(text); }
  std::string message_box(std::string_view icon, std::string_view message, std::string_view type,
                          std::string_view parent) override;
  using WindowContext::message_box;

  // ---- Shell operations ---------------------------------------------------
  // Starts a load on a worker thread; a newer load supersedes a running one.
  void _load_data();
  void _update_monitor_status();
  void _choose_source();
  void _open_source();
  void _poll_for_changes();
  void _close();
  // "Bericht erstellen …": the evidence report for the overview's filter, as
  // PDF, written on a worker thread.
  void _create_report();

  // ---- What tests and the tabs' neighbours may look at --------------------
  const std::string& root() const { return root_; }
  const std::optional<std::filesystem::path>& explicit_source() const { return explicit_source_; }
  // True from the start of a load until its result was handed to the tabs.
  bool loading() const { return loading_; }
  // True while a report is being written.
  bool reporting() const { return reporting_; }
  bool closed() const { return closed_; }
  std::string status_text() const { return status_var_.get(); }
  std::string period_text() const { return period_var_.get(); }
  const std::string& notebook() const { return notebook_; }
  bool wrap_enabled() const { return wrap_var_.get(); }

  OverviewTab& overview() { return *overview_; }
  RuntimeTab& runtime() { return *runtime_; }
  OutagesTab& outages() { return *outages_; }
  QualityTab& quality() { return *quality_; }
  FaultReportsTab& fault_reports() { return *fault_reports_; }
  SettingsTab& settings() { return *settings_; }
  HelpTab& help() { return *help_; }

 private:
  friend struct detail::AppProbe;
  void _configure_root();
  void _build_styles();
  void _build_menu();
  void _build_header();
  void _build_tabs();
  ChangeSignature _source_signature() const;
  struct LoadResult {
    std::shared_ptr<const Evaluation> evaluation;  // null when the load failed
    std::string error;
  };
  void _finish_load(std::uint64_t generation, std::shared_ptr<const Evaluation> result, const std::string& error);
  void _finish_report(const std::filesystem::path& path, const std::string& error);
  void _set_busy(bool busy);
  void _schedule_poll();
  void _start_update_check(bool skip);
  void _handle_update_status(const UpdateStatus& status);
  // Window icon and header logo from the assets folder; missing or broken files are left out.
  void _set_window_icon();
  std::optional<std::string> _load_logo();

  tk::Interp& tk_;
  std::string root_ = ".";
  std::optional<std::filesystem::path> explicit_source_;
  std::shared_ptr<const Evaluation> evaluation_;
  // Each file's parse result between loads, so a reload reads only what
  // changed. Shared with the load's worker thread, which may outlive the
  // window object (it is joined when the interpreter ends); the cache lets
  // one load at a time in. A log of more than 32 MiB (half a million
  // outages and more) is read anew by each load instead: kept, its outages
  // would be held twice, and it is the file a running monitor writes to.
  static constexpr std::uintmax_t CACHED_FILE_LIMIT = 32u << 20;
  std::shared_ptr<ParseCache> parse_cache_ = std::make_shared<ParseCache>(CACHED_FILE_LIMIT);
  ChangeSignature last_signature_;
  // Set once the window is being closed; results that arrive later are dropped.
  std::atomic<bool> closed_{false};
  tk::StringVar status_var_;
  tk::StringVar period_var_;
  tk::BoolVar wrap_var_;
  tk::Owner owner_;
  std::vector<tk::Image> images_;  // icon and logo: they live as long as the window
  std::string status_dot_;
  std::string notebook_;
  std::string refresh_button_;
  std::unique_ptr<HoverTip> refresh_tip_;

  std::unique_ptr<OverviewTab> overview_;
  std::unique_ptr<RuntimeTab> runtime_;
  std::unique_ptr<OutagesTab> outages_;
  std::unique_ptr<QualityTab> quality_;
  std::unique_ptr<FaultReportsTab> fault_reports_;
  std::unique_ptr<SettingsTab> settings_;
  std::unique_ptr<HelpTab> help_;
  std::vector<Tab*> tabs_;  // in notebook order

  std::uint64_t load_generation_ = 0;
  std::uint64_t loads_finished_ = 0;
  bool loading_ = false;
  bool reporting_ = false;
  // Loads, reports and the update check; a result that arrives after the
  // window object is gone is dropped.
  tk::TaskGroup tasks_;

  // The update check starts once the first load is shown, so that its notice
  // is not overwritten by the load's status text.
  std::optional<bool> update_check_waiting_;

  int poll_interval_ms_ = POLL_INTERVAL_MS;
  tk::Timer poll_timer_;
  // Holds the expiry refusal back until the window is on the screen.
  tk::Timer refusal_timer_;
};

namespace detail {
// Test-only: the window's inner state that the window tests look at.
struct AppProbe {
  // How many loads finished (successfully or not) since construction.
  static std::uint64_t loads_finished(const LinkwachtApp& app) { return app.loads_finished_; }
  static const ChangeSignature& last_signature(const LinkwachtApp& app) { return app.last_signature_; }
  static const std::string& status_dot(const LinkwachtApp& app) { return app.status_dot_; }
  static const std::string& refresh_button(const LinkwachtApp& app) { return app.refresh_button_; }
  static const HoverTip& refresh_tip(const LinkwachtApp& app) { return *app.refresh_tip_; }
  static int poll_interval_ms(const LinkwachtApp& app) { return app.poll_interval_ms_; }
  static bool poll_pending(const LinkwachtApp& app) { return app.poll_timer_.pending(); }
  static std::size_t image_count(const LinkwachtApp& app) { return app.images_.size(); }
};
}  // namespace detail

}  // namespace linkwacht
