// The program's own readers on hostile input, each against a plain log of
// the same size parsed in the same run (the yardstick). For each reader the
// input doubles from 64 KB until its time or its memory exceeds twice the
// yardstick's at that size (or the largest size is reached); the table gives
// the largest size that stayed within 2x, the ratios of the first that did
// not, and those at four times that size: ratios that stay there mean a
// reader slower by a constant, ratios that grow a reader worse than linear.
// Target: every reader within 2x up to the largest size.
//   bench_readers [MAX_MEGABYTES] [--every] [WORD]   (default 64)
// Each measurement runs in a child process of its own, so that its peak
// memory is its own: the peak resident size less the size before it began.
// Below 0.1 ms and 0.5 MB nothing is told apart: both sides are taken as at
// least that much, so that a tiny input is not judged on noise.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_info.h"
#include "core/cli.h"
#include "core/identity.h"
#include "core/parser.h"
#include "core/source_detection.h"
#include "core/update_check.h"
#include "timing.h"

namespace {

using namespace linkwacht;
namespace fs = std::filesystem;

struct Measure {
  double ms = 0;
  double mb = 0;
};

long resident_kb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Best of three runs for the time; the memory of the first run, in a child.
Measure measure(const std::function<void()>& action) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(2);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const long before = resident_kb();
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
      const auto start = bench::Clock::now();
      action();
      best = std::min(best, bench::ms_since(start));
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const Measure m{best, std::max(0.0, (usage.ru_maxrss - before) / 1024.0)};
    if (::write(fds[1], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) ::_exit(3);
    ::_exit(0);
  }
  ::close(fds[1]);
  Measure m;
  if (::read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m = {-1, -1};
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return m;
}

std::string repeat_to(std::string_view unit, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + unit.size());
  while (text.size() < bytes) text += unit;
  return text;
}

