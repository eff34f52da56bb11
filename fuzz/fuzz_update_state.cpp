// The update state file through its loader and writer: text that loads is
// written so that it reads back the same, and writing that again changes no
// byte; the status from any state is one of the three.
#include <chrono>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/update_check.h"
#include "foundation/text.h"
#include "fuzz_check.h"

using namespace linkwacht;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!is_valid_utf8(text)) return 0;  // the loader refuses such bytes with an Error
  std::optional<UpdateState> state = _parse_state_text(text);
  if (!state || !state->is_object()) return 0;  // an empty state

  const std::string written = _state_text(*state);
  FUZZ_CHECK(is_valid_utf8(written));
  const std::optional<UpdateState> again = _parse_state_text(written);
  FUZZ_CHECK(again && *again == *state);
  FUZZ_CHECK(_state_text(*again) == written);

  using namespace std::chrono;
  const Date today{year{2026}, month{12}, day{15}};
  const UpdateStatus status = _status_from_state(*state, today);
  // A newer version is known exactly when the status is not "current".
  FUZZ_CHECK((status.state == UpdateStatusKind::current) == !status.days_remaining);
  FUZZ_CHECK(!status.days_remaining ||
             (*status.days_remaining >= 0 && *status.days_remaining <= UPDATE_GRACE_DAYS));
  FUZZ_CHECK(status.blocked() == (status.days_remaining == 0));

  // What the check itself adds keeps the rest as it was.
  UpdateState updated = *state;
  updated["last_checked"] = "2026-12-15";
  const std::optional<UpdateState> reread = _parse_state_text(_state_text(updated));
  FUZZ_CHECK(reread && *reread == updated);
  return 0;
}
