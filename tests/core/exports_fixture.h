// Four outages that cover the export's edge cases, and helpers for reading
// files back. The expected files in tests/data/exports were written by hand
// for exactly these outages.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/exports/exports.h"
#include "core/models.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"
#include "temp_dir.h"

namespace linkwacht::testing {

inline std::vector<Outage> sample_outages() {
  Outage provider;
  provider.start = make_datetime(2024, 3, 22, 10, 15, 0);
  provider.duration_seconds = 45;
  provider.cause = Cause::provider;
  provider.router_ip = "192.168.178.1";
  provider.router_latency_ms = 3;
  provider.source_file = std::filesystem::path("/var/logs") / "Linkwacht Log 2024-03-22.txt";

  // Duration-only line: no start, more than a day long, nothing from the router.
  Outage without_start;
  without_start.duration_seconds = 26 * 3600 + 3 * 60 + 4;
  without_start.cause = Cause::lan;
  without_start.source_file = std::filesystem::path("/var/logs") / path_from_utf8("Linkwacht Log März.txt");
  without_start.data_note = "Startzeit fehlt im Originalprotokoll";

  // Crosses the year; router address present but empty, latency 0, no file;
  // blanks at both ends and a ";" in the note.
  Outage year_end;
  year_end.start = make_datetime(2024, 12, 31, 23, 59, 30);
  year_end.duration_seconds = 60;
  year_end.cause = Cause::unknown;
  year_end.router_ip = "";
  year_end.router_latency_ms = 0;
  year_end.data_note = " Router; neu gestartet ";

  // A TAB in the file name, quotes, markup characters, backslash, slash and
  // a line feed in the note.
  Outage awkward;
  awkward.start = make_datetime(2025, 1, 1, 8, 0, 0);
  awkward.duration_seconds = 5;
  awkward.cause = Cause::provider;
  awkward.router_ip = "10.0.0.1";
  awkward.router_latency_ms = 12;
  awkward.source_file = std::filesystem::path("/var/logs") / "Tab\there.txt";
  awkward.data_note = "Meldung \"Timeout\" & <Fehler> \\ / Zeile2\nEnde";

  return {provider, without_start, year_end, awkward};
}

inline std::filesystem::path export_data(const std::string& name) {
  return std::filesystem::path(LINKWACHT_TEST_DATA) / "exports" / name;
}

// Text-mode files (JSON, XML) are kept with LF; the writer uses the platform's separator.
inline std::string expected_text(const std::string& name, bool text_mode) {
  const std::string bytes = read_bytes(export_data(name));
  return text_mode ? to_platform_newlines(bytes) : bytes;
}

// Names of everything in `folder`, to prove that no temporary file stayed behind.
inline std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace linkwacht::testing
