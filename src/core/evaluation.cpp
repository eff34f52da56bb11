#include "core/evaluation.h"

#include <algorithm>

#include "core/analytics.h"
#include "core/parser.h"
#include "foundation/file_io.h"

namespace linkwacht {

ChangeSignature source_signature(const std::filesystem::path& source,
                                 const std::optional<SourceCandidate>& candidate) {
  std::error_code error;
  // Zeros rather than the -1 defaults of ChangeSignature: a missing folder thus compares unequal
  // to a signature that was never taken. A failing existence check also ends here, as the
  // error_code overload does not throw.
  if (!std::filesystem::exists(source, error)) return {0, 0, 0};
  // A file that vanished since the listing counts with time 0; the next poll sees the change.
  const LogFilesOverview logs = overview_log_files(source);
  ChangeSignature signature{static_cast<double>(logs.count), logs.newest_modified, 0};
  if (candidate && candidate->config_file) {
    signature.config_modified = modification_time(*candidate->config_file).value_or(0.0);
  }
  return signature;
}

ParseResult merge_copied_outages(ParseResult parsed) {
  // A copy is an outage found again in another file: the outages of one
  // file (a single long log) have none, and need no marks of millions.
  const std::vector<Outage>& outages = parsed.outages;
  if (std::all_of(outages.begin(), outages.end(),
                  [&](const Outage& o) { return o.source_file == outages.front().source_file; }))
    return parsed;
  OutageStretches stretches;
  stretches.add(std::span<const Outage>(parsed.outages));
  OutageStretches::Copies copies = stretches.remove_copies();
  if (copies.positions.empty()) return parsed;
  std::size_t next = 0, kept = 0;
  for (std::size_t i = 0; i < parsed.outages.size(); ++i) {
    if (next < copies.positions.size() && copies.positions[next] == i) {
      ++next;
      continue;
    }
    if (kept != i) parsed.outages[kept] = std::move(parsed.outages[i]);
    ++kept;
  }
  parsed.outages.resize(kept);
  for (ParseWarning& note : copies.notes) parsed.warnings.push_back(std::move(note));
  return parsed;
}

Evaluation evaluate_log_source(const std::optional<std::filesystem::path>& explicit_source,
                               ParseCache* cache) {
  Evaluation evaluation;
  if (explicit_source) {
    evaluation.source = *explicit_source;
    evaluation.source_candidate = find_source_candidate_for_folder(evaluation.source);
  } else {
    evaluation.source_candidate = detect_log_folder();
    evaluation.source = evaluation.source_candidate->folder;
  }
  evaluation.parsed = merge_copied_outages(parse_log_folder(evaluation.source, {.cache = cache}));
  evaluation.signature = source_signature(evaluation.source, evaluation.source_candidate);
  return evaluation;
}

}  // namespace linkwacht
