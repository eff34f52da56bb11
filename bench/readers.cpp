// The program's own small readers on hostile input, each against a plain log
// of the same size parsed in the same run (the yardstick): time and memory
// of each reader as a multiple of the yardstick's. Target: linear time, and
// for each reader the largest size tried that stays within 2x the yardstick.
//   bench_readers [MEGABYTES...]   (default 1 4 16)
// Each measurement runs in a child process of its own, so that its peak
// memory is its own: the peak resident size less the size before it began.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
  std::vector<std::size_t> sizes_mb;
  for (int i = 1; i < argc; ++i) sizes_mb.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes_mb.empty()) sizes_mb = {1, 4, 16};
  const fs::path dir = fs::temp_directory_path() / ("bench-readers-" + std::to_string(::getpid()));
  fs::create_directories(dir / "logs");

  struct Reader {
    const char* name;
    std::function<std::string(std::size_t)> input;
    std::function<void(const fs::path&)> read;
  };
  const std::vector<Reader> readers = {
      {"user.config, distinct names",
       [](std::size_t n) {
         std::string xml = "<?xml version=\"1.0\"?><configuration>";
         for (std::size_t i = 0; xml.size() < n; ++i)
           xml += "<setting name=\"N" + std::to_string(i) + "\"><value>v</value></setting>";
         return xml + "</configuration>";
       },
       [](const fs::path& f) { (void)_read_settings(f); }},
      {"user.config, nested deep",
       [](std::size_t n) {
         const std::size_t depth = n / 7;
         return "<configuration>" + repeat_to("<a>", depth * 3) +
                "<setting name=\"LogFileFolder\"><value>x</value></setting>" + repeat_to("</a>", depth * 4) +
                "</configuration>";
       },
       [](const fs::path& f) { (void)_read_settings(f); }},
      {"installation id, hyphens",
       [](std::size_t n) { return repeat_to("-", n); },
       [](const fs::path& f) {
         std::ifstream in(f, std::ios::binary);
         const std::string text((std::istreambuf_iterator<char>(in)), {});
         (void)_valid_uuid(text);
       }},
      {"installation id, urn:",
       [](std::size_t n) { return repeat_to("urn:", n); },
       [](const fs::path& f) {
         std::ifstream in(f, std::ios::binary);
         const std::string text((std::istreambuf_iterator<char>(in)), {});
         (void)_valid_uuid(text);
       }},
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
  };

  std::printf("%-30s %6s %10s %8s %10s %8s %s\n", "reader", "MB", "ms", "x log", "MB peak", "x log", "");
  for (const std::size_t mb : sizes_mb) {
    const std::size_t bytes = mb << 20;
    write_file(dir / "logs" / "Linkwacht Log 1.txt", plain_log(bytes));
    const Measure log = measure([&] { (void)parse_log_folder(dir / "logs"); });
    std::printf("%-30s %6zu %10.1f %8s %10.1f %8s (yardstick)\n", "plain log (parse_log_folder)", mb, log.ms,
                "1.00", log.mb, "1.00");
    for (const Reader& reader : readers) {
      const fs::path file = dir / "input";
      write_file(file, reader.input(bytes));
      const Measure m = measure([&] { reader.read(file); });
      const double time_ratio = m.ms / std::max(log.ms, 0.001);
      const double memory_ratio = m.mb / std::max(log.mb, 0.5);
      std::printf("%-30s %6zu %10.1f %8.2f %10.1f %8.2f %s\n", reader.name, mb, m.ms, time_ratio, m.mb,
                  memory_ratio, time_ratio <= 2 && memory_ratio <= 2 ? "within 2x" : "BEYOND 2x");
      std::fflush(stdout);
    }
  }
  fs::remove_all(dir);
  return 0;
}
