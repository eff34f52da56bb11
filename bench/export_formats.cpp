// Times export_rows for 100,000 outages in each of the six formats (the
// Excel 97-2003 sheet holds at most 65,535, so it is timed with that many).
// Target: each format under one second. The first of each format's runs is
// shown beside the best: it pays for whatever the format loads on first use.
// Then the .xls container alone: a workbook stream of the full sheet's size
// put into the compound file, as a ratio to writing the same bytes as a plain
// file through the same atomic replacement.
#include "core/exports/exports.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/exports/export_writers.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"

namespace {

using namespace linkwacht;

// Deterministic corpus resembling a long monitor history: mostly provider
// outages with router data, some LAN outages, a few duration-only lines.
std::vector<Outage> corpus(std::size_t count) {
  // The fixed seed and plain remainders give the same outages on every platform; the standard
  // library's distributions may differ between implementations.
  std::mt19937_64 random(20260726);
  std::vector<Outage> outages;
  outages.reserve(count);
  DateTime at = make_datetime(2019, 1, 1);
  for (std::size_t i = 0; i < count; ++i) {
    // Each step adds 600 to 7799 seconds, so the start times come out in ascending order without
    // sorting.
    at = add_seconds(at, 600 + static_cast<std::int64_t>(random() % 7200));
    Outage o;
    o.duration_seconds = 5 + static_cast<std::int64_t>(random() % 900);
    // 2,000 outages in a row share a file name and 20,000 share a year. For i = 26000 the year is
    // 2019 + 1 and the month 1 + 13 % 12, which gives "Linkwacht Log 2020-2.txt".
    o.source_file =
        std::filesystem::path("C:/Logs") / ("Linkwacht Log " + std::to_string(2019 + i / 20000) +
                                            "-" + std::to_string(1 + i / 2000 % 12) + ".txt");
    // About one outage in ten is LAN, one has no start time and eight are provider outages. The
    // provider branch draws one more number for the latency, so changing a branch changes every
    // outage after it.
    switch (random() % 10) {
      case 0:
        o.cause = Cause::lan;
        o.start = at;
        break;
      case 1:
        o.cause = Cause::unknown;
        o.data_note = "Startzeit fehlt im Originalprotokoll";
        break;
      default:
        o.cause = Cause::provider;
        o.start = at;
        o.router_ip = "192.168.178.1";
        o.router_latency_ms = static_cast<std::int64_t>(random() % 40);
        break;
    }
    outages.push_back(std::move(o));
  }
  return outages;
}

template <typename Work>
double seconds_for(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double seconds_for(const std::filesystem::path& path, const std::vector<ExportRow>& rows) {
  return seconds_for([&] { export_rows(path, rows); });
}

// Best of five, alternating, so that both see the same state of the disk cache.
void time_container(const std::filesystem::path& folder, std::size_t stream_size) {
  std::string stream(stream_size, '\0');
  for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<char>(i * 2654435761u >> 13);
  const std::string_view half(stream.data(), stream.size() / 2);
  const std::string_view rest(stream.data() + half.size(), stream.size() - half.size());
  double container = 1e9, plain = 1e9;
  for (int i = 0; i < 5; ++i) {
    plain = std::min(plain, seconds_for([&] { write_file_atomically(folder / "plain.bin", stream); }));
    container = std::min(container, seconds_for([&] {
      const auto path = folder / "container.xls";
      write_file_atomically_with(path, [&](const std::filesystem::path& temporary) {
        detail::write_compound_file(temporary, path, "Workbook", {half, rest});
      });
    }));
  }
  std::printf("xls container    %6.1f MB  %7.3f s  plain file %7.3f s  ratio %.2f\n",
              static_cast<double>(stream_size) / 1e6, container, plain, container / plain);
}

}  // namespace

int main() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("linkwacht-bench-exports-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);

  const std::vector<Outage> outages = corpus(100000);
  const auto rows_start = std::chrono::steady_clock::now();
  const std::vector<ExportRow> rows = rows_for_outages(outages);
  std::printf("rows_for_outages  100000 rows  %7.3f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - rows_start).count());

  // A small workbook as the process's first export: what the user waits for
  // when the first export after start is a short list.
  {
    const std::vector<ExportRow> few(rows.begin(), rows.begin() + 20);
    const double first = seconds_for(folder / "wenige.xls", few);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) best = std::min(best, seconds_for(folder / "wenige.xls", few));
    std::printf("wenige.xls            20 rows  %7.4f s  first in the process %7.4f s\n", best, first);
  }

  const std::vector<ExportRow> xls_rows(rows.begin(), rows.begin() + XLS_MAX_OUTAGES);
  struct Run {
    const char* name;
    const std::vector<ExportRow>* rows;
  };
  int slow = 0;
  for (const Run run : {Run{"ausfaelle.csv", &rows}, Run{"ausfaelle.txt", &rows},
                        Run{"ausfaelle.json", &rows}, Run{"ausfaelle.xml", &rows},
                        Run{"ausfaelle.ods", &rows}, Run{"ausfaelle.xls", &xls_rows}}) {
    // Best of three: the first run also pays for page faults of a fresh file.
    const double first = seconds_for(folder / run.name, *run.rows);
    double best = first;
    for (int i = 0; i < 2; ++i) best = std::min(best, seconds_for(folder / run.name, *run.rows));
    const auto size = std::filesystem::file_size(folder / run.name);
    std::printf("%-16s %7zu rows  %7.3f s  %6.1f MB  first %7.3f s%s\n", run.name,
                run.rows->size(), best, static_cast<double>(size) / 1e6, first,
                best < 1.0 ? "" : "  SLOWER THAN 1 s");
    if (best >= 1.0) ++slow;
  }

  const auto refuse_start = std::chrono::steady_clock::now();
  try {
    export_rows(folder / "zu-viele.xls", rows);
  } catch (const Error& e) {
    std::printf(
        "ausfaelle.xls     100000 rows  %7.3f s  refused: %s\n",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - refuse_start).count(),
        e.what());
  }

  time_container(folder, static_cast<std::size_t>(std::filesystem::file_size(folder / "ausfaelle.xls")));

  std::filesystem::remove_all(folder);
  return slow == 0 ? 0 : 1;
}
