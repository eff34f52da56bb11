// The loading sequence, the monitor status, the change poll, the log folder
// choice and closing.
//
// A load reads and parses as a task of the window (tk/tasks.h) and hands one
// finished Evaluation back to the window's thread; everything the user sees is then set
// on the window's thread in the fixed order: the folder, the overview's
// filter (which fills the outage and runtime tabs), the data notes, the
// monitor status and the settings tab.
#include <algorithm>
#include <exception>

#include "charts/palette.h"
#include "charts/report_pdf.h"
#include "core/cli.h"
#include "core/formatters.h"
#include "core/paths.h"
#include "core/report.h"
#include "core/source_detection.h"
#include "foundation/platform/file_manager.h"
#include "foundation/text.h"
#include "gui/app.h"
#include "gui/save_dialog.h"
#include "gui/tabs/overview.h"

namespace linkwacht {

using namespace ui;

namespace {

constexpr std::string_view MIDDLE_DOT = " · ";

std::function<void()>& before_poll_hook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void detail::set_before_poll_hook(std::function<void()> hook) { before_poll_hook() = std::move(hook); }

ChangeSignature LinkwachtApp::_source_signature() const {
  return source_signature(evaluation_->source, evaluation_->source_candidate);
}

void LinkwachtApp::_load_data() {
  if (closed_) return;
  const std::uint64_t generation = ++load_generation_;
  loading_ = true;
  _set_busy(true);
  status_var_.set("Daten werden geladen …");
  try {
    tasks_.run(
        [source = explicit_source_, cache = parse_cache_](const tk::StopToken&) {
          LoadResult result;
          try {
            result.evaluation = std::make_shared<const Evaluation>(evaluate_log_source(source, cache.get()));
          } catch (...) {
            result.error = unexpected_error_text(std::current_exception());
          }
          return result;
        },
        [this, generation](LoadResult result) { _finish_load(generation, std::move(result.evaluation), result.error); });
  } catch (...) {
    // The system refused the thread (no memory left): a failed load, told as
    // such, or the window would wait for its result for ever.
    _finish_load(generation, nullptr, unexpected_error_text(std::current_exception()));
  }
}

void LinkwachtApp::_finish_load(std::uint64_t generation, std::shared_ptr<const Evaluation> result,
                                const std::string& error) {
  // A newer load was started meanwhile: its result is the one to show.
  if (generation != load_generation_ || closed_) return;
  loading_ = false;
  ++loads_finished_;
  if (!reporting_) _set_busy(false);
  // Whatever the first load gave, the update check follows it.
  const auto start_update_check = [this] {
    if (!update_check_waiting_) return;
    const bool skip = *update_check_waiting_;
    update_check_waiting_.reset();
    _start_update_check(skip);
  };
  if (!result) {
    // The previous results stay. The signature is taken anyway, so that the
    // poll tries again only after the folder changed, not every 30 seconds.
    last_signature_ = _source_signature();
    status_var_.set("Die Logdaten konnten nicht geladen werden.");
    try {
      message_box("error", "Die Logdaten konnten nicht geladen werden:\n" + error);
    } catch (const tk::TclError&) {
      // The window is going away; nothing left to tell.
    }
    start_update_check();
    return;
  }
  evaluation_ = std::move(result);
  last_signature_ = evaluation_->signature;
  for (Tab* tab : tabs_) tab->loaded();
  _update_monitor_status();
  start_update_check();
}

void LinkwachtApp::_set_busy(bool busy) {
  // Only the cursor: menus, tabs and Ctrl+O stay usable while a load runs.
  tk_.try_call({root_, "configure", "-cursor", busy ? "watch" : ""});
}

void LinkwachtApp::_update_monitor_status() {
  const bool running = is_linkwacht_monitor_running();
  const std::size_t n = evaluation_->parsed.files_read.size();
  std::string_view colour;
  std::string text;
  if (running) {
    colour = TEAL;
    text = "Linkwacht Monitor läuft" + std::string(MIDDLE_DOT) + count_text(static_cast<std::int64_t>(n), "Logdatei", "Logdateien") +
           " aus " + path_text(evaluation_->source);
  } else if (n > 0) {
    colour = ORANGE;
    text = "Linkwacht Monitor läuft derzeit nicht" + std::string(MIDDLE_DOT) +
           count_text(static_cast<std::int64_t>(n), "vorhandene Logdatei", "vorhandene Logdateien") + " ausgewertet";
  } else {
    colour = RED;
    text = "Monitor nicht aktiv und keine Logdateien gefunden";
  }
  status_var_.set(text);
  tk_.call({status_dot_, "delete", "all"});
  tk_.call({status_dot_, "create", "oval", 2, 2, 12, 12, "-fill", colour, "-outline", ""});
  for (Tab* tab : tabs_) tab->monitor_status_changed(running);
}

void LinkwachtApp::_poll_for_changes() {
  // A window destroyed by other means than _close polls no more either.
  if (closed_ || !tk_.alive()) return;
  try {
    if (const auto& hook = before_poll_hook()) hook();
    // While a load runs, its own result brings the new state.
    if (!loading_) {
      if (_source_signature() != last_signature_) {
        _load_data();
      } else {
        _update_monitor_status();
      }
    }
  } catch (...) {
    // One failed round must not end the poll: the next one tries again. Data
    // problems become notes during loading, so this is an unexpected fault;
    // the status bar says so instead of a box every 30 seconds.
    status_var_.set("Automatische Aktualisierung fehlgeschlagen: " +
                    unexpected_error_text(std::current_exception()));
  }
  // Measured from the end of this round.
  if (!closed_ && tk_.alive()) _schedule_poll();
}

void LinkwachtApp::_choose_source() {
  std::error_code error;
  const std::filesystem::path& source = evaluation_->source;
  const std::filesystem::path initial =
      !source.empty() && std::filesystem::is_directory(source, error) ? source : home_dir();
  const std::string chosen = tk_.call({"tk_chooseDirectory", "-parent", root_, "-title",
                                       "Linkwacht-Monitor-Logordner wählen", "-initialdir", initial});
  if (chosen.empty()) return;
  const std::filesystem::path chosen_path = path_from_utf8(chosen);
  explicit_source_ = std::filesystem::absolute(chosen_path, error);
  if (error) explicit_source_ = chosen_path;
  _load_data();
}

void LinkwachtApp::_open_source() {
  std::error_code error;
  if (!std::filesystem::exists(evaluation_->source, error)) {
    message_box("error", "Der Logordner existiert nicht.", "ok", "");
    return;
  }
  if (!platform::open_folder_in_file_manager(evaluation_->source)) {
    message_box("error", "Der Dateimanager konnte nicht gestartet werden.", "ok", "");
  }
}

void LinkwachtApp::_close() {
  closed_ = true;
  poll_timer_.cancel();
  // Every style change (_build_styles and any later one) leaves Tk's theme
  // announcement to all widgets pending until the next idle round. Run it
  // while the widgets still exist: after the destroy it would fail against a
  // destroyed application and print a background error.
  tk_.try_call({"update", "idletasks"});
  tk_.try_call({"destroy", root_});
}

void LinkwachtApp::_schedule_poll() {
  poll_timer_.start(poll_interval_ms_, [this] { _poll_for_changes(); });
}

void LinkwachtApp::_create_report() {
  if (reporting_ || closed_) return;
  if (const std::optional<std::string> refusal = overview_->date_refusal()) {
    message_box("warning", *refusal);
    return;
  }
  const ReportFilter filter = overview_->current_filter();
  if (const std::optional<std::string> refusal = filter_refusal(filter)) {
    message_box("warning", *refusal);
    return;
  }
  // The form is a type of the save dialog: the full report first, as the default.
  constexpr const char* kFull = "Bericht (vollständig)";
  constexpr const char* kShort = "Bericht (Kurzform)";
  std::string chosen_type;
  const std::string chosen =
      ask_save_file(tk_, root_, "Bericht erstellen", "Linkwacht-Bericht.pdf", {{kFull, ".pdf"}, {kShort, ".pdf"}},
                    &chosen_type);
  if (chosen.empty()) return;
  const ReportForm form = chosen_type == kShort ? ReportForm::short_form : ReportForm::full;
  const std::filesystem::path path = path_from_utf8(chosen);
  reporting_ = true;
  _set_busy(true);
  status_var_.set("Bericht wird erstellt …");
  // The evaluation is shared with the worker: a load that replaces it meanwhile
  // leaves the report's data as it was when the user asked for it.
  try {
    tasks_.run(
        [evaluation = evaluation_, filter, path, form](const tk::StopToken&) {
          std::string error;
          try {
            create_report(std::shared_ptr<const ParseResult>(evaluation, &evaluation->parsed), evaluation->source,
                          evaluation->source_candidate, filter, path, form);
          } catch (const Error& e) {
            error = report_write_failure(path, e);  // one sentence naming the file and the reason
          } catch (...) {
            error = unexpected_error_text(std::current_exception());
          }
          return error;
        },
        [this, path](const std::string& error) { _finish_report(path, error); });
  } catch (...) {
    _finish_report(path, unexpected_error_text(std::current_exception()));
  }
}

void LinkwachtApp::_finish_report(const std::filesystem::path& path, const std::string& error) {
  reporting_ = false;
  if (!loading_) _set_busy(false);
  if (closed_) return;
  try {
    if (error.empty()) {
      status_var_.set("Bericht gespeichert: " + path_text(path));
      message_box("info", "Der Bericht wurde gespeichert:\n" + path_text(path));
    } else {
      status_var_.set("Der Bericht konnte nicht erstellt werden.");
      // A write failure already says which report and why; anything else gets the heading.
      message_box("error", error.starts_with("Der Bericht ") ? error : "Der Bericht konnte nicht erstellt werden:\n" + error);
    }
  } catch (const tk::TclError&) {
    // The window is going away; nothing left to tell.
  }
}

}  // namespace linkwacht
