// Prints every record of a folder's parse result, one per line, so that two
// builds of the parser can be compared with diff: dump-parse FOLDER
#include <cstdio>
#include <string>

#include "core/formatters.h"
#include "core/parser.h"
#include "foundation/text.h"

namespace {

using namespace linkwacht;

// An empty optional becomes "-", so the field is still printed and the tab-separated columns after
// it do not shift.
std::string when(const std::optional<DateTime>& value) {
  return value ? datetime_text(*value) : "-";
}

// The test is for presence, not for the number, so a stored 0 prints as "0" and stays distinct
// from "-".
std::string number(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : "-";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Aufruf: dump-parse ORDNER\n");
    return 2;
  }
  const ParseResult r = parse_log_folder(path_from_utf8(argv[1]));
  for (const auto& f : r.files_read) std::printf("file\t%s\n", path_text(f).c_str());
  for (const auto& s : r.sessions) {
    // Each target is followed by "|", so two targets give "a|b|" and an empty list gives an empty
    // field, not "-".
    std::string targets;
    for (const auto& t : s.ping_targets) targets += t + "|";
    std::printf("session\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%d\n", path_text(s.source_file).c_str(),
                when(s.start).c_str(), when(s.end).c_str(), number(s.monitor_duration_seconds).c_str(),
                targets.c_str(), number(s.ping_wait_ms).c_str(), number(s.test_interval_seconds).c_str(),
                number(s.minimum_failure_seconds).c_str(), number(s.outage_count_summary).c_str(),
                s.is_complete ? 1 : 0);
  }
  // Records appear in the order the parser returned them, with no sorting, so a changed order
  // shows up in the diff too. The std::string around the cause code supplies the null-terminated
  // text that %s needs; such temporaries live until printf has returned.
  for (const auto& o : r.outages)
    std::printf("outage\t%s\t%lld\t%s\t%s\t%s\t%s\t%s\t%s\n", when(o.start).c_str(),
                static_cast<long long>(o.duration_seconds), std::string(cause_code(o.cause)).c_str(),
                o.router_ip.value_or("-").c_str(), number(o.router_latency_ms).c_str(),
                o.source_file ? path_text(*o.source_file).c_str() : "-", when(o.session_start).c_str(),
                o.data_note.c_str());
  for (const auto& w : r.warnings)
    std::printf("note\t%s\t%s\t%s\t%s\t%s\n", path_text(w.source_file).c_str(), w.message.c_str(),
                number(w.line_number).c_str(), w.raw_line.c_str(),
                std::string(severity_code(w.severity)).c_str());
  return 0;
}
