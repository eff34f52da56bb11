// The evidence report as an A4 PDF: title block, key figures with how they
// were counted, the two figures as vector graphics, outage days, every
// outage, log gaps, data notes, the monitor's settings and the checksums of
// the log files. Fonts embedded; "Seite n von m" at the foot of every page.
//
// The window calls, on a worker thread, with the overview's current filter:
//   ReportFilter filter{start_date, end_date, cause_code, minimum_seconds};
//   create_report(parsed, folder, candidate, filter, "/home/x/Bericht.pdf");
// `parsed` and `candidate` must stay unchanged until it returns; it throws
// linkwacht::Error with a German message.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "charts/plot/figure.h"
#include "core/models.h"
#include "core/report.h"
#include "core/source_detection.h"

namespace linkwacht {

// Writes `data` to `path` atomically (temporary file beside it, then
// renamed). Throws Error(ErrorKind::os_error or render_error, German
// message: a failed write names `path` and the system's reason); `path` then
// keeps its previous content.
void write_report_pdf(const ReportData& data, const std::filesystem::path& path);

// build_report_data (now) + write_report_pdf: the whole report from one
// parse. Safe on a worker thread: touches no window state and measures its
// text with fonts of its own.
void create_report(std::shared_ptr<const ParseResult> parsed, const std::filesystem::path& folder,
                   const std::optional<SourceCandidate>& candidate, const ReportFilter& filter,
                   const std::filesystem::path& path);

// The overview's dashboard figure for the report's filter.
plot::Figure report_dashboard_figure(const ReportData& data);

}  // namespace linkwacht
