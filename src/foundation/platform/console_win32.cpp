#include <windows.h>
#include <shellapi.h>

#include "foundation/platform/console.h"
#include "foundation/platform/win32_text.h"

namespace linkwacht::platform {

void use_utf8_streams() {
  // A program started without a console has no streams to switch.
  if (GetStdHandle(STD_OUTPUT_HANDLE) == nullptr && GetStdHandle(STD_ERROR_HANDLE) == nullptr) return;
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

}  // namespace linkwacht::platform
