// The report's section on fault reports and compensation: for each report
// its day table from core's count, the sums and the rule's sentences.
#pragma once

#include <string_view>

#include "charts/plot/page_flow.h"
#include "core/report.h"

namespace linkwacht {

// Flows the section "<number>  Störungsmeldungen und Entschädigung" when
// `data` holds fault reports; nothing otherwise. Both forms of the report
// show it whole.
void write_compensation_section(plot::PageFlow& flow, const ReportData& data, std::string_view number);

}  // namespace linkwacht
