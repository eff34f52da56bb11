// What a tab of the main window sees of the window, and what the window sees
// of a tab.
//
// The window (the shell) builds each tab on its notebook page and hands it a
// WindowContext: the interpreter, the current evaluation, the status bar and
// message boxes. A tab owns its widgets' state, variables, traces, commands
// and images (through its tk::Owner); they go when the tab goes. Tabs never
// reach into each other: the overview's filter step hands its outcome to the
// shell, which passes it on to the outage table and the runtime tab.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/evaluation.h"
#include "core/models.h"
#include "gui/tk/interp.h"

namespace linkwacht {

class WindowContext {
 public:
  virtual tk::Interp& tk() = 0;
  // The evaluation of the last finished load; an empty one before the first.
  // Replaced as a whole by every load: do not keep references across loads.
  virtual const Evaluation& evaluation() const = 0;
  // The same evaluation shared: results that point into it (a filter's
  // selection of outages) keep it alive past the next load.
  virtual std::shared_ptr<const Evaluation> shared_evaluation() const = 0;
  // The status bar's text (left) and observed period (right).
  virtual void set_status(std::string_view text) = 0;
  virtual void set_period(std::string_view text) = 0;
  // A message box titled with the program's name; `parent` "" lets Tk choose
  // the main window. Returns the pressed button's name ("ok", "yes", ...).
  virtual std::string message_box(std::string_view icon, std::string_view message, std::string_view type,
                                  std::string_view parent) = 0;
  std::string message_box(std::string_view icon, std::string_view message) {
    return message_box(icon, message, "ok", ".");
  }

 protected:
  ~WindowContext() = default;
};

// One application of the overview's filter. The lists are shared, not
// copied, with the tabs that show them; the outages are a selection read in
// place in the parse result.
struct FilterOutcome {
  std::shared_ptr<const OutageSelection> filtered_outages;
  std::shared_ptr<const std::vector<MonitoringPeriod>> monitoring_periods;
  DashboardSummary summary;
};

class Tab {
 public:
  virtual ~Tab() = default;
  Tab(const Tab&) = delete;
  Tab& operator=(const Tab&) = delete;

  // The notebook page the tab fills.
  const std::string& page() const { return page_; }
  // After every finished load, in tab order (the overview applies its filter
  // here, which reaches the outage and runtime tabs through the shell).
  virtual void loaded() {}
  // After every monitor status check: each load and each poll.
  virtual void monitor_status_changed(bool /*running*/) {}

 protected:
  Tab(WindowContext& window, std::string page) : window_(window), tk_(window.tk()), owner_(tk_), page_(std::move(page)) {}

  WindowContext& window_;
  tk::Interp& tk_;
  tk::Owner owner_;
  std::string page_;
};

}  // namespace linkwacht
