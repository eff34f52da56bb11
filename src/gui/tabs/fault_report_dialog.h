// The dialog that adds or edits one fault report: the day and optional time
// the provider received it, the ticket number, a note and the optional day
// the provider says it was fixed. Modal over the main window, but not a
// nested event loop: the caller reads the fields on "Speichern", says in
// German what is wrong and keeps the dialog open until the report is stored.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/fault_reports.h"
#include "gui/tk/interp.h"

namespace linkwacht {

class FaultReportDialog {
 public:
  // `report`: the report to edit, or a new one (its id already given). `save`
  // runs on "Speichern" (and Return), `close` on "Abbrechen", Escape and the
  // window's close button; both are the caller's to act on.
  FaultReportDialog(tk::Interp& tk, const FaultReport& report, bool is_new, std::function<void()> save,
                    std::function<void()> close);
  ~FaultReportDialog();
  FaultReportDialog(const FaultReportDialog&) = delete;
  FaultReportDialog& operator=(const FaultReportDialog&) = delete;

  const std::string& path() const { return path_; }
  // An entry field by its name: received_day, received_time, ticket, note, fixed_on.
  std::string entry(const std::string& name) const { return path_ + ".content." + name; }
  std::string save_button() const { return path_ + ".content.buttons.save"; }
  std::string cancel_button() const { return path_ + ".content.buttons.cancel"; }

  // The report the fields describe, or the German reason why they do not
  // describe one (the first field that is wrong, named).
  struct Entered {
    std::optional<FaultReport> report;
    std::string error;
    std::string field;  // the entry to give the focus to
  };
  Entered entered() const;
  // Releases the grab and destroys the window (its commands stay until the dialog object goes).
  void destroy();

 private:
  tk::Interp& tk_;
  tk::Owner owner_;
  FaultReport report_;
  std::function<void()> close_;
  std::string path_;
};

}  // namespace linkwacht
