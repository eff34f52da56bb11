// The daily version query and the version expiry derived from the remembered
// answer in update-state.json.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http_client.h"
#include "core/models.h"

namespace linkwacht {

inline constexpr std::string_view UPDATE_STATE_FILE_NAME = "update-state.json";
// Days a newer version may be known before the installed one stops running.
inline constexpr int UPDATE_GRACE_DAYS = 90;
inline constexpr std::chrono::milliseconds UPDATE_TIMEOUT{4000};

enum class UpdateStatusKind { current, update_available, blocked };
// "current", "update_available", "blocked"
std::string_view update_status_code(UpdateStatusKind kind);

struct UpdateStatus {
  UpdateStatusKind state = UpdateStatusKind::current;
  std::string current_version;
  std::optional<std::string> latest_version;
  std::optional<std::string> download_url;
  std::optional<Date> detected_at;
  std::optional<int> days_remaining;
  std::string message;

  bool blocked() const { return state == UpdateStatusKind::blocked; }
};

// Performs the prepared request within the time-out and yields the response
// body; throws on any failure (the default is `http_get`).
using UpdateOpener = std::function<std::string(const HttpRequest&, std::chrono::milliseconds)>;

// Asks for the newest version at most once per calendar day (never with
// `skip_network`), records the answer or the failure in the state file in
// `data_dir` (default `app_data_dir()`), and returns the status the stored
// state gives for `today` (default: the current local date). `now` stamps
// `last_success` (default: the clock).
// Throws Error when the state file is not valid UTF-8 (before any request) or
// cannot be written: the check then has no status. A request ended by
// `abort` (the window closed) records nothing: it was no failure of the day.
UpdateStatus check_for_update(bool skip_network = false,
                              const std::optional<std::filesystem::path>& data_dir = std::nullopt,
                              const UpdateOpener& opener = {},
                              const std::optional<Date>& today = std::nullopt,
                              const std::optional<DateTime>& now = std::nullopt,
                              const std::atomic<bool>* abort = nullptr);

// The state file's map; keys keep the order in which they were read or first set.
using UpdateState = nlohmann::ordered_json;

// Each dot-separated part's digits as one number, written as decimal text
// without leading zeros so that numbers of any length compare exactly.
std::vector<std::string> _version_tuple(std::string_view value);
// Element-wise, a prefix being smaller.
std::strong_ordering _compare_versions(std::string_view left, std::string_view right);

// Empty object when the file is missing, unreadable, not JSON (a byte order
// mark included) or not an object. Throws Error(ErrorKind::unicode_decode) for
// bytes that are not UTF-8. `read_whole`, when given, tells whether the file
// was missing or read to its end: a state read only in part must never be
// written back over the file.
UpdateState _load_state(const std::filesystem::path& path, bool* read_whole = nullptr);
// A number in the state whose text no double or 64-bit integer reproduces
// (1e400, 10000000000000000000000, 1.50) is held as its text: a binary value
// with this subtype. The state is written back with that text unchanged.
inline constexpr std::uint8_t RAW_NUMBER_SUBTYPE = 0x4E;
std::optional<std::string> _raw_number_text(const UpdateState& value);
// A member of the state nested deeper than the tree is built for is held as
// its own JSON text, unchanged (a binary value with this subtype), and
// written back as it was.
inline constexpr std::uint8_t RAW_JSON_SUBTYPE = 0x4A;
// The state's JSON text as it is read and written: nullopt for text that is
// not a JSON document (a byte order mark included). Nesting of any depth is
// read; a top-level member nested deeper than the tree is built for is kept
// as its text (RAW_JSON_SUBTYPE).
std::optional<UpdateState> _parse_state_text(std::string_view text);
// The file's text with "\n" line ends (indent 2, ": ", final line break).
std::string _state_text(const UpdateState& state);
// Creates the folder and replaces the file atomically; throws Error on failure.
void _save_state(const std::filesystem::path& path, const UpdateState& state);
UpdateStatus _status_from_state(const UpdateState& state, const Date& today);

// `base_url` with installation_id=`installation_id` added to its query, the
// query form-encoded again.
std::string _request_url(std::string_view base_url, std::string_view installation_id);

// "YYYY-MM-DD" and back; nullopt for anything but a valid date in that form.
std::string _iso_date(const Date& date);
std::optional<Date> _parse_iso_date(std::string_view text);

}  // namespace linkwacht
