// The overview's two German texts: an assessment of the selected period and
// a bulleted list of what to look at next.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/models.h"

namespace linkwacht {

// Returns (assessment, suggestions). `summary` covers the filtered outages;
// `total_outage_count` counts every parsed outage before the filter and
// `warning_count` every parse note. The suggestions are "• "-prefixed lines
// joined by "\n" without a trailing line end; empty when there is nothing to do.
std::pair<std::string, std::string> dashboard_insights(const DashboardSummary& summary,
                                                       std::int64_t total_outage_count,
                                                       std::int64_t warning_count);

}  // namespace linkwacht
