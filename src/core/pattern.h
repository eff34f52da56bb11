// A compiled PCRE2 pattern with Unicode semantics (UTF + UCP), JIT-compiled
// once and shared read-only between threads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct pcre2_real_code_8;

namespace linkwacht::detail {

struct Groups {
  static constexpr int kMax = 8;
  std::array<std::string_view, kMax> group{};
  std::string_view operator[](int i) const { return group[static_cast<std::size_t>(i)]; }
};

class Pattern {
 public:
  // `caseless` makes letters match without regard to case.
  Pattern(std::string_view pattern, bool caseless);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // Match anchored at the start of `subject` (the pattern decides about the end).
  bool match(std::string_view subject, Groups* groups = nullptr) const;
  // Match anywhere in `subject`.
  bool search(std::string_view subject, Groups* groups = nullptr) const;
  // Number of the named group, for readable call sites.
  int group_number(const char* name) const;

 private:
  bool run(std::string_view subject, std::uint32_t options, Groups* groups) const;
  pcre2_real_code_8* code_ = nullptr;
};

}  // namespace linkwacht::detail
