#include <windows.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <iostream>

#include "foundation/platform/console.h"
#include "foundation/platform/win32_text.h"

namespace linkwacht::platform {

namespace {

// A standard handle the program can write to or read from: a file, a pipe or
// a console it got from whoever started it.
bool usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The C runtime's stream reopened on the console, and the process's standard
// handle made the same, so that both the C++ streams and Win32 calls reach it.
void reopen_on_console(FILE* stream, const char* device, const char* mode, DWORD which) {
  if (std::freopen(device, mode, stream) == nullptr) return;
  const intptr_t handle = _get_osfhandle(_fileno(stream));
  if (handle != -1) SetStdHandle(which, reinterpret_cast<HANDLE>(handle));
}

// The program is a window program (no console window of its own when started
// from Explorer); started from a console, its output belongs in that console.
// Streams already redirected to a file or a pipe stay where they are.
void attach_parent_console() {
  const bool out = usable(GetStdHandle(STD_OUTPUT_HANDLE));
  const bool err = usable(GetStdHandle(STD_ERROR_HANDLE));
  const bool in = usable(GetStdHandle(STD_INPUT_HANDLE));
  if (out && err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!out) reopen_on_console(stdout, "CONOUT$", "w", STD_OUTPUT_HANDLE);
  if (!err) reopen_on_console(stderr, "CONOUT$", "w", STD_ERROR_HANDLE);
  if (!in) reopen_on_console(stdin, "CONIN$", "r", STD_INPUT_HANDLE);
  std::ios::sync_with_stdio(true);
  std::cout.clear();
  std::cerr.clear();
  std::cin.clear();
}

}  // namespace

void use_utf8_streams() {
  attach_parent_console();
  // Without a console this fails and changes nothing.
  SetConsoleOutputCP(CP_UTF8);
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  // argv holds the ANSI code page's idea of the arguments; the wide command
  // line holds what the user typed.
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    args.push_back(win32::narrow(wide[i]));
  }
  LocalFree(wide);
  return args;
}

int output_error_number(int runtime_errno) {
  // The runtime keeps the system's own code of its last failed call beside errno.
  if (runtime_errno == EINVAL) {
    switch (_doserrno) {
      case ERROR_NO_DATA:            // the pipe is being closed
      case ERROR_BROKEN_PIPE:
      case ERROR_PIPE_NOT_CONNECTED: return EPIPE;
      default: break;
    }
  }
  return runtime_errno;
}

}  // namespace linkwacht::platform
