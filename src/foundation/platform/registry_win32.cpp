#include "foundation/platform/registry.h"

#include <windows.h>

#include <string>

#include "foundation/errors.h"
#include "foundation/platform/win32_text.h"

namespace linkwacht {

using platform::win32::narrow;
using platform::win32::widen;

namespace {

[[noreturn]] void fail(const std::string& what, LONG code) {
  throw Error(ErrorKind::os_error, what + " (Windows-Fehler " + std::to_string(code) + ")");
}

// Owns one registry handle. Copying is forbidden so that it is not closed twice, and out() is
// meant for a single open or create call, since a second one would overwrite the handle without
// closing it.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (handle_) RegCloseKey(handle_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* out() { return &handle_; }
  HKEY get() const { return handle_; }

 private:
  HKEY handle_ = nullptr;
};

}  // namespace

bool registry_available() { return true; }

std::optional<std::string> read_user_registry_string(std::string_view key_path,
                                                     std::string_view value_name) {
  Key key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, widen(key_path).c_str(), 0, KEY_READ, key.out()) !=
      ERROR_SUCCESS)
    return std::nullopt;
  const std::wstring name = widen(value_name);
  // The value may change between the size query and the read; retry then.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &bytes) !=
        ERROR_SUCCESS)
      return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    // One spare character beyond the queried size. "abc" stored with its terminator has 8 bytes,
    // giving a buffer of 5 characters; the read reports 8 bytes again, so data shrinks to 4 and
    // the cut at the terminator leaves 3.
    std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    const LONG status = RegQueryValueExW(key.get(), name.c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE*>(data.data()), &size);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return std::nullopt;
    // Checked again because the value may have been replaced with another type since the size
    // query.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    // Stored strings need not be terminated; cut at the first terminator if any.
    data.resize(size / sizeof(wchar_t));
    if (const auto end = data.find(L'\0'); end != std::wstring::npos) data.resize(end);
    return narrow(data);
  }
  return std::nullopt;
}

void write_user_registry_string(std::string_view key_path, std::string_view value_name,
                                std::string_view value) {
  Key key;
  const LONG created = RegCreateKeyExW(HKEY_CURRENT_USER, widen(key_path).c_str(), 0, nullptr,
                                       REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key.out(),
                                       nullptr);
  if (created != ERROR_SUCCESS)
    fail("Registrierungsschlüssel kann nicht angelegt werden: HKEY_CURRENT_USER\\" +
             std::string(key_path),
         created);
  const std::wstring data = widen(value);
  // The byte count includes the terminator: "abc" is stored as (3 + 1) * 2 = 8 bytes.
  const LONG set = RegSetValueExW(key.get(), widen(value_name).c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(data.c_str()),
                                  static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  if (set != ERROR_SUCCESS)
    fail("Registrierungswert kann nicht geschrieben werden: HKEY_CURRENT_USER\\" +
             std::string(key_path),
         set);
}

}  // namespace linkwacht
