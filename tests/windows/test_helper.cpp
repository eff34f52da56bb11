// The child process of the Windows tests. What it does depends on its own
// file name and first argument:
//   tasklist.exe ARGS...   stands in for Windows' tasklist: when ARGS are the
//                          probe's filter arguments it prints the text of the
//                          variable LINKWACHT_TASKLIST_OUTPUT (after waiting
//                          LINKWACHT_TASKLIST_DELAY_MS), else a complaint.
//   any name, "wait"       sleeps until it is ended (at most a minute).
//   any name, "args" FILE  writes the arguments after FILE to FILE, each
//                          followed by a NUL byte, as the program reads them
//                          (renamed into place whole, so a reader never sees
//                          half of it).
//   any name, "env" FILE NAMES...
//                          writes NAME=VALUE of each named environment
//                          variable (NAME unset when it is not set) to FILE,
//                          each followed by a NUL byte, renamed into place.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/platform/console.h"
#include "foundation/platform/win32_text.h"

using linkwacht::platform::win32::narrow;
using linkwacht::platform::win32::widen;

namespace {

std::wstring variable(const wchar_t* name) {
  std::wstring value(GetEnvironmentVariableW(name, nullptr, 0), L'\0');
  if (value.empty()) return {};
  value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
  return value;
}

std::wstring own_file_name() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path.substr(path.find_last_of(L"\\/") + 1);
}

int stand_in_for_tasklist(const std::vector<std::string>& args) {
  const std::vector<std::string> expected{"/FI", "IMAGENAME eq LinkwachtMonitor.exe", "/NH", "/FO",
                                          "CSV"};
  if (args != expected) {
    std::string complaint = "unexpected arguments:";
    for (const std::string& arg : args) complaint += " [" + arg + "]";
    std::puts(complaint.c_str());
    return 1;
  }
  if (const std::wstring delay = variable(L"LINKWACHT_TASKLIST_DELAY_MS"); !delay.empty())
    Sleep(static_cast<DWORD>(std::stoul(delay)));
  const std::string output = narrow(variable(L"LINKWACHT_TASKLIST_OUTPUT"));
  std::fwrite(output.data(), 1, output.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = linkwacht::platform::utf8_arguments(argc, argv);
  if (CompareStringOrdinal(own_file_name().c_str(), -1, L"tasklist.exe", -1, TRUE) == CSTR_EQUAL)
    return stand_in_for_tasklist(args);
  if (args.size() == 1 && args[0] == "wait") {
    Sleep(60000);
    return 0;
  }
  if (args.size() >= 2 && (args[0] == "args" || args[0] == "env")) {
    const std::wstring file = widen(args[1]);
    {
      std::ofstream out(std::filesystem::path(file + L".part"), std::ios::binary);
      for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[0] == "args") {
          out << args[i] << '\0';
          continue;
        }
        const std::wstring name = widen(args[i]);
        const bool set = GetEnvironmentVariableW(name.c_str(), nullptr, 0) > 0;
        out << (set ? args[i] + "=" + narrow(variable(name.c_str())) : args[i] + " unset") << '\0';
      }
      if (!out) return 1;
    }
    return MoveFileExW((file + L".part").c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
  }
  std::fputs("usage: windows_test_helper wait | args FILE ARGS... | env FILE NAMES...\n", stderr);
  return 2;
}
