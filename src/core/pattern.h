// A compiled PCRE2 pattern with Unicode semantics (UTF + UCP), JIT-compiled
// once and shared read-only between threads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

namespace linkwacht::detail {

struct Groups {
  static constexpr int kMax = 8;
  std::array<std::string_view, kMax> group{};
  std::string_view operator[](int i) const { return group[static_cast<std::size_t>(i)]; }
};

// Room for the groups of one match at a time, large enough for every pattern
// here. Whoever matches line after line keeps one and hands it to each match
// (no thread keeps one of its own: thread-exit destructors are not safe on
// every platform). Made on first use, so a reader that never needs a
// pattern never pays for it.
class MatchData {
 public:
  MatchData() = default;
  ~MatchData();
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
  pcre2_real_match_data_8* get();

 private:
  pcre2_real_match_data_8* data_ = nullptr;
};

class Pattern {
 public:
  // `caseless` makes letters match without regard to case.
  Pattern(std::string_view pattern, bool caseless);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // Match anchored at the start of `subject` (the pattern decides about the end).
  bool match(std::string_view subject, MatchData& data, Groups* groups = nullptr) const;
  // Match anywhere in `subject`.
  bool search(std::string_view subject, MatchData& data, Groups* groups = nullptr) const;

 private:
  bool run(std::string_view subject, std::uint32_t options, MatchData& data, Groups* groups) const;
  pcre2_real_code_8* code_ = nullptr;
};

}  // namespace linkwacht::detail
