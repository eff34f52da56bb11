// A window on 200,000 outages, written by the test: its key figures equal
// the command line's summary of the same folder, and its outage table's
// first rows equal the exported rows of the same parse, in the default order
// and after sorts by "Dauer" and "Start" both ways. At this size the figure
// comes from a worker; it arrives, and its export waits for it.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

#include "app_fixture.h"
#include "core/exports/exports.h"
#include "core/formatters.h"
#include "core/parser.h"
#include "gui/figure_panel.h"
#include "gui/tabs/outages.h"
#include "gui/tabs/overview.h"
#include "run_process.h"

namespace linkwacht::testing {
namespace {

// Two whole sessions, like a monitor restarted once, with outages of every cause,
// short and long ones (a few over an hour), some over midnight.
void write_large_logs(const fs::path& folder, int outages) {
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  const auto below = [&state](int n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<int>(state % static_cast<std::uint64_t>(n));
  };
  const auto stamp = [](std::int64_t t) {
    const std::time_t time = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&time, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return std::string(text);
  };
  std::int64_t at = 1451606400 + 17;  // 01.01.2016
  for (int file = 0; file < 2; ++file) {
    const int count = file == 0 ? outages * 3 / 4 : outages - outages * 3 / 4;
    const std::int64_t start = at;
    std::string text = stamp(start) + " Log Start\r\nPing Target 1: 8.8.8.8\r\nTest Interval (seconds): 5\r\n\r\n";
    at += 60;
    for (int i = 0; i < count; ++i) {
      at += 60 + below(240);
      const int duration = 10 + below(below(50) == 0 ? 3700 : 110);
      char line[64];
      std::snprintf(line, sizeof line, " %d:%02d:%02d\r\n", duration / 3600, duration / 60 % 60, duration % 60);
      text += stamp(at) + line;
      const int kind = below(10);
      if (kind < 7)
        text += "LAN OK - 192.168.178.1 responded in " + std::to_string(1 + below(12)) + " ms\r\n";
      else if (kind < 9)
        text += "LAN Failed - No router response\r\n";
      at += duration;
    }
    at += 60;
    text += stamp(at) + " Log End\r\n";
    write_bytes(folder / ("Linkwacht Log " + std::to_string(file + 1) + ".txt"), text);
    testing::set_mtime(folder / ("Linkwacht Log " + std::to_string(file + 1) + ".txt"), 1000 + file);
    at += 7200;
  }
}

class LargeLogTest : public AppTest {
 protected:
  std::string card(const std::string& key) {
    const std::string variable =
        tk->call({".notebook.overview.cards." + key + ".value", "cget", "-textvariable"});
    return tk->call({"set", variable});
  }

  // The first `count` rows of the table, every column, as shown.
  std::vector<std::vector<std::string>> table_rows(std::size_t count) {
    SortableTable& table = *app->outages().table();
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < std::min(count, table.row_count()); ++i) {
      std::vector<std::string> row;
      for (const std::string_view key : EXPORT_COLUMNS) row.push_back(table.display_text(i, key));
      rows.push_back(std::move(row));
    }
    return rows;
  }

  static std::vector<std::vector<std::string>> first(const std::vector<ExportRow>& exported, std::size_t count) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < std::min(count, exported.size()); ++i) {
      std::vector<std::string> row;
      for (const auto& [key, value] : exported[i]) row.push_back(value_text(value));
      rows.push_back(std::move(row));
    }
    return rows;
  }
};

