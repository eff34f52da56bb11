/*
 * Starts programs and hands addresses to the shell, waiting for none of them to finish. The
 * Explorer calls build their argument text first and pass it to start_explorer, which puts the
 * quoted program path in front; start_detached looks its program up and builds the line from argv
 * instead. Both routes end in start, whose true means only that a process was created, not that a
 * folder appeared. open_url goes through ShellExecuteW.
 */
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "foundation/platform/explorer_win32.h"
#include "foundation/platform/file_manager.h"
#include "foundation/platform/win32_text.h"

namespace linkwacht::platform {

namespace {

// Starts `program` with a finished command line (its first word the program)
// and lets the process go.
bool start(const std::wstring& program, std::wstring line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the by-value copy's own buffer.
  // FALSE keeps this program's inheritable handles out of the new process.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  // Not waited for: the handles are only let go.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

std::wstring quoted_path(const std::filesystem::path& path) {
  std::filesystem::path shown = path;
  shown.make_preferred();
  return L"\"" + shown.wstring() + L"\"";
}

bool start_explorer(const std::wstring& arguments) {
  const std::wstring program = win32::explorer_program();
  if (program.empty()) return false;
  std::wstring line;
  win32::append_quoted(line, program);
  return start(program, line + L" " + arguments);
}

}  // namespace

namespace win32 {

std::wstring explorer_program() {
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    const UINT length = GetWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0) return {};
    // On success the length excludes the terminator: C:\Windows gives 10, below 260. A buffer too
    // small yields the needed size including it, and the loop asks again.
    if (length < folder.size()) {
      folder.resize(length);
      break;
    }
    folder.resize(length);
  }
  if (!folder.empty() && folder.back() != L'\\') folder.push_back(L'\\');
  return folder + L"explorer.exe";
}

std::wstring explorer_folder_arguments(const std::filesystem::path& folder) {
  return quoted_path(folder);
}

std::wstring explorer_select_arguments(const std::filesystem::path& file) {
  return L"/select," + quoted_path(file);
}

}  // namespace win32

bool start_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  const auto program = win32::find_program(win32::widen(argv[0]));
  return program && start(*program, win32::command_line(argv));
}

bool open_folder_in_file_manager(const std::filesystem::path& folder) {
  return start_explorer(win32::explorer_folder_arguments(folder));
}

bool select_file_in_file_manager(const std::filesystem::path& file) {
  return start_explorer(win32::explorer_select_arguments(file));
}

bool open_url(const std::string& url) {
  // The address goes to the shell's own handler lookup as one string; no
  // command line is built from it.
  const std::wstring wide = win32::widen(url);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // The result is no real handle: values up to 32 are error codes.
  return result > 32;
}

}  // namespace linkwacht::platform
