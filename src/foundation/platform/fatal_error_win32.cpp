#include "foundation/platform/fatal_error.h"

#include "foundation/platform/win32_text.h"

namespace linkwacht::platform {

bool show_error_box(std::string_view title, std::string_view message) {
  // Without a window system (a service, Wine without a display) MessageBoxW
  // fails at once instead of waiting for a click nobody can give.
  return MessageBoxW(nullptr, win32::widen(message).c_str(), win32::widen(title).c_str(),
                     MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND) > 0;
}

void end_process_now(int status) {
  // ExitProcess would still run every DLL's detach code (Tk's tears down its
  // windows there).
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  // (TerminateProcess does not return for the own process.)
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace linkwacht::platform
