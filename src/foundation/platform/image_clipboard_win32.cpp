#include <windows.h>

#include <cstring>
#include <string>

#include "foundation/errors.h"
#include "foundation/platform/image_clipboard.h"

namespace linkwacht::platform {

namespace {

[[noreturn]] void fail(const char* what) {
  throw Error(ErrorKind::os_error, std::string(what) + " (Windows-Fehler " + std::to_string(GetLastError()) + ").");
}

}  // namespace

bool has_system_image_clipboard() { return true; }

void put_clipboard_dib(std::string_view dib) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, dib.size());
  if (!memory) fail("Kein Speicher für die Zwischenablage");
  void* target = GlobalLock(memory);
  if (!target) {
    GlobalFree(memory);
    fail("Kein Speicher für die Zwischenablage");
  }
  std::memcpy(target, dib.data(), dib.size());
  GlobalUnlock(memory);

  if (!OpenClipboard(nullptr)) {
    GlobalFree(memory);
    fail("Die Zwischenablage wird von einem anderen Programm benutzt");
  }
  const bool emptied = EmptyClipboard() != 0;
  // Once SetClipboardData succeeds the clipboard owns the memory.
  const bool placed = emptied && SetClipboardData(CF_DIB, memory) != nullptr;
  const DWORD error = placed ? 0 : GetLastError();
  CloseClipboard();
  if (!placed) {
    GlobalFree(memory);
    SetLastError(error);
    fail(emptied ? "Die Zwischenablage hat das Bild nicht angenommen"
                 : "Die Zwischenablage konnte nicht geleert werden");
  }
}

}  // namespace linkwacht::platform
