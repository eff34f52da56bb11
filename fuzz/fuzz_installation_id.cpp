// The text of installation-id.txt through _valid_uuid: nothing or a canonical
// version-4 UUID of the RFC 4122 variant that reads back as itself.
#include <cstdint>
#include <string>

#include "core/identity.h"
#include "fuzz_check.h"

using namespace linkwacht;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> id = _valid_uuid(text);
  if (!id) return 0;
  FUZZ_CHECK(id->size() == 36);
  for (std::size_t i = 0; i < id->size(); ++i) {
    const char c = (*id)[i];
    if (i == 8 || i == 13 || i == 18 || i == 23)
      FUZZ_CHECK(c == '-');
    else
      FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  }
  FUZZ_CHECK((*id)[14] == '4');
  FUZZ_CHECK((*id)[19] == '8' || (*id)[19] == '9' || (*id)[19] == 'a' || (*id)[19] == 'b');
  FUZZ_CHECK(_valid_uuid(*id) == id);
  return 0;
}
