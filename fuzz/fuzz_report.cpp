// The evidence report from texts an outsider controls: the log itself, the
// log file's name, the ping targets and the monitor's settings (names and
// values), any bytes, odd Unicode such as U+FFFE, U+202E or lone combining
// marks included. Only the report's public entry points are used: the report
// is written, or refused with linkwacht::Error; nothing else escapes, and a
// written report is a whole PDF.
//
// Input: sections separated by the byte 0xFF (which UTF-8 never holds):
//   log bytes | file name | ping targets, one a line | setting name | value | name | value ...
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "charts/report_pdf.h"
#include "core/parser.h"
#include "core/report.h"
#include "foundation/errors.h"
#include "fuzz_check.h"

using namespace linkwacht;
namespace fs = std::filesystem;

namespace {

std::vector<std::string_view> sections(std::string_view bytes) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t cut = bytes.find('\xFF');
    parts.push_back(bytes.substr(0, cut));
    if (cut == std::string_view::npos) return parts;
    bytes.remove_prefix(cut + 1);
  }
}

// A name the folder can hold: no separator, no NUL, not "." or "..".
std::string file_name(std::string_view text) {
  std::string name;
  for (const char c : text.substr(0, 200))
    if (c != '/' && c != '\0') name += c;
  if (name.empty() || name == "." || name == "..") name = "Linkwacht Log.txt";
  return name;
}

// One folder per process for the log and the report, removed at exit.
struct WorkFolder {
  fs::path path = fs::temp_directory_path() / ("linkwacht-fuzz-report-" + std::to_string(::getpid()));
  WorkFolder() { fs::create_directories(path / "logs"); }
  ~WorkFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const fs::path& work_folder() {
  static const WorkFolder folder;
  return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts =
      sections(std::string_view(reinterpret_cast<const char*>(data), size));
  const fs::path folder = work_folder() / "logs";
  const fs::path log = folder / file_name(parts.size() > 1 ? parts[1] : std::string_view());
  std::ofstream(log, std::ios::binary).write(parts[0].data(), static_cast<std::streamsize>(parts[0].size()));

  ParseResult parsed = parse_log_bytes(std::string(parts[0]), log);
  if (parts.size() > 2) {
    std::vector<std::string> targets;
    std::string_view rest = parts[2];
    for (std::size_t cut; (cut = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(cut + 1))
      targets.emplace_back(rest.substr(0, cut));
    targets.emplace_back(rest);
    if (parsed.sessions.empty()) parsed.sessions.push_back(MonitoringSession{log});
    parsed.sessions.front().ping_targets = std::move(targets);
  }
  SourceCandidate candidate;
  candidate.folder = folder;
  candidate.config_file = work_folder() / "user.config";
  for (std::size_t i = 3; i + 1 < parts.size(); i += 2)
    candidate.settings.emplace_back(std::string(parts[i]), std::string(parts[i + 1]));

  const fs::path pdf = work_folder() / "Bericht.pdf";
  std::error_code ec;
  fs::remove(pdf, ec);
  bool written = false;
  try {
    const ReportData report = build_report_data(parsed, folder, candidate, ReportFilter{});
    write_report_pdf(report, pdf);
    written = true;
  } catch (const Error& error) {
    FUZZ_CHECK(std::string_view(error.what()).size() > 0);
  }
  if (written) {
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    FUZZ_CHECK(bytes.starts_with("%PDF-"));
    FUZZ_CHECK(bytes.find("%%EOF", bytes.size() > 64 ? bytes.size() - 64 : 0) != std::string::npos);
  } else {
    FUZZ_CHECK(!fs::exists(pdf, ec));
  }
  fs::remove(log, ec);
  return 0;
}
