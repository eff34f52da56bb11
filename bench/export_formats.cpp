// Times export_rows for 100,000 outages in each of the six formats (the
// Excel 97-2003 sheet holds at most 65,535, so it is timed with that many).
// Target: each format under one second.
#include "core/exports/exports.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "foundation/errors.h"

namespace {

using namespace linkwacht;

// Deterministic corpus resembling a long monitor history: mostly provider
// outages with router data, some LAN outages, a few duration-only lines.
std::vector<Outage> corpus(std::size_t count) {
  std::mt19937_64 random(20260726);
  std::vector<Outage> outages;
  outages.reserve(count);
  DateTime at = make_datetime(2019, 1, 1);
  for (std::size_t i = 0; i < count; ++i) {
    at = add_seconds(at, 600 + static_cast<std::int64_t>(random() % 7200));
    Outage o;
    o.duration_seconds = 5 + static_cast<std::int64_t>(random() % 900);
    o.source_file =
        std::filesystem::path("C:/Logs") / ("Linkwacht Log " + std::to_string(2019 + i / 20000) +
                                            "-" + std::to_string(1 + i / 2000 % 12) + ".txt");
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

double seconds_for(const std::filesystem::path& path, const std::vector<ExportRow>& rows) {
  const auto start = std::chrono::steady_clock::now();
  export_rows(path, rows);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    double best = 1e9;
    for (int i = 0; i < 3; ++i) best = std::min(best, seconds_for(folder / run.name, *run.rows));
    const auto size = std::filesystem::file_size(folder / run.name);
    std::printf("%-16s %7zu rows  %7.3f s  %6.1f MB%s\n", run.name, run.rows->size(), best,
                static_cast<double>(size) / 1e6, best < 1.0 ? "" : "  SLOWER THAN 1 s");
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

  std::filesystem::remove_all(folder);
  return slow == 0 ? 0 : 1;
}
