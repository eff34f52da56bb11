// Runs a tool of the build machine (poppler's pdftotext, coreutils'
// sha256sum, ...) on files a test wrote, to read them back independently of
// the program that wrote them.
//
// Linux: the tool is a child process like any other. Windows (under Wine):
// a Windows process can start a Unix program, but gets no handle to wait on,
// no exit status, and none of the program's output through its pipes; and
// the program would be handed Windows paths. So the tool runs from a small
// shell script that is given Unix paths, writes its output and status to
// files, and announces its end by renaming the status file into place.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "run_process.h"
#include "shell_quote.h"
#include "temp_dir.h"

namespace linkwacht::testing {

// One argument of a host tool: text as it is, or a path of this process
// (converted to the host's spelling of it on Windows).
class HostArg {
 public:
  HostArg(const char* text) : value_(std::string(text)) {}
  HostArg(std::string text) : value_(std::move(text)) {}
  HostArg(std::filesystem::path path) : value_(std::move(path)) {}

  const std::string* text() const { return std::get_if<std::string>(&value_); }
  const std::filesystem::path* path() const { return std::get_if<std::filesystem::path>(&value_); }

 private:
  std::variant<std::string, std::filesystem::path> value_;
};

#ifdef _WIN32
namespace detail {

// The host's (Unix) name of a path of this process, through Wine's own
// conversion; empty when not under Wine or when the path has no Unix name.
inline std::string host_path(const std::filesystem::path& path) {
  using Convert = char*(CDECL*)(LPCWSTR);
  static const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return {};
  const std::wstring full = std::filesystem::absolute(path).wstring();
  char* unix_name = convert(full.c_str());
  if (!unix_name) return {};
  std::string result = unix_name;
  ::HeapFree(::GetProcessHeap(), 0, unix_name);
  return result;
}

}  // namespace detail
#endif

// `argv[0]` is the tool's absolute path on the host; `cwd` (optional) the
// folder it runs in. Status, standard output and standard error as
// run_process gives them.
inline ProcessResult run_host_tool(const std::vector<HostArg>& argv, const std::filesystem::path& cwd = {}) {
#ifdef _WIN32
  ProcessResult result;
  TempDir io;
  const std::string io_host = detail::host_path(io.path());
  if (io_host.empty()) {
    ADD_FAILURE() << "Die Werkzeuge des Build-Rechners sind nur unter Wine erreichbar";
    return result;
  }
  std::string command;
  for (const HostArg& arg : argv) {
    std::string word = arg.text() ? *arg.text() : detail::host_path(*arg.path());
    if (arg.path() && word.empty()) {
      ADD_FAILURE() << "Kein Unix-Pfad für " << arg.path()->string();
      return result;
    }
    command += (command.empty() ? "" : " ") + shell_quoted(word);
  }
  std::string script = "PATH=/usr/bin:/bin; export PATH\n";
  if (!cwd.empty()) script += "cd " + shell_quoted(detail::host_path(cwd)) + " || exit 126\n";
  const auto in_io = [&](const char* name) { return shell_quoted(io_host + "/" + name); };
  script += command + " <" + "/dev/null >" + in_io("out") + " 2>" + in_io("err") + "\n";
  script += "echo $? >" + in_io("status.part") + " && mv " + in_io("status.part") + " " + in_io("status") + "\n";
  write_bytes(io / "run.sh", script);
  // (The script is handed to sh by its Unix name: nothing in the command
  // line needs Windows' quoting.)
  const ProcessResult started = run_process({"/bin/sh", io_host + "/run.sh"});
  if (started.err.starts_with("CreateProcessW")) {
    ADD_FAILURE() << "/bin/sh des Build-Rechners startet nicht: " << started.err;
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!std::filesystem::exists(io / "status")) {
    if (std::chrono::steady_clock::now() > deadline) {
      result.timed_out = true;
      result.err = "kein Ende des Werkzeugs binnen 120 s: " + started.err;
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.status = std::stoi(read_bytes(io / "status"));
  result.out = read_bytes(io / "out");
  result.err = read_bytes(io / "err");
  return result;
#else
  std::vector<std::string> words;
  for (const HostArg& arg : argv) words.push_back(arg.text() ? *arg.text() : arg.path()->string());
  return run_process(words, {}, cwd);
#endif
}

}  // namespace linkwacht::testing
