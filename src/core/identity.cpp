/*
 * Finds or creates the installation ID and keeps its two stores, a registry value and a text file,
 * in agreement. get_installation_id wraps the registry functions in a RegistryStore and hands it
 * to lookup_installation_id, which reads both stores before it writes to either. What is read
 * passes through _valid_uuid, so the lookup compares canonical forms only. A missing or unreadable
 * file counts as holding no ID, while bytes that are not UTF-8 end the lookup with an Error.
 */
#include "core/identity.h"

#include <array>

#include "core/paths.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/platform/registry.h"
#include "foundation/platform/secure_random.h"
#include "foundation/text.h"

namespace linkwacht {

namespace fs = std::filesystem;

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One pass, left to right, as a search that goes on after each removed part:
// an erase per part moved the rest of the text each time (a text of hyphens
// cost quadratic time).
void remove_all(std::string& text, std::string_view part) {
  // `kept` never passes `pos`, so writing in place cannot overwrite unread text. A part that only
  // forms by joining the remains is left: removing "urn:" from "uurn:rn:" gives "urn:".
  std::size_t kept = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (text.compare(pos, part.size(), part) == 0) {
      pos += part.size();
    } else {
      text[kept++] = text[pos++];
    }
  }
  text.resize(kept);
}

// 32 lower-case hexadecimal digits -> 8-4-4-4-12.
std::string canonical(std::string_view digits) {
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
    out += digits[i];
  }
  return out;
}

// The file ID: nullopt when the file is missing or unreadable. Undecodable
// bytes are an error, so a damaged file is never silently replaced.
std::optional<std::string> read_file_id(const fs::path& file) {
  std::string bytes;
  try {
    bytes = read_file_bytes(file);
  } catch (const Error&) {
    return std::nullopt;
  }
  // Checked outside the try block, so this Error reaches the caller instead of becoming nullopt,
  // which would let the lookup overwrite the file.
  if (!is_valid_utf8(bytes))
    throw Error(ErrorKind::unicode_decode,
                "Die Datei der Installations-ID ist kein gültiger UTF-8-Text: " + path_text(file));
  return _valid_uuid(bytes);
}

void write_file_id(const fs::path& data_dir, const fs::path& file, const std::string& id) {
  std::error_code ec;
  // An existing folder is no error here; the error_code overload lets a failure be reported with
  // the path.
  fs::create_directories(data_dir, ec);
  if (ec)
    throw Error(ErrorKind::os_error, "Ordner kann nicht angelegt werden: " + path_text(data_dir) + " (" +
                               os_error_text(ec.value()) + ")");
  // The line end does no harm on the next read, because _valid_uuid trims the text first.
  write_file_atomically(file, to_platform_newlines(id + "\n"));
}

}  // namespace

std::optional<std::string> _valid_uuid(const std::optional<std::string_view>& value) {
  if (!value || value->empty()) return std::nullopt;
  std::string text(trim_unicode(*value));
  remove_all(text, "urn:");
  remove_all(text, "uuid:");
  // Braces are stripped from the ends only, after the prefixes, so both "{urn:uuid:...}" and
  // "urn:uuid:{...}" pass. A brace further inside fails the digit check below.
  const auto first = text.find_first_not_of("{}");
  if (first == std::string::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of("{}") - first + 1);
  remove_all(text, "-");
  if (text.size() != 32) return std::nullopt;
  std::string digits;
  for (char c : text) {
    if (hex_value(c) < 0) return std::nullopt;
    digits += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  }
  // Digit 12 opens the third group and digit 16 the fourth. The mask keeps the top two bits: 'a'
  // (1010) gives 1000 and passes, 'c' (1100) stays 1100 and fails.
  const bool version_4 = digits[12] == '4';
  const bool rfc4122_variant = (hex_value(digits[16]) & 0xC) == 0x8;  // 8, 9, a or b
  if (!version_4 || !rfc4122_variant) return std::nullopt;
  return canonical(digits);
}

std::optional<std::string> _read_registry(std::string_view key_path, std::string_view value_name) {
  const auto data = read_user_registry_string(key_path, value_name);
  if (!data) return std::nullopt;
  return _valid_uuid(*data);
}

void _write_registry(std::string_view key_path, std::string_view value_name,
                     std::string_view value) {
  write_user_registry_string(key_path, value_name, value);
}

namespace detail {

std::string new_installation_id() {
  std::array<unsigned char, 16> bytes{};
  secure_random_bytes(bytes.data(), bytes.size());
  // Byte 6 becomes digits 12 and 13, byte 8 digits 16 and 17, the places _valid_uuid checks. For
  // example 0xAB turns into 0x4B here, and 0xFF into 0xBF in the next line.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char HEX[] = "0123456789abcdef";
  std::string digits;
  for (unsigned char b : bytes) {
    digits += HEX[b >> 4];
    digits += HEX[b & 0x0F];
  }
  return canonical(digits);
}

std::string lookup_installation_id(const fs::path& data_dir, const RegistryStore& registry) {
  const fs::path file = data_dir / INSTALLATION_ID_FILE_NAME;
  // Both reads come before any write, so a damaged file throws while the registry is still
  // unchanged.
  const std::optional<std::string> registry_id = registry.read();
  const std::optional<std::string> file_id = read_file_id(file);

  std::string chosen;
  if (registry_id) {
    chosen = *registry_id;
  } else {
    chosen = file_id ? *file_id : new_installation_id();
    registry.write(chosen);
  }
  // An empty optional differs from every string, so a missing, invalid or differing file is
  // rewritten and a matching one is left untouched.
  if (file_id != chosen) write_file_id(data_dir, file, chosen);
  return chosen;
}

}  // namespace detail

std::string get_installation_id(const std::optional<fs::path>& data_dir,
                                std::string_view registry_key, std::string_view registry_value) {
  // The lambdas capture the parameters by reference, which holds because the store is used only
  // during this call.
  const detail::RegistryStore registry{
      [&] { return _read_registry(registry_key, registry_value); },
      [&](const std::string& id) { _write_registry(registry_key, registry_value, id); }};
  return detail::lookup_installation_id(data_dir ? *data_dir : app_data_dir(), registry);
}

}  // namespace linkwacht
