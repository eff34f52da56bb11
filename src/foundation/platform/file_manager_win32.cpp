#include <windows.h>
#include <shellapi.h>

#include <string>

#include "file_manager.h"
#include "win32_text.h"

namespace linkwacht::platform {

namespace {

bool start(const std::vector<std::wstring>& argv) {
  std::wstring line;
  for (const std::wstring& arg : argv) win32::append_quoted(line, arg);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  // Not waited for: the handles are only let go.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace

bool start_detached(const std::vector<std::string>& argv) {
  std::vector<std::wstring> wide;
  for (const std::string& arg : argv) wide.push_back(win32::widen(arg));
  return !wide.empty() && start(wide);
}

bool open_folder_in_file_manager(const std::filesystem::path& folder) {
  return start({L"explorer.exe", folder.wstring()});
}

bool select_file_in_file_manager(const std::filesystem::path& file) {
  return start({L"explorer.exe", L"/select,", file.wstring()});
}

bool open_url(const std::string& url) {
  // The address goes to the shell's own handler lookup as one string; no
  // command line is built from it.
  const std::wstring wide = win32::widen(url);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace linkwacht::platform