TEST_F(LargeLogTest, KeyFiguresAndTableRowsEqualTheCommandLinesAndTheExport) {
  constexpr int OUTAGES = 200000;
  write_large_logs(logs(), OUTAGES);
  start(logs());
  tk->call({app->notebook(), "select", ".notebook.outages"});
  tk->call({"update"});

  const fs::path summary_path = dir / "summary.json";
  const ProcessResult cli = run_process({LINKWACHT_EXE, "--source", logs().string(), "--export-summary",
                                         summary_path.string(), "--no-update-check"});
  ASSERT_EQ(cli.status, 0) << cli.err;
  const nlohmann::json summary = nlohmann::json::parse(read_bytes(summary_path));
  ASSERT_EQ(summary["ausfaelle"].get<std::int64_t>(), OUTAGES);
  EXPECT_EQ(card("outages"), std::to_string(OUTAGES));
  EXPECT_EQ(card("downtime"), short_duration(summary["ausfallzeit_sekunden"].get<double>()));
  EXPECT_EQ(card("longest"), short_duration(summary["laengster_ausfall_sekunden"].get<double>()));
  EXPECT_EQ(card("monitoring"), short_duration(summary["ueberwachte_sekunden"].get<double>()));
  EXPECT_EQ(card("availability"), decimal_de(summary["verfuegbarkeit_prozent"].get<double>(), 5) + " %");
  EXPECT_EQ(card("coverage"), decimal_de(summary["monitor_abdeckung_prozent"].get<double>(), 2) + " %");
  const auto iso_to_shown = [](const std::string& iso) {  // 2016-01-01T00:00:17 -> 01.01.2016 00:00:17
    return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4) + " " + iso.substr(11);
  };
  EXPECT_EQ(app->period_text(), iso_to_shown(summary["erste_beobachtung"].get<std::string>()) + " – " +
                                    iso_to_shown(summary["letzte_beobachtung"].get<std::string>()));

  // The rows as an export of the same folder writes them.
  std::vector<ExportRow> exported = rows_for_outages(parse_log_folder(logs()).outages);
  ASSERT_EQ(exported.size(), static_cast<std::size_t>(OUTAGES));
  SortableTable& table = *app->outages().table();
  ASSERT_EQ(table.row_count(), exported.size());
  EXPECT_EQ(table_rows(30), first(exported, 30)) << "default order";
  const auto number = [](const ExportRow& row, std::size_t column) {
    return std::get<std::int64_t>(row[column].second);
  };
  const struct {
    const char* key;
    bool descending;
  } sorts[] = {{"Dauer", false}, {"Dauer", true}, {"Start", true}, {"Start", false}};
  for (const auto& sort : sorts) {
    while (!(table.sort_key() == sort.key && table.sort_reverse() == sort.descending)) table.sort_by(sort.key);
    tk->call({"update"});
    // Start sorts by its instant: the shown text with the date turned round.
    std::vector<std::pair<std::string, std::size_t>> keys;
    for (std::size_t i = 0; i < exported.size(); ++i) {
      const ExportRow& row = exported[i];
      if (std::string_view(sort.key) == "Dauer") {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%020lld", static_cast<long long>(number(row, 3)));
        keys.emplace_back(digits, i);
      } else {
        const std::string& t = std::get<std::string>(row[0].second);
        keys.emplace_back(t.substr(6, 4) + t.substr(3, 2) + t.substr(0, 2) + t.substr(10), i);
      }
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
      return sort.descending ? b.first < a.first : a.first < b.first;
    });
    std::vector<ExportRow> expected;
    for (std::size_t i = 0; i < 30; ++i) expected.push_back(exported[keys[i].second]);
    EXPECT_EQ(table_rows(30), first(expected, 30)) << sort.key << (sort.descending ? " descending" : "");
    // And the last rows, where a sort that lost rows or ties would differ first.
    std::vector<std::vector<std::string>> last_shown;
    expected.clear();
    for (std::size_t i = table.row_count() - 5; i < table.row_count(); ++i) {
      std::vector<std::string> row;
      for (const std::string_view key : EXPORT_COLUMNS) row.push_back(table.display_text(i, key));
      last_shown.push_back(std::move(row));
      expected.push_back(exported[keys[i].second]);
    }
    EXPECT_EQ(last_shown, first(expected, 5)) << sort.key << (sort.descending ? " descending" : "");
  }

  // The figure of this many outages is built on a worker; asking for it waits.
  tk->call({app->notebook(), "select", ".notebook.overview"});
  FigurePanel& panel = app->overview().chart_canvas();
  ASSERT_TRUE(pump_until(*tk, [&] { return !panel.draw_pending(); }, 60000));
  EXPECT_GE(panel.render_count(), 1);
  tk->call({app->overview().apply_button(), "invoke"});
  EXPECT_TRUE(panel.draw_pending());
  plot::Figure* figure = app->overview().figure();  // waits for the worker
  ASSERT_NE(figure, nullptr);
  const int renders = panel.render_count();
  ASSERT_TRUE(pump_until(*tk, [&] { return !panel.draw_pending(); }, 60000));
  EXPECT_GE(panel.render_count(), renders);
  EXPECT_EQ(table.row_count(), static_cast<std::size_t>(OUTAGES));
}

}  // namespace
}  // namespace linkwacht::testing
