// Starting a child on Windows, shared by the tests that run one (with or
// without the test framework).
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace linkwacht::testing::detail {

// CreateProcessW, tried again when the child ended during its start, before
// any of its own code ran: Wine reports that (now and then, on a busy
// machine) as ERROR_INTERNAL_ERROR. Nothing of the program has run, so a
// second start changes nothing a test looks at.
inline BOOL create_process(const wchar_t* program, wchar_t* line, BOOL inherit, DWORD flags, void* environment,
                           const wchar_t* folder, STARTUPINFOW* startup, PROCESS_INFORMATION* process) {
  for (int attempt = 1;; ++attempt) {
    if (::CreateProcessW(program, line, nullptr, nullptr, inherit, flags, environment, folder, startup, process))
      return TRUE;
    const DWORD error = ::GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == 5) {
      ::SetLastError(error);
      return FALSE;
    }
    // (said, so that a run that needed it shows it)
    std::fputs("Kindprozess beim Start beendet (ERROR_INTERNAL_ERROR): neuer Versuch\n", stderr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100 << attempt));
  }
}

}  // namespace linkwacht::testing::detail
