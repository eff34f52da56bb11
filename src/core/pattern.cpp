// Compiles a PCRE2 pattern once and runs it on a subject, handing the matched groups back as views
// into that subject. Both public calls end in the same private run and differ only in the
// anchoring option. The compiled code is not changed by matching; what a match writes goes into
// the caller's MatchData, so threads may share a Pattern but not a MatchData. The width macro must
// stand before pcre2.h, whose unsuffixed names depend on it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/pattern.h"

#include <pcre2.h>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace linkwacht::detail {

MatchData::~MatchData() { pcre2_match_data_free(data_); }

pcre2_match_data* MatchData::get() {
  if (data_ == nullptr) {
    data_ = pcre2_match_data_create(Groups::kMax, nullptr);
    if (data_ == nullptr) throw std::bad_alloc();
  }
  return data_;
}

Pattern::Pattern(std::string_view pattern, bool caseless) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // With PCRE2_MATCH_INVALID_UTF, broken UTF-8 in a subject does not end the match with an error;
  // the broken bytes just match nothing.
  std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  if (caseless) options |= PCRE2_CASELESS;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                        &error, &offset, nullptr);
  if (code_ == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw std::logic_error("bad pattern: " + std::string(reinterpret_cast<char*>(message)));
  }
  pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);  // falls back to the interpreter when unavailable
}

Pattern::~Pattern() { pcre2_code_free(code_); }

bool Pattern::run(std::string_view subject, std::uint32_t options, MatchData& match_data,
                  Groups* groups) const {
  pcre2_match_data* data = match_data.get();
  const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                             0, options, data, nullptr);
  if (rc < 0) return false;
  if (groups != nullptr) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    // A positive rc is the highest group set plus one: 3 means groups 0 to 2. Zero means more
    // groups than the block holds, so all kMax pairs are filled.
    const int count = rc == 0 ? Groups::kMax : std::min(rc, Groups::kMax);
    for (int i = 0; i < Groups::kMax; ++i) {
      const PCRE2_SIZE begin = ovector[2 * i], end = ovector[2 * i + 1];
      groups->group[static_cast<std::size_t>(i)] =
          i < count && begin != PCRE2_UNSET ? subject.substr(begin, end - begin)
                                            : std::string_view{};
    }
  }
  return true;
}

bool Pattern::match(std::string_view subject, MatchData& data, Groups* groups) const {
  return run(subject, PCRE2_ANCHORED, data, groups);
}

bool Pattern::search(std::string_view subject, MatchData& data, Groups* groups) const {
  return run(subject, 0, data, groups);
}

}  // namespace linkwacht::detail