std::string plain_log(std::size_t bytes) {
  std::string log = "01.03.2024 00:00:00 Log Start\r\n";
  int second = 0;
  while (log.size() < bytes) {
    char line[96];
    std::snprintf(line, sizeof line, "01.03.2024 %02d:%02d:%02d 0:00:05\r\nLAN OK - 192.168.178.1 responded in 2 ms\r\n",
                  (second / 3600) % 24, (second / 60) % 60, second % 60);
    log += line;
    second += 7;
  }
  return log + "01.03.2024 23:59:59 Log End\r\n";
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // --every: every size up to the largest, not only up to the first beyond
  // 2x (to see how a reader grows); a word: only readers whose name holds it.
  bool every = false;
  std::size_t max_mb = 64;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--every") every = true;
    else if (!arg.empty() && std::isdigit(static_cast<unsigned char>(arg[0]))) max_mb = std::strtoul(argv[i], nullptr, 10);
    else only = arg;
  }
  const std::size_t max_bytes = std::max<std::size_t>(max_mb << 20, 64 << 10);
  const fs::path dir = fs::temp_directory_path() / ("bench-readers-" + std::to_string(::getpid()));
  fs::create_directories(dir / "logs");

  struct Reader {
    const char* name;
    std::function<std::string(std::size_t)> input;
    std::function<void(const fs::path&)> read;
    fs::path place = "input";  // where the input goes, under the bench's folder
  };
  const auto distinct_names = [](std::size_t n) {
    std::string xml = "<?xml version=\"1.0\"?><configuration><setting name=\"LogFileFolder\"><value>/nirgends</value></setting>";
    for (std::size_t i = 0; xml.size() < n; ++i)
      xml += "<setting name=\"N" + std::to_string(i) + "\"><value>v</value></setting>";
    return xml + "</configuration>";
  };
  const auto read_text = [](const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  const std::vector<Reader> readers = {
      {"user.config, discovery",
       distinct_names,
       [&](const fs::path&) { (void)find_source_candidates(dir / "appdata"); },
       fs::path("appdata") / std::string(MONITOR_SETTINGS_ROOT_NAME) / "Monitor" / "user.config"},
      {"settings XML, distinct names", distinct_names, [](const fs::path& f) { (void)_read_settings(f); }},
      {"settings XML, nested deep",
       [](std::size_t n) {
         const std::size_t depth = n / 7;
         return "<configuration>" + repeat_to("<a>", depth * 3) +
                "<setting name=\"LogFileFolder\"><value>x</value></setting>" + repeat_to("</a>", depth * 4) +
                "</configuration>";
       },
       [](const fs::path& f) { (void)_read_settings(f); }},
      {"settings XML, one long value",
       [](std::size_t n) {
         return "<configuration><setting name=\"LogFileFolder\"><value>" + repeat_to("%A%", n) +
                "</value></setting></configuration>";
       },
       [](const fs::path& f) { (void)_read_settings(f); }},
      {"installation id, hyphens",
       [](std::size_t n) { return repeat_to("-", n); },
       [&](const fs::path& f) { (void)_valid_uuid(read_text(f)); }},
      {"installation id, urn:",
       [](std::size_t n) { return repeat_to("urn:", n); },
       [&](const fs::path& f) { (void)_valid_uuid(read_text(f)); }},
      {"update state, nested deep",
       [](std::size_t n) {
         return "{\"latest_version\": \"9.0\", \"x\": " + repeat_to("[", n / 2) + repeat_to("]", n / 2) + "}";
       },
       [](const fs::path& f) { (void)_load_state(f); }},
      {"update state, many members",
       [](std::size_t n) {
         std::string json = "{";
         for (std::size_t i = 0; json.size() < n; ++i) json += "\"k" + std::to_string(i) + "\": [1.50, {}],";
         return json + "\"latest_version\": \"9.0\"}";
       },
       [](const fs::path& f) { (void)_load_state(f); }},
      {"options, many arguments",
       [](std::size_t n) { return repeat_to("--sour=x\n", n); },
       [](const fs::path& f) {
         std::ifstream in(f, std::ios::binary);
         std::vector<std::string> args;
         for (std::string line; std::getline(in, line);) args.push_back(line);
         (void)OptionParser().parse(args);
       }},
      // The log reader on content without LF bytes: the plain log with CR-only
      // line ends, and a file of NUL bytes (sparse or zeroed).
      {"log, CR-only line ends",
       [](std::size_t n) {
         std::string log = plain_log(n);
         std::erase(log, '\n');
         return log;
       },
       [&](const fs::path&) { (void)parse_log_folder(dir / "lfless"); },
       fs::path("lfless") / "Linkwacht Log 1.txt"},
      {"log, NUL bytes",
       [](std::size_t n) { return std::string(n, '\0'); },
       [&](const fs::path&) { (void)parse_log_folder(dir / "lfless"); },
       fs::path("lfless") / "Linkwacht Log 1.txt"},
  };

  // The yardstick once per size, for all readers.
  std::map<std::size_t, Measure> yardstick;
  const auto plain = [&](std::size_t bytes) {
    const auto known = yardstick.find(bytes);
    if (known != yardstick.end()) return known->second;
    write_file(dir / "logs" / "Linkwacht Log 1.txt", plain_log(bytes));
    const Measure m = measure([&] { (void)parse_log_folder(dir / "logs"); });
    std::printf("%-30s %9zu KB %10.1f ms %8.1f MB (yardstick)\n", "plain log (parse_log_folder)", bytes >> 10,
                m.ms, m.mb);
    return yardstick[bytes] = m;
  };

  struct Ratios {
    double time = 0, memory = 0;
    bool within() const { return time <= 2 && memory <= 2; }
  };
  const auto try_size = [&](const Reader& reader, std::size_t bytes) {
    const Measure log = plain(bytes);
    const fs::path file = dir / reader.place;
    fs::create_directories(file.parent_path());
    write_file(file, reader.input(bytes));
    const Measure m = measure([&] { reader.read(file); });
    fs::remove(file);
    Ratios r{std::max(m.ms, 0.1) / std::max(log.ms, 0.1), std::max(m.mb, 0.5) / std::max(log.mb, 0.5)};
    if (m.ms < 0) r = {1e9, 1e9};  // the child died
    std::printf("%-30s %9zu KB %10.1f ms %8.1f MB  time x%.2f  memory x%.2f  %s\n", reader.name, bytes >> 10,
                m.ms, m.mb, r.time, r.memory, r.within() ? "within 2x" : "BEYOND 2x");
    std::fflush(stdout);
    return r;
  };
  struct Row {
    const char* name = "";
    std::size_t largest = 0;  // 0: not even the smallest size
    std::size_t beyond = 0;   // 0: none up to the largest size
    Ratios at_beyond, at_four_times;  // the latter: a linear reader's ratios stay, a quadratic one's grow
  };
  std::vector<Row> rows;
  for (const Reader& reader : readers) {
    if (!only.empty() && std::string_view(reader.name).find(only) == std::string_view::npos) continue;
    Row row;
    row.name = reader.name;
    for (std::size_t bytes = 64 << 10; bytes <= max_bytes; bytes *= 2) {
      const Ratios r = try_size(reader, bytes);
      if (row.beyond != 0) {
        if (bytes == row.beyond * 4) row.at_four_times = r;
        continue;
      }
      if (!r.within()) {
        row.beyond = bytes;
        row.at_beyond = r;
        if (every) continue;
        if (bytes * 4 <= max_bytes) row.at_four_times = try_size(reader, bytes * 4);
        break;
      }
      row.largest = bytes;
    }
    rows.push_back(row);
  }

  const auto size_text = [](std::size_t bytes) {
    char text[32];
    if (bytes == 0) return std::string("-");
    if (bytes >= (1u << 20)) std::snprintf(text, sizeof text, "%zu MB", bytes >> 20);
    else std::snprintf(text, sizeof text, "%zu KB", bytes >> 10);
    return std::string(text);
  };
  std::printf("\nLargest input within 2x the time and memory of a plain log of that size (up to %s):\n",
              size_text(max_bytes).c_str());
  std::printf("%-30s %10s %13s %8s %8s %14s %8s\n", "reader", "within 2x", "first beyond", "x time", "x memory",
              "x time at 4x", "x memory");
  for (const Row& row : rows) {
    if (row.beyond == 0) {
      std::printf("%-30s %10s %13s\n", row.name, (">= " + size_text(row.largest)).c_str(), "-");
    } else {
      std::printf("%-30s %10s %13s %8.2f %8.2f", row.name, size_text(row.largest).c_str(),
                  size_text(row.beyond).c_str(), row.at_beyond.time, row.at_beyond.memory);
      if (row.at_four_times.time > 0)
        std::printf(" %14.2f %8.2f", row.at_four_times.time, row.at_four_times.memory);
      std::printf("\n");
    }
  }
  fs::remove_all(dir);
  return 0;
}
