/*
 * Starts programs without waiting for them, among them Explorer to show a folder or select a file.
 * UTF-8 arguments are widened, joined into one quoted command line and handed to CreateProcessW;
 * the result says whether the process started, not how it ended.
 */
#include <windows.h>

#include <string>

#include "file_manager.h"

namespace linkwacht::platform {

namespace {

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  // The first call only measures; the length is given explicitly, so neither call counts a
  // terminator.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// One argument quoted by the rules the C runtime uses to split a command line
// (blanks and tabs need quotes; backslashes double only before a quote).
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line.push_back(L' ');
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line.push_back(L'"');
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
    else line.append(backslashes, L'\\');
    backslashes = 0;
    line.push_back(c);
  }
  line.append(backslashes * 2, L'\\');
  line.push_back(L'"');
}

bool start(const std::vector<std::wstring>& argv) {
  std::wstring line;
  for (const std::wstring& arg : argv) append_quoted(line, arg);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write to the command line, so it gets the string's own buffer. Without an
  // application name, the program is taken from the first argument.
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
  for (const std::string& arg : argv) wide.push_back(widen(arg));
  return !wide.empty() && start(wide);
}

bool open_folder_in_file_manager(const std::filesystem::path& folder) {
  return start({L"explorer.exe", folder.wstring()});
}

bool select_file_in_file_manager(const std::filesystem::path& file) {
  // The switch is an argument of its own, so a path with blanks is quoted without the switch
  // inside the quotes.
  return start({L"explorer.exe", L"/select,", file.wstring()});
}

}  // namespace linkwacht::platform
