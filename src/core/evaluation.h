// One evaluation of a log folder: the folder settled (chosen or discovered),
// its parse result and its change signature, made together so that a reload
// can run off the window's thread and hand over one finished value.
#pragma once

#include <filesystem>
#include <optional>

#include "core/models.h"
#include "core/parser.h"
#include "core/source_detection.h"

namespace linkwacht {

// Number of log files, newest log modification time, settings file
// modification time. Equal only when all three are equal.
struct ChangeSignature {
  double log_count = -1;
  double newest_log_modified = -1;
  double config_modified = -1;
  bool operator==(const ChangeSignature&) const = default;
};

// (0, 0, 0) for a folder that does not exist; the settings member is 0 without
// a candidate, without a settings file, or when that file is gone.
ChangeSignature source_signature(const std::filesystem::path& source,
                                 const std::optional<SourceCandidate>& candidate);

struct Evaluation {
  std::optional<SourceCandidate> source_candidate;
  std::filesystem::path source;
  ParseResult parsed;
  ChangeSignature signature;
};

// Outages logged twice (same start and duration in two files, as a copied
// or overlapping log holds them) kept once, the first by file order; a
// data note per pair of files names both.
ParseResult merge_copied_outages(ParseResult parsed);

// With a chosen folder: that folder and the candidate that names it (maybe
// none). Without: the discovered candidate and its folder. Then parses the
// folder and takes its signature. Data problems become notes; an exception
// means an unexpected fault the caller reports. With a cache, only files
// that changed since the cache's last load of the same folder are read again.
Evaluation evaluate_log_source(const std::optional<std::filesystem::path>& explicit_source,
                               ParseCache* cache = nullptr);

}  // namespace linkwacht
