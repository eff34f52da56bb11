// Windows: the process snapshot of the system, and programs started without
// a console window.
#include <windows.h>
#include <tlhelp32.h>

#include "foundation/platform/process_list.h"
#include "foundation/platform/win32_text.h"

namespace linkwacht::platform {

// The answer stays nullopt until a first entry has been read, so a snapshot that cannot be listed
// is not reported as "not running".
std::optional<bool> is_process_running(std::string_view image_name) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::wstring wanted = win32::widen(image_name);
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure's size is set beforehand.
  entry.dwSize = sizeof entry;
  std::optional<bool> answer;
  if (Process32FirstW(snapshot, &entry)) {
    answer = false;
    do {
      // Image names are file names: compared as the file system compares
      // them, letter case ignored in every script.
      if (CompareStringOrdinal(entry.szExeFile, -1, wanted.c_str(),
                               static_cast<int>(wanted.size()), TRUE) == CSTR_EQUAL) {
        answer = true;
        break;
      }
    } while (Process32NextW(snapshot, &entry));
  }
  CloseHandle(snapshot);
  return answer;
}

std::optional<std::string> run_and_capture(const std::vector<std::string>& argv,
                                           std::chrono::milliseconds timeout) {
  if (argv.empty()) return std::nullopt;
  const auto program = win32::find_program(win32::widen(argv[0]));
  if (!program) return std::nullopt;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return std::nullopt;
  // Both pipe ends were created inheritable; the read end is taken out again so that the child
  // receives only the write end.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  std::wstring command = win32::command_line(argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = nullptr;
  PROCESS_INFORMATION process{};
  // The full program path is passed separately, so Windows does no search of its own; the command
  // line must be a writable buffer.
  const BOOL started = CreateProcessW(program->c_str(), command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  // While this copy stays open the pipe never counts as closed, and the loop below would run to
  // the deadline even after the child had ended.
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return std::nullopt;
  }
  std::string output;
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout.count());
  bool timed_out = false;
  // ReadFile would block on an empty pipe, so each round peeks first. With a timeout of 2000 and a
  // tick count of 50000 the deadline is 52000; a pipe found empty from then on ends the loop as
  // timed out.
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr)) break;  // closed
    if (available > 0) {
      char buffer[4096];
      DWORD got = 0;
      if (!ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
      output.append(buffer, got);
      continue;
    }
    if (GetTickCount64() >= deadline) {
      timed_out = true;
      break;
    }
    Sleep(10);
  }
  if (timed_out) TerminateProcess(process.hProcess, 1);
  WaitForSingleObject(process.hProcess, 1000);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(read_end);
  if (timed_out) return std::nullopt;
  return output;
}

}  // namespace linkwacht::platform
