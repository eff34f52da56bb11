// The table models of the outage and runtime tabs: typed rows that refer to
// the filter's records instead of copying them into per-row maps.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/exports/exports.h"
#include "core/models.h"
#include "gui/table_widget.h"

namespace linkwacht {

// The filtered outages as the outage table shows them: the nine columns of
// EXPORT_COLUMNS (keys as there), read through the same typed rows the
// export writes. "Start" and "Ende" sort by their instants (an outage without
// a start first), "Dauer" by its seconds; the other numbers by value, texts as
// texts (an absent latency as the empty text, after every number).
class OutageTableModel final : public TableModel {
 public:
  explicit OutageTableModel(std::shared_ptr<const OutageSelection> outages) : rows_(std::move(outages)) {}
  explicit OutageTableModel(std::shared_ptr<const std::vector<Outage>> outages) : rows_(std::move(outages)) {}

  std::size_t row_count() const override { return rows_.size(); }
  std::size_t column_of(std::string_view key) const override;
  std::string_view text(std::size_t row, std::size_t column, std::string& buffer) const override;
  SortValue sort_value(std::size_t row, std::size_t column, std::string& buffer) const override;
  // Times, durations and numbers as their forms with zeros ("00.00.0000
  // 00:00:00", "0:00:00"), made without formatting; other texts as shown.
  std::string_view layout_text(std::size_t row, std::size_t column, std::string& buffer) const override;
  // Forms by kind and digit count, pooled texts and files by their slot.
  std::uint64_t layout_key(std::size_t row, std::size_t column) const override;
  // The outages the filter chose from: every filter of one load lays out alike.
  std::shared_ptr<const void> records() const override { return rows_.selection()->source(); }
  std::size_t record_count() const override { return rows_.selection()->source()->size(); }
  std::size_t record_of(std::size_t row) const override { return rows_.selection()->source_index(row); }

  const OutageRows& rows() const { return rows_; }

 private:
  OutageRows rows_;
};

// The running and gap periods: "status", "start", "end", "duration". Shown
// as texts; "start" and "end" sort by their instants, "duration" by seconds.
class PeriodTableModel final : public TableModel {
 public:
  explicit PeriodTableModel(std::shared_ptr<const std::vector<MonitoringPeriod>> periods)
      : periods_(std::move(periods)) {}

  std::size_t row_count() const override { return periods_ ? periods_->size() : 0; }
  std::size_t column_of(std::string_view key) const override;
  std::string_view text(std::size_t row, std::size_t column, std::string& buffer) const override;
  SortValue sort_value(std::size_t row, std::size_t column, std::string& buffer) const override;
  // Times and durations as their forms with zeros, made without formatting.
  std::string_view layout_text(std::size_t row, std::size_t column, std::string& buffer) const override;

 private:
  std::shared_ptr<const std::vector<MonitoringPeriod>> periods_;
};

}  // namespace linkwacht
