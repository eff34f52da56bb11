#include "core/evaluation.h"

#include "core/parser.h"
#include "foundation/file_io.h"

namespace linkwacht {

ChangeSignature source_signature(const std::filesystem::path& source,
                                 const std::optional<SourceCandidate>& candidate) {
  std::error_code error;
  if (!std::filesystem::exists(source, error)) return {0, 0, 0};
  // A file that vanished since the listing counts with time 0; the next poll sees the change.
  const LogFilesOverview logs = overview_log_files(source);
  ChangeSignature signature{static_cast<double>(logs.count), logs.newest_modified, 0};
  if (candidate && candidate->config_file) {
    signature.config_modified = modification_time(*candidate->config_file).value_or(0.0);
  }
  return signature;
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
  evaluation.parsed = parse_log_folder(evaluation.source, {.cache = cache});
  evaluation.signature = source_signature(evaluation.source, evaluation.source_candidate);
  return evaluation;
}

}  // namespace linkwacht
