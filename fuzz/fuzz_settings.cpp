// The bytes of a monitor's user.config through _parse_settings (what
// _read_settings does after reading the file): never an exception, every name
// once, and the numbers read from it consistent.
#include <cstdint>
#include <set>
#include <string>

#include "core/source_detection.h"
#include "foundation/text.h"
#include "fuzz_check.h"

using namespace linkwacht;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const SettingsMap settings = _parse_settings(bytes);
  std::set<std::string> names;
  for (const auto& [name, value] : settings) {
    FUZZ_CHECK(names.insert(name).second);
    FUZZ_CHECK(find_setting(settings, name) == &value);
    FUZZ_CHECK(is_valid_utf8(name) && is_valid_utf8(value));
  }
  for (const char* key : {"TestInterval", "LogMinLength", "PingResponseWaitTime", "LogFileFolder"}) {
    const auto number = _number(settings, key);
    FUZZ_CHECK(!number || find_setting(settings, key) != nullptr);
  }
  if (const std::string* folder = find_setting(settings, "LogFileFolder"))
    (void)expand_environment(*folder);
  return 0;
}
