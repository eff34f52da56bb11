// The window module's one visible symbol: the table through which the
// executable reaches the window and the PDF report (see window_module.h).
#include "charts/report_pdf.h"
#include "core/window_module.h"
#include "gui/gui.h"

namespace {

int run_gui_entry(const std::optional<std::filesystem::path>& source, bool skip_update_check) {
  return linkwacht::run_gui(source, skip_update_check);
}

const linkwacht::WindowModuleEntry kEntry{linkwacht::kWindowModuleVersion, run_gui_entry,
                                          linkwacht::write_report_pdf};

}  // namespace

LINKWACHT_MODULE_ENTRY const linkwacht::WindowModuleEntry*
linkwacht_window_entry() {
  return &kEntry;
}
