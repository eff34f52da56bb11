// The Windows half of the platform layer on a real Windows API (Windows or
// Wine): UTF-16 text, command lines, paths with characters outside the ANSI
// code page and the BMP, the registry and the installation ID kept in it, the
// process probe with its tasklist fallback, programs started from the
// program, and the bitmap on the clipboard.
//
// [SECTION] runner  [SECTION] helpers  [SECTION] text and command lines
// [SECTION] paths  [SECTION] fonts  [SECTION] registry  [SECTION] installation ID
// [SECTION] processes  [SECTION] clipboard  [SECTION] main
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/identity.h"
#include "core/paths.h"
#include "core/source_detection.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/platform/console.h"
#include "foundation/platform/explorer_win32.h"
#include "foundation/platform/file_manager.h"
#include "foundation/platform/fonts.h"
#include "foundation/platform/image_clipboard.h"
#include "foundation/platform/process_list.h"
#include "foundation/platform/registry.h"
#include "foundation/platform/win32_text.h"
#include "foundation/text.h"
#include "start_process_win32.h"

namespace fs = std::filesystem;
using namespace linkwacht;
using platform::win32::narrow;
using platform::win32::widen;

namespace {

// [SECTION] runner

int failed_checks = 0;

// The overloads print values for CHECK_EQ. A bare string literal would choose the bool overload,
// because pointer to bool is a standard conversion and beats the one to std::string; so the tests
// wrap expected texts in std::string.
std::string describe(const std::string& value) { return "\"" + value + "\""; }
// Also prints fs::path, which on Windows converts implicitly to its native std::wstring.
std::string describe(const std::wstring& value) { return "L\"" + narrow(value) + "\""; }
std::string describe(bool value) { return value ? "true" : "false"; }
template <typename T>
std::string describe(const std::optional<T>& value) {
  return value ? describe(*value) : "nullopt";
}
template <typename T>
std::string describe(const std::vector<T>& values) {
  std::string out = "{";
  // A size above 1 means that something follows the opening brace, so a comma is due. Even an
  // empty string adds its two quotes: {"", "a"} prints as such, and no elements print as {}.
  for (const T& value : values) out += (out.size() > 1 ? ", " : "") + describe(value);
  return out + "}";
}

// Counts and prints the failure, then returns: the test goes on after it. Code that needs a
// checked value must therefore test it again itself. The counter is a plain int, so checks belong
// on the main thread.
void fail(const std::string& message, const char* file, int line) {
  ++failed_checks;
  std::printf("    %s:%d: %s\n", fs::path(file).filename().string().c_str(), line, message.c_str());
}

// An expression rather than a statement, with the condition's source text as the message.
#define CHECK(condition) \
  ((condition) ? void() : fail(std::string("expected ") + #condition, __FILE__, __LINE__))
// Each argument is evaluated once, even when the check fails and prints it, so calls with side
// effects may stand here. The do/while makes it one statement, which an unbraced if/else around it
// needs.
#define CHECK_EQ(actual, expected)                                                         \
  do {                                                                                     \
    const auto& actual_value = (actual);                                                   \
    const auto& expected_value = (expected);                                               \
    if (!(actual_value == expected_value))                                                 \
      fail(std::string(#actual) + " is " + describe(actual_value) + ", expected " +      \
               describe(expected_value),                                                   \
           __FILE__, __LINE__);                                                            \
  } while (false)

// The name is what the command-line filter is matched against; the body reports through
// failed_checks or by throwing.
struct TestCase {
  const char* name;
  std::function<void()> body;
};

// [SECTION] helpers

fs::path g_root;          // this run's temporary folder
// Set in main before the first test runs. Its parent folder also serves as the build folder when
// the shipped fonts are looked for.
fs::path g_helper;        // windows_test_helper.exe beside this program

// The first call returns the size with the terminator, the second the length without it: for "abc"
// 4, then 3, so the resize drops the terminator. A variable that is unset and one set to nothing
// both come back empty.
std::wstring environment_variable(const wchar_t* name) {
  std::wstring value(GetEnvironmentVariableW(name, nullptr, 0), L'\0');
  if (value.empty()) return {};
  value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
  return value;
}

// Sets an environment variable for the rest of a scope.
class ScopedVariable {
 public:
  // The old state is read in the initialisers, before the body overwrites it. The name is kept as
  // a pointer, so it must outlive the object; the tests pass literals.
  ScopedVariable(const wchar_t* name, const std::wstring& value)
      : name_(name), had_(GetEnvironmentVariableW(name, nullptr, 0) > 0),
        old_(environment_variable(name)) {
    SetEnvironmentVariableW(name, value.c_str());
  }
  // A null value removes the variable. had_ is needed because old_ is empty both for an unset
  // variable and for an empty one.
  ~ScopedVariable() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
  bool had_;
  std::wstring old_;
};

// Gives an existing, empty folder below g_root. A second call with the same name deletes what the
// first one's user left there. Failures throw and are counted by the runner in main.
fs::path fresh_folder(std::string_view utf8_name) {
  const fs::path folder = g_root / path_from_utf8(utf8_name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Lists files and subfolders through the wide Windows call, so that names are seen as they stand
// on disk, without the conversions under test. The order is the file system's; callers here expect
// one name at most.
std::vector<std::wstring> names_in(const fs::path& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry{};
  const HANDLE find = FindFirstFileW((folder.wstring() + L"\\*").c_str(), &entry);
  // A folder that cannot be listed looks like an empty one, which is why the font test asks
  // is_directory first.
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return names;
}

// Turns a read error into a text that no expected content equals, so a missing file shows up as a
// failed comparison and the rest of the test still runs.
std::string file_bytes(const fs::path& file) {
  try {
    return read_file_bytes(file);
  } catch (const Error&) {
    return "<missing>";
  }
}

// A running copy of the helper under a chosen file name; ended with the object.
class ChildProcess {
 public:
  explicit ChildProcess(const fs::path& exe) {
    // CreateProcessW may write into the command line, so it has to be a modifiable buffer. The
    // quotes keep a path with blanks one argument.
    std::wstring line = L"\"" + exe.wstring() + L"\" wait";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = linkwacht::testing::detail::create_process(exe.c_str(), line.data(), FALSE, CREATE_NO_WINDOW, nullptr,
                                               nullptr, &startup, &process_) != 0;
  }
  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool started() const { return started_; }
  // May be called more than once: started_ is cleared after the handles are closed, so the
  // destructor does nothing after an explicit stop.
  void stop() {
    if (!started_) return;
    // TerminateProcess returns before the process is gone. The wait, ten seconds at most, makes
    // sure that a following process probe no longer finds it and that its file can be deleted.
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, 10000);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    started_ = false;
  }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

// [SECTION] text and command lines

void utf16_conversion_round_trips() {
  struct Case {
    std::string utf8;
    std::wstring utf16;
  };
  // The last row needs surrogate pairs. For U+1D11E, 0x10000 is taken off, leaving 0xD11E; its
  // upper ten bits, 0x34, give 0xD834 and its lower ten, 0x11E, give 0xDD1E. Four UTF-8 bytes thus
  // become two UTF-16 units.
  const Case cases[] = {
      {"", L""},
      {"Linkwacht", L"Linkwacht"},
      {"Größe – Ärger", L"Gr\u00F6\u00DFe \u2013 \u00C4rger"},
      {"Notenschlüssel 𝄞 und 😀", L"Notenschl\u00FCssel \xD834\xDD1E und \xD83D\xDE00"},
  };
  for (const Case& c : cases) {
    CHECK_EQ(widen(c.utf8), c.utf16);
    CHECK_EQ(narrow(c.utf16), c.utf8);
  }
  // Broken input is replaced, not cut or dropped.
  CHECK_EQ(widen("a\xFF" "b"), std::wstring(L"a\uFFFDb"));
  // A high surrogate without its partner becomes U+FFFD, EF BF BD in UTF-8. The literal is split
  // before "b" because that letter would otherwise be read as one more hex digit.
  CHECK_EQ(narrow(std::wstring(L"a\xD800" L"b")), std::string("a\xEF\xBF\xBD" "b"));
}

// Parses the line with the system's own rules, so the quoting is judged independently of the code
// that wrote it.
std::vector<std::string> split_again(const std::wstring& line) {
  int count = 0;
  LPWSTR* parts = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::string> args;
  // Starts at 1: the first word is the program name, which Windows parses by other rules than the
  // arguments.
  for (int i = 1; i < count; ++i) args.push_back(narrow(parts[i]));
  // The strings lie in the same block as the pointer array, so one LocalFree releases them all,
  // and only after they have been copied.
  LocalFree(parts);
  return args;
}

void command_lines_split_back_into_the_same_arguments() {
  struct Case {
    std::vector<std::string> args;
    std::wstring line;  // after "prog "; empty: only the round trip is checked
  };
  // Backslashes count as escapes only before a quote. In a\\"b the two are doubled and one more
  // escapes the quote, five in all. A path ending in a backslash has it doubled if it is quoted
  // for its blank, or the closing quote would be escaped; without a blank it stays as it is.
  const Case cases[] = {
      {{"plain"}, L"plain"},
      {{"mit Leerzeichen"}, L"\"mit Leerzeichen\""},
      {{""}, L"\"\""},
      {{"sagt \"ja\""}, L"\"sagt \\\"ja\\\"\""},
      {{"C:\\Ordner mit Blank\\"}, L"\"C:\\Ordner mit Blank\\\\\""},
      {{"C:\\ohne\\Blank\\"}, L"C:\\ohne\\Blank\\"},
      {{"a\\\\\"b"}, L"\"a\\\\\\\\\\\"b\""},
      {{"Tab\tdarin"}, L"\"Tab\tdarin\""},
      {{"IMAGENAME eq LinkwachtMonitor.exe", "/NH"}, L"\"IMAGENAME eq LinkwachtMonitor.exe\" /NH"},
      {{"\\\\server\\share\\", "x y\\\\", "\\\"", "Ümlaut €", "𝄞"}, L""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const std::wstring line = platform::win32::command_line(argv);
    // An empty expected line cannot be confused with the empty argument, whose expected text is a
    // pair of quotes.
    if (!c.line.empty()) CHECK_EQ(line, L"prog " + c.line);
    CHECK_EQ(split_again(line), c.args);
  }
}

void explorer_gets_quoted_backslashed_paths() {
  struct Case {
    bool select;
    std::string path;
    std::wstring arguments;
  };
  // The switch /select, stands outside the quotes, with just the path inside them. The last row
  // combines a blank, a comma, forward slashes and a character outside the BMP.
  const Case cases[] = {
      {false, "C:\\Logs", L"\"C:\\Logs\""},
      // Explorer reads a comma as the end of an argument, and forward slashes
      // (as a folder dialog hands them over) as switches.
      {false, "C:/Users/Anna/Logs,alt", L"\"C:\\Users\\Anna\\Logs,alt\""},
      {false, "D:\\Protokolle mit Blank\\Größe", L"\"D:\\Protokolle mit Blank\\Gr\u00F6\u00DFe\""},
      {true, "C:\\Users\\Anna\\AppData\\Local\\Linkwacht\\user.config",
       L"/select,\"C:\\Users\\Anna\\AppData\\Local\\Linkwacht\\user.config\""},
      {true, "C:/Mit Blank,Komma/𝄞.config", L"/select,\"C:\\Mit Blank,Komma\\\xD834\xDD1E.config\""},
  };
  for (const Case& c : cases) {
    const fs::path path = path_from_utf8(c.path);
    CHECK_EQ(c.select ? platform::win32::explorer_select_arguments(path)
                      : platform::win32::explorer_folder_arguments(path),
             c.arguments);
  }
  std::wstring windows(MAX_PATH, L'\0');
  // GetWindowsDirectoryW returns the length without the terminator, so the buffer is cut to the
  // real text.
  windows.resize(GetWindowsDirectoryW(windows.data(), MAX_PATH));
  const std::wstring explorer = platform::win32::explorer_program();
  // The program must be named by its full path in the Windows folder, which leaves nothing to a
  // search through PATH or the current folder.
  CHECK_EQ(fs::path(explorer), fs::path(windows) / L"explorer.exe");
  CHECK(GetFileAttributesW(explorer.c_str()) != INVALID_FILE_ATTRIBUTES);
}

void started_programs_get_their_arguments_unchanged() {
  const fs::path folder = fresh_folder("Start-Ärger 𝄞");
  const fs::path helper = folder / path_from_utf8("Hilfsprogramm mit Blank.exe");
  // The copy's own name has blanks and an umlaut, so the program part of the command line is
  // tested along with the arguments.
  fs::copy_file(g_helper, helper);
  const fs::path report = folder / path_from_utf8("Argumente-€.bin");
  const std::vector<std::string> args{
      "plain", "mit Leerzeichen", "sagt \"ja\"", "C:\\Ordner mit Blank\\", "", "a\\\\\"b",
      "Tab\tdarin", "Ümlaut €", "𝄞 außerhalb der BMP"};
  // In its "args" mode the helper writes each argument after the report's name to that file,
  // followed by a NUL byte.
  std::vector<std::string> argv{path_text(helper), "args", path_text(report)};
  argv.insert(argv.end(), args.begin(), args.end());
  CHECK(platform::start_detached(argv));
  // Not waited for by the program: wait here for the report.
  for (int i = 0; i < 400 && !fs::exists(report); ++i) Sleep(50);
  // Polling ends after 400 rounds of 50 ms, about 20 seconds. The helper renames the finished
  // report into place, so once the file exists it is complete.
  std::vector<std::string> received;
  const std::string bytes = file_bytes(report);
  for (std::size_t begin = 0, end; (end = bytes.find('\0', begin)) != std::string::npos;
       begin = end + 1)
    received.push_back(bytes.substr(begin, end - begin));
  CHECK_EQ(received, args);
  // An unknown program and an empty argument list are reported by the return value, not by an
  // exception.
  CHECK(!platform::start_detached({"kein-solches-Programm-4711"}));
  CHECK(!platform::start_detached({}));
}

// [SECTION] paths

void paths_outside_the_code_page_survive_the_utf8_helpers() {
  const std::string text = "C:/Tmp/Prüfung-Ærø/𝄞-Datei.txt";
  const fs::path path = path_from_utf8(text);
  // The path keeps the forward slashes it was given; path_text, checked next, hands back the
  // Windows form with backslashes.
  CHECK_EQ(path.wstring(), std::wstring(L"C:/Tmp/Pr\u00FCfung-\u00C6r\u00F8/\xD834\xDD1E-Datei.txt"));
  CHECK_EQ(path_text(path), std::string("C:\\Tmp\\Prüfung-Ærø\\𝄞-Datei.txt"));

  // Written, replaced and read back under that name, and on disk under the
  // very UTF-16 name (no code-page substitute, no temporary left over).
  const fs::path folder = fresh_folder("Prüfung-Ærø-𝄞");
  const fs::path file = folder / path_from_utf8("Datei-ß-😀.txt");
  // Written twice because the second call has to replace an existing file, a different case for a
  // rename on Windows than a free name.
  write_file_atomically(file, "erste Fassung");
  write_file_atomically(file, "zweite Fassung");
  CHECK_EQ(read_file_bytes(file), std::string("zweite Fassung"));
  // Comparing the whole listing shows two things at once: the exact name, and that neither write
  // left another file behind.
  CHECK_EQ(names_in(folder), std::vector<std::wstring>{L"Datei-\u00DF-\xD83D\xDE00.txt"});
  // path_text returns backslashes, so the expected path is brought into that form before the round
  // trip is compared.
  fs::path preferred = file;
  preferred.make_preferred();
  CHECK_EQ(path_from_utf8(path_text(file)), preferred);
}

void the_data_folder_follows_a_profile_outside_the_code_page() {
  // Polish, Greek and a character outside the BMP share no single legacy code page, so a detour
  // through narrow text would lose part of the name. AppData and Local are not created: the path
  // alone is tested.
  const fs::path local = fresh_folder("Łódź-ΑΒΓ-𝄞") / "AppData" / "Local";
  // Sends the program's data folder into the temporary folder until the end of the test, so the
  // real profile is left alone.
  ScopedVariable variable(L"LOCALAPPDATA", local.wstring());
  CHECK_EQ(app_data_dir(), local / "NorvikanSoftware" / "LinkwachtRidezivaza");
}

// [SECTION] fonts

bool plain_ascii(const std::string& text) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass as
  // ASCII.
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  // Empty text is refused, so a cache folder that was not set cannot pass for a plain one.
  return !text.empty();
}

// Asks whether both names lead to the same file, since the set-up may spell the path differently
// from the test. A missing file sets ec and gives false instead of throwing.
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// fontconfig and FreeType open narrow ANSI names, and the cache folder
// reaches fontconfig inside XML (plain ASCII): the set-up names the shipped
// folder's files in forms they open, also where the folder's own name lies
// outside the code page. The cache goes beside the fonts in the program
// folder, else (a program folder it cannot write to: here the cache's name
// taken by a file) to the fallback, else nowhere.
void the_font_folder_is_named_so_that_fontconfig_opens_it() {
  struct Case {
    const char* folder;
    bool program_folder_writable;
    bool fallback_writable;
  };
  // The rows go through the choice in order: the cache beside the fonts with a plain and with a
  // foreign name, then the fallback, then no cache at all.
  for (const Case& c : {Case{"Schriften", true, true}, Case{"Schriften-Łódź-日本-𝄞", true, true},
                        Case{"Schreibgeschützt-Łódź", false, true},
                        Case{"Nirgends-Łódź", false, false}}) {
    const fs::path share = fresh_folder(c.folder);
    const fs::path folder = share / "fonts";
    fs::create_directories(folder);
    write_file_atomically(folder / "fonts.conf", "<fontconfig/>");
    const fs::path own_cache = share / "fontconfig-cache";
    // A file under the cache's name keeps a folder from being created there, which imitates a
    // write-protected program folder without touching access rights.
    if (!c.program_folder_writable) write_file_atomically(own_cache, "kein Ordner");
    const fs::path fallback = share / "Benutzer-Ärger" / "fontconfig-cache";
    if (!c.fallback_writable) {
      // Here the parent has to exist first, as a file is to be placed in it to block the fallback
      // too.
      fs::create_directories(fallback.parent_path());
      write_file_atomically(fallback, "kein Ordner");
    }
    // Expected to succeed in all rows: fonts remain usable even when no cache folder can be had.
    CHECK(platform::use_font_folder(folder, fallback));
    const auto setup = platform::font_setup();
    CHECK(setup.has_value());
    // CHECK does not leave the loop, so the row is given up here before the empty optional is
    // used.
    if (!setup) continue;
    // Opened with the narrow C runtime call fontconfig uses.
    std::FILE* opened = std::fopen(setup->config_file.c_str(), "rb");
    CHECK(opened != nullptr);
    if (opened) {
      // One byte less than the buffer is read, ample for the 13 bytes written above; anything
      // extra in the file would make the comparison fail.
      char text[32] = {};
      CHECK_EQ(std::string(text, std::fread(text, 1, sizeof text - 1, opened)),
               std::string("<fontconfig/>"));
      std::fclose(opened);
    }
    if (c.program_folder_writable) {
      CHECK(plain_ascii(setup->cache_folder));
      CHECK(same_file(fs::path(setup->cache_folder), own_cache));
      // The fallback may not even be created while the folder beside the fonts can be used.
      CHECK(!fs::exists(fallback));
    } else if (c.fallback_writable) {
      CHECK(plain_ascii(setup->cache_folder));
      CHECK(same_file(fs::path(setup->cache_folder), fallback));
    } else {
      // An empty name is how the set-up says that there is no cache folder.
      CHECK_EQ(setup->cache_folder, std::string());
    }
    // The writability probe leaves nothing behind.
    if (fs::is_directory(own_cache)) CHECK_EQ(names_in(own_cache), std::vector<std::wstring>{});
  }
}

// Run from the build folder, outside any program folder (as this test is), a
// font folder without fonts.conf gives way to the fonts the build tree
// carries beside the executables.
void the_build_tree_carries_its_own_fonts() {
  // Fixed relative to the helper's location, so the test depends on the build having placed the
  // fonts there.
  const fs::path build_fonts = g_helper.parent_path() / "share" / "linkwacht-ridezivaza" / "fonts";
  CHECK(fs::is_regular_file(build_fonts / "fonts.conf"));
  CHECK(fs::is_regular_file(build_fonts / "DejaVuSans.ttf"));
  const fs::path fallback = fresh_folder("Bauordner") / "fontconfig-cache";
  // Covers both ways of lacking fonts.conf: a folder that exists but is empty, and one that does
  // not exist.
  for (const fs::path& missing : {fresh_folder("Schriften-leer"), g_root / "fehlt"}) {
    CHECK(platform::use_font_folder(missing, fallback));
    const auto setup = platform::font_setup();
    // The optional is tested first in the same expression, so a missing set-up counts as a failure
    // instead of being dereferenced.
    CHECK(setup && same_file(fs::path(setup->config_file), build_fonts / "fonts.conf"));
  }
}

// Every program the program starts (explorer.exe, tasklist, the browser)
// inherits its environment: choosing the fonts must leave it as it was.
void choosing_the_fonts_leaves_the_environment_alone() {
  const fs::path folder = fresh_folder("Umgebung") / "fonts";
  fs::create_directories(folder);
  write_file_atomically(folder / "fonts.conf", "<fontconfig/>");
  // The folder holds a fonts.conf, so the choice goes through before the environment is looked at.
  CHECK(platform::use_font_folder(folder, g_root / "Umgebung" / "Rückfall"));
  const std::vector<std::string> names{"FONTCONFIG_FILE", "FONTCONFIG_PATH", "PANGOCAIRO_BACKEND"};
  for (const std::string& name : names) {
    // The C runtime keeps its own copy of the environment beside the one Windows holds, and a
    // change can reach one without the other; so both are asked. The test needs a start
    // environment in which none of the three names is set.
    CHECK(std::getenv(name.c_str()) == nullptr);
    CHECK_EQ(environment_variable(widen(name).c_str()), std::wstring());
  }
  const fs::path report = g_root / "Umgebung" / "Umgebung-des-Kindes.bin";
  // Asks a real child what it inherited. The helper writes "unset" for a name that does not exist,
  // which tells it apart from an empty value; the wide query above cannot.
  std::vector<std::string> argv{path_text(g_helper), "env", path_text(report)};
  argv.insert(argv.end(), names.begin(), names.end());
  CHECK(platform::start_detached(argv));
  for (int i = 0; i < 400 && !fs::exists(report); ++i) Sleep(50);
  // The NULs are added as single characters, because one inside a literal would end the text
  // there.
  CHECK_EQ(file_bytes(report), std::string("FONTCONFIG_FILE unset") + '\0' +
                                   "FONTCONFIG_PATH unset" + '\0' + "PANGOCAIRO_BACKEND unset" +
                                   '\0');
}

// [SECTION] registry

const std::string TEST_KEY = "Software\\NorvikanSoftware\\LinkwachtRidezivaza-Prüfung";
// The value's name comes from the program's own constant. The key is deleted with everything below
// it before and after use, so nothing worth keeping may lie there.
const std::string TEST_VALUE = std::string(REGISTRY_VALUE);

// Writes past the code under test, so that a test can store types and byte lengths of its own
// choosing. The size counts bytes, not characters.
void set_registry(const std::string& key, const std::string& name, DWORD type, const void* data,
                  DWORD size) {
  HKEY handle = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, widen(key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                  &handle, nullptr);
  RegSetValueExW(handle, widen(name).c_str(), 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(handle);
}

// Without terminated, the size leaves out the final zero: "ohne Ende" is stored as 9 characters in
// 18 bytes instead of 20. The registry keeps exactly the bytes it is given.
void set_registry_text(const std::string& key, const std::string& name, DWORD type,
                       const std::wstring& text, bool terminated = true) {
  set_registry(key, name, type, text.c_str(),
               static_cast<DWORD>((text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t)));
}

// A value as it lies in the registry, with its type, which the program's own reading function does
// not return.
struct RawValue {
  DWORD type = 0;
  std::wstring text;
};

// Reads past the code under test. RRF_NOEXPAND keeps %NAME% as stored, and RegGetValueW adds a
// missing terminator to strings. A value above 512 characters does not fit the buffer and comes
// back as nullopt, like a missing one.
std::optional<RawValue> get_registry(const std::string& key, const std::string& name) {
  wchar_t buffer[512] = {};
  DWORD type = 0, size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, widen(key).c_str(), widen(name).c_str(),
                   RRF_RT_ANY | RRF_NOEXPAND, &type, buffer, &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The bytes of a DWORD are not text, so just its type is passed on.
  return RawValue{type, type == REG_DWORD ? std::wstring() : std::wstring(buffer)};
}

// RegDeleteKeyW refuses a key that has subkeys, so the tree goes first. The results are not looked
// at: a key that does not exist is already in the wanted state.
void delete_registry_key(const std::string& key) {
  RegDeleteTreeW(HKEY_CURRENT_USER, widen(key).c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, widen(key).c_str());
}

void registry_strings_round_trip_and_refuse_other_types() {
  // An earlier run that broke off may have left the key behind, and the first read expects it to
  // be missing.
  delete_registry_key(TEST_KEY);
  CHECK(registry_available());
  CHECK_EQ(read_user_registry_string(TEST_KEY, TEST_VALUE), std::optional<std::string>());

  // Created with its missing parents, stored as REG_SZ, read back as UTF-8.
  const std::string deep_key = TEST_KEY + "\\Ebene 2\\Ebene-𝄞";
  // None of the three levels exists yet, so the write has to create TEST_KEY as well as the two
  // below it.
  write_user_registry_string(deep_key, TEST_VALUE, "Wert mit Ümlaut und 𝄞");
  CHECK_EQ(read_user_registry_string(deep_key, TEST_VALUE),
           std::optional<std::string>("Wert mit Ümlaut und 𝄞"));
  // The type is checked through the raw read, since the program's own read also accepts
  // REG_EXPAND_SZ.
  const auto raw = get_registry(deep_key, TEST_VALUE);
  CHECK(raw && raw->type == REG_SZ);
  write_user_registry_string(deep_key, TEST_VALUE, "");
  // Stored empty text must come back as empty text; nullopt is kept for a value that is missing or
  // of another type.
  CHECK_EQ(read_user_registry_string(deep_key, TEST_VALUE), std::optional<std::string>(""));

  // store puts the value in place by raw registry calls; read is what the program should then make
  // of it.
  struct Case {
    const char* what;
    std::function<void()> store;
    std::optional<std::string> read;
  };
  const DWORD number = 4711;
  const Case cases[] = {
      {"value missing in an existing key", [] {}, std::nullopt},
      {"REG_DWORD",
       [&] { set_registry(TEST_KEY, TEST_VALUE, REG_DWORD, &number, sizeof number); },
       std::nullopt},
      {"REG_BINARY", [] { set_registry(TEST_KEY, TEST_VALUE, REG_BINARY, "abcd", 4); },
       std::nullopt},
      {"REG_EXPAND_SZ, not expanded",
       [] { set_registry_text(TEST_KEY, TEST_VALUE, REG_EXPAND_SZ, L"%USERPROFILE%\\x"); },
       "%USERPROFILE%\\x"},
      {"REG_SZ stored without its terminator",
       [] { set_registry_text(TEST_KEY, TEST_VALUE, REG_SZ, L"ohne Ende", false); }, "ohne Ende"},
      {"REG_SZ with text after an inner terminator",
       [] {
         // 13 characters: 5 for "vorne", the inner zero, 6 for "hinten" and the final zero. The
         // size is given by hand because a length search would stop after "vorne", which is where
         // the read is to stop.
         set_registry(TEST_KEY, TEST_VALUE, REG_SZ, L"vorne\0hinten", 13 * sizeof(wchar_t));
       },
       "vorne"},
  };
  for (const Case& c : cases) {
    // Each case starts from a new key, so no value of the case before shows through. The other
    // value makes the key exist, without which the first case would test a missing key instead.
    delete_registry_key(TEST_KEY);
    set_registry_text(TEST_KEY, "anderer Wert", REG_SZ, L"x");
    c.store();
    std::printf("    case: %s\n", c.what);
    CHECK_EQ(read_user_registry_string(TEST_KEY, TEST_VALUE), c.read);
  }
  delete_registry_key(TEST_KEY);
  // Here the whole key is missing, not just the value; the answer is the same.
  CHECK_EQ(read_user_registry_string(TEST_KEY + "\\fehlt", TEST_VALUE),
           std::optional<std::string>());
}

void registry_write_failure_is_a_german_error() {
  // A key name longer than the registry allows (255 characters).
  const std::string key = TEST_KEY + "\\" + std::string(300, 'k');
  try {
    write_user_registry_string(key, TEST_VALUE, "x");
    // Reached if the call did not throw, which is itself the failure.
    fail("no error for an impossible key", __FILE__, __LINE__);
  } catch (const Error& error) {
    CHECK_EQ(std::string(error.kind_name()), std::string("OSError"));
    // Just the beginning is compared: the German text and the start of the key's full name.
    CHECK(std::string(error.what()).starts_with(
        "Registrierungsschlüssel kann nicht angelegt werden: HKEY_CURRENT_USER\\Software\\"));
  }
  // Clears away any parent key that the failed call may have created on its way.
  delete_registry_key(TEST_KEY);
}

// [SECTION] installation ID

const std::string ID_A = "0f3c2b1a-9d8e-4c7b-a6f5-e4d3c2b1a098";
const std::string ID_B = "6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
// ID_B with one digit changed: the third group starts with 1 instead of 4, which is where a UUID
// holds its version. It looks well-formed but is not accepted as an installation ID.
const std::string ID_B_VERSION_1 = "6a1b2c3d-4e5f-1a6b-8c7d-9e0f1a2b3c4d";

// Changes the letters a to z and nothing else, so the result does not depend on the locale. It
// makes the upper-case spellings in the file cases.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

void installation_id_lives_in_registry_and_file() {
  // Registry is what is stored before the call; Result is which ID must come out, with fresh for
  // one that is neither of the known two.
  enum class Registry { none, id_a, version_1, dword };
  enum class Result { a, b, fresh };
  struct Case {
    const char* what;
    Registry registry;
    std::optional<std::string> file;  // bytes, nullopt: no file
    Result result;
    bool file_kept;  // the file's bytes stay as they were
  };
  // A valid registry ID wins over the file, a valid file steps in for an unusable registry value,
  // and otherwise a new ID is made. Braces, capitals and surrounding blanks are accepted in the
  // file, a byte order mark is not. The file is rewritten unless it already holds the resulting ID
  // in some accepted form.
  const Case cases[] = {
      {"neither store", Registry::none, std::nullopt, Result::fresh, false},
      {"registry only", Registry::id_a, std::nullopt, Result::a, false},
      {"both, different", Registry::id_a, ID_B + "\n", Result::a, false},
      {"registry version 1, file valid", Registry::version_1, "  {" + upper(ID_B) + "}\r\n",
       Result::b, true},
      {"registry of the wrong type, file valid", Registry::dword, ID_B, Result::b, true},
      {"file holds the registry's ID in another form", Registry::id_a, "{" + upper(ID_A) + "}\n",
       Result::a, true},
      {"file starts with a byte order mark", Registry::none, "\xEF\xBB\xBF" + ID_B + "\r\n",
       Result::fresh, false},
  };
  const fs::path folder = fresh_folder("Installations-ID Größe 𝄞");
  const fs::path file = folder / "installation-id.txt";
  for (const Case& c : cases) {
    std::printf("    case: %s\n", c.what);
    // Both stores are emptied for each case, since the call before has filled them.
    delete_registry_key(TEST_KEY);
    fs::remove(file);
    const DWORD number = 1;
    switch (c.registry) {
      case Registry::none: break;
      case Registry::id_a: set_registry_text(TEST_KEY, TEST_VALUE, REG_SZ, widen(ID_A)); break;
      case Registry::version_1:
        set_registry_text(TEST_KEY, TEST_VALUE, REG_SZ, widen(ID_B_VERSION_1));
        break;
      case Registry::dword:
        set_registry(TEST_KEY, TEST_VALUE, REG_DWORD, &number, sizeof number);
        break;
    }
    if (c.file) write_file_atomically(file, *c.file);

    // The one call under test. It returns the ID and brings both stores into line, which the
    // checks below look at separately.
    const std::string id = get_installation_id(folder, TEST_KEY, TEST_VALUE);
    switch (c.result) {
      case Result::a: CHECK_EQ(id, ID_A); break;
      case Result::b: CHECK_EQ(id, ID_B); break;
      case Result::fresh:
        // Getting the very same text back shows that the new ID is valid and already in the normal
        // form, without braces or capitals.
        CHECK_EQ(_valid_uuid(id), std::optional<std::string>(id));
        CHECK(id != ID_A && id != ID_B);
        break;
    }
    // Holds in all cases: wherever the ID came from, the registry ends up with it as REG_SZ, even
    // where a DWORD or a version 1 ID stood before.
    const auto stored = get_registry(TEST_KEY, TEST_VALUE);
    CHECK(stored && stored->type == REG_SZ && stored->text == widen(id));
    // A kept file is compared with its original bytes, braces, capitals and blanks included, so a
    // needless rewrite would be noticed.
    if (c.file_kept)
      CHECK_EQ(file_bytes(file), *c.file);
    else
      CHECK_EQ(file_bytes(file), id + "\r\n");  // 38 bytes, CR LF as Windows writes text
  }
  // After all the cases the folder holds that one file; a temporary left by a write would show
  // here.
  CHECK_EQ(names_in(folder), std::vector<std::wstring>{L"installation-id.txt"});
  delete_registry_key(TEST_KEY);
}

void each_store_repairs_the_other() {
  const fs::path local = fresh_folder("Profil-Ærø-𝄞");
  // With nullopt as folder the ID goes to the program's data folder, so that one is moved into the
  // temporary folder for this test.
  ScopedVariable variable(L"LOCALAPPDATA", local.wstring());
  const fs::path file = app_data_dir() / "installation-id.txt";
  delete_registry_key(TEST_KEY);

  // First use: the data folder below the profile is created.
  const std::string id = get_installation_id(std::nullopt, TEST_KEY, TEST_VALUE);
  CHECK_EQ(file_bytes(file), id + "\r\n");

  // First direction: the file is lost, the registry still has the ID and the file is written
  // again.
  fs::remove(file);
  CHECK_EQ(get_installation_id(std::nullopt, TEST_KEY, TEST_VALUE), id);
  CHECK_EQ(file_bytes(file), id + "\r\n");

  // Second direction: just the value is deleted, the key stays. The check after it makes sure it
  // is really gone, as the repair would otherwise prove nothing.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, widen(TEST_KEY).c_str(), widen(TEST_VALUE).c_str());
  CHECK(!get_registry(TEST_KEY, TEST_VALUE));
  CHECK_EQ(get_installation_id(std::nullopt, TEST_KEY, TEST_VALUE), id);
  const auto repaired = get_registry(TEST_KEY, TEST_VALUE);
  CHECK(repaired && repaired->type == REG_SZ && repaired->text == widen(id));

  // With both stores gone nothing remembers the old ID, so the next one has to differ.
  delete_registry_key(TEST_KEY);
  fs::remove(file);
  CHECK(get_installation_id(std::nullopt, TEST_KEY, TEST_VALUE) != id);
  delete_registry_key(TEST_KEY);
}

// [SECTION] processes

void the_snapshot_finds_a_process_by_a_non_ascii_name() {
  const fs::path folder = fresh_folder("Prozesse");
  const fs::path exe = folder / path_from_utf8("Prüfprogramm-€.exe");
  fs::copy_file(g_helper, exe);
  // The same name as on disk, in capitals and in small letters. The umlaut changes too, so
  // comparing letters without case just for ASCII would not do.
  const std::string names[] = {"Prüfprogramm-€.exe", "PRÜFPROGRAMM-€.EXE", "prüfprogramm-€.exe"};
  {
    // The inner scope ends the child, and its destructor waits for that, before the name is asked
    // for again below.
    ChildProcess child(exe);
    CHECK(child.started());
    for (const std::string& name : names)
      CHECK_EQ(platform::is_process_running(name), std::optional<bool>(true));
    // One other character, or a missing ".exe", means another program: the whole name has to
    // match.
    CHECK_EQ(platform::is_process_running("Prüfprogramm-$.exe"), std::optional<bool>(false));
    CHECK_EQ(platform::is_process_running("Prüfprogramm"), std::optional<bool>(false));
  }
  CHECK_EQ(platform::is_process_running(names[0]), std::optional<bool>(false));

  // The monitor's name in other letter case: found natively, where the
  // tasklist text test would miss it.
  CHECK(!is_linkwacht_monitor_running());
  // The check before this one needs a machine on which no monitor is running, or the result after
  // the start would show nothing.
  const fs::path monitor = folder / "linkwachtmonitor.EXE";
  fs::copy_file(g_helper, monitor);
  ChildProcess child(monitor);
  CHECK(child.started());
  CHECK(is_linkwacht_monitor_running());
}

void the_tasklist_fallback_reads_what_tasklist_prints() {
  const fs::path folder = fresh_folder("tasklist-Ersatz");
  // The helper goes by its own file name: called tasklist.exe it checks the arguments and prints
  // the text from the environment variable.
  fs::copy_file(g_helper, folder / "tasklist.exe");
  const std::wstring system_path = environment_variable(L"PATH");

  struct Case {
    const char* what;
    std::string output;
    bool running;
  };
  // The fallback looks for the monitor's name in the printed text, letter case included. The
  // German notice that no task matches does not contain the name and so counts as not running.
  const Case cases[] = {
      {"listed", "\"LinkwachtMonitor.exe\",\"4242\",\"Console\",\"1\",\"12.345 K\"\r\n", true},
      {"not listed",
       "INFORMATION: Es sind keine Aufgaben mit den angegebenen Kriterien aktiv.\r\n", false},
      {"other letter case", "\"linkwachtmonitor.exe\",\"4242\",\"Console\",\"1\",\"9 K\"\r\n",
       false},
      {"nothing printed", "", false},
  };
  {
    // The folder goes in front of the old PATH, so its tasklist.exe is found first. The variable
    // is restored at the end of the block, which the check on the current folder relies on.
    ScopedVariable path(L"PATH", folder.wstring() + L";" + system_path);
    for (const Case& c : cases) {
      std::printf("    case: %s\n", c.what);
      // The child inherits the variable, which is how the text reaches the helper without changing
      // the arguments it checks.
      ScopedVariable output(L"LINKWACHT_TASKLIST_OUTPUT", widen(c.output));
      CHECK_EQ(detail::monitor_listed_by_tasklist(), c.running);
    }
    // Slower than the time-out: no answer, the child ended.
    ScopedVariable output(L"LINKWACHT_TASKLIST_OUTPUT", L"LinkwachtMonitor.exe");
    // The helper waits 5000 ms against a limit of 300 ms. Its text would say that the monitor
    // runs, so nullopt shows that the time-out decided.
    ScopedVariable delay(L"LINKWACHT_TASKLIST_DELAY_MS", L"5000");
    CHECK_EQ(platform::run_and_capture({"tasklist", "/FI", "IMAGENAME eq LinkwachtMonitor.exe",
                                        "/NH", "/FO", "CSV"},
                                       std::chrono::milliseconds(300)),
             std::optional<std::string>());
    // The late child must have been ended, not just given up. The check needs a machine where no
    // other tasklist.exe runs at this moment.
    CHECK_EQ(platform::is_process_running("tasklist.exe"), std::optional<bool>(false));
  }
  // A tasklist.exe in the current folder is not taken for the system's.
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  // PATH no longer names the folder, but the current folder now holds the substitute. If that were
  // started, the variable set below would make it report a running monitor, and the check would
  // fail.
  SetCurrentDirectoryW(folder.c_str());
  {
    ScopedVariable output(L"LINKWACHT_TASKLIST_OUTPUT", L"LinkwachtMonitor.exe");
    CHECK(!detail::monitor_listed_by_tasklist());
  }
  // Put back for the tests that follow, and because Windows does not delete a folder that is a
  // process's current one, which the clean-up in main has to do.
  SetCurrentDirectoryW(previous);
  // A program that cannot be started gives no answer, just like one that takes too long.
  CHECK_EQ(platform::run_and_capture({"kein-solches-Programm-4711"}, std::chrono::seconds(2)),
           std::optional<std::string>());
}

// [SECTION] clipboard

void the_bitmap_lands_on_the_clipboard_as_cf_dib() {
  CHECK(platform::has_system_image_clipboard());
  // A 2 x 1 picture: BITMAPINFOHEADER, then one row of two pixels padded to 8 bytes.
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = 2;
  header.biHeight = 1;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  // The picture is passed as one block: 40 bytes of header, then the pixels. Two pixels of 3 bytes
  // make 6, filled up to 8 because rows end on a multiple of four, so the whole has 48 bytes.
  std::string dib(reinterpret_cast<const char*>(&header), sizeof header);
  // The length is given because the two filling bytes are zeros, at which a plain literal would
  // end.
  dib += std::string("\x10\x20\x30\x40\x50\x60\0\0", 8);
  platform::put_clipboard_dib(dib);

  // Works if put_clipboard_dib has closed the clipboard again; otherwise this is where a clipboard
  // left open could show.
  CHECK(OpenClipboard(nullptr));
  CHECK(IsClipboardFormatAvailable(CF_DIB));
  if (const HANDLE data = GetClipboardData(CF_DIB)) {
    const char* bytes = static_cast<const char*>(GlobalLock(data));
    // GlobalSize may be larger than what was asked for, as memory is handed out in rounded sizes.
    // So the size is a lower bound and just the first 48 bytes are compared.
    CHECK(bytes != nullptr && GlobalSize(data) >= dib.size() &&
          std::string(bytes, dib.size()) == dib);
    // Unlocked but not freed: memory from GetClipboardData belongs to the clipboard.
    GlobalUnlock(data);
  } else {
    fail("no CF_DIB data on the clipboard", __FILE__, __LINE__);
  }
  // Has to come before the second half, where the other thread could not open the clipboard while
  // this one holds it.
  CloseClipboard();

  // Held open by another thread: a German error, and the clipboard is not
  // closed behind the holder's back.
  HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Both events are manual-reset and start unset, so a signal given before the other side waits is
  // not lost. One tells this thread that the clipboard is held, the other tells the holder to let
  // go.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Written by the holder and read here after join, which orders the two; no lock is needed.
  bool still_open = false;
  std::thread holder([&] {
    // With a window of its own, as another program would hold it.
    const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        nullptr, nullptr);
    OpenClipboard(window);
    SetEvent(opened);
    // The limit lets the thread finish even if the signal does not come.
    WaitForSingleObject(release, 10000);
    still_open = CloseClipboard() != 0;  // fails unless this thread still has it open
    // A window can be destroyed only by the thread that created it, so this is done here and not
    // after the join.
    DestroyWindow(window);
  });
  // Without this wait the call below could reach the clipboard before the holder does and succeed.
  WaitForSingleObject(opened, 10000);
  try {
    platform::put_clipboard_dib(dib);
    fail("no error while another thread holds the clipboard", __FILE__, __LINE__);
  } catch (const Error& error) {
    CHECK(std::string(error.what()).starts_with(
        "Die Zwischenablage wird von einem anderen Programm benutzt"));
  }
  // Must precede join, which would otherwise last until the holder's ten seconds are over.
  SetEvent(release);
  holder.join();
  // True when the holder could close the clipboard itself, so the failed call had not closed it in
  // its place.
  CHECK(still_open);
  CloseHandle(opened);
  CloseHandle(release);
}

}  // namespace

// [SECTION] main

int main(int argc, char** argv) {
  // Done before any output, since test messages and case names contain umlauts and other
  // characters outside ASCII.
  platform::use_utf8_streams();
  // Without a buffer each line is out at once, so the name of the running test is still seen if
  // the program crashes in it.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::wstring exe(32768, L'\0');
  // The call returns the length without the terminator, and the resize cuts the large buffer to
  // it.
  exe.resize(GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size())));
  g_helper = fs::path(exe).parent_path() / "windows_test_helper.exe";
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  // The process ID in the name keeps runs at the same time out of each other's folders.
  g_root = fs::path(temp) / ("linkwacht-windows-tests-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(g_root);

  // Run in this order. A test function that is not entered here is not run.
  const TestCase cases[] = {
      {"utf16_conversion_round_trips", utf16_conversion_round_trips},
      {"command_lines_split_back_into_the_same_arguments",
       command_lines_split_back_into_the_same_arguments},
      {"explorer_gets_quoted_backslashed_paths", explorer_gets_quoted_backslashed_paths},
      {"started_programs_get_their_arguments_unchanged",
       started_programs_get_their_arguments_unchanged},
      {"paths_outside_the_code_page_survive_the_utf8_helpers",
       paths_outside_the_code_page_survive_the_utf8_helpers},
      {"the_data_folder_follows_a_profile_outside_the_code_page",
       the_data_folder_follows_a_profile_outside_the_code_page},
      {"the_font_folder_is_named_so_that_fontconfig_opens_it",
       the_font_folder_is_named_so_that_fontconfig_opens_it},
      {"the_build_tree_carries_its_own_fonts", the_build_tree_carries_its_own_fonts},
      {"choosing_the_fonts_leaves_the_environment_alone",
       choosing_the_fonts_leaves_the_environment_alone},
      {"registry_strings_round_trip_and_refuse_other_types",
       registry_strings_round_trip_and_refuse_other_types},
      {"registry_write_failure_is_a_german_error", registry_write_failure_is_a_german_error},
      {"installation_id_lives_in_registry_and_file", installation_id_lives_in_registry_and_file},
      {"each_store_repairs_the_other", each_store_repairs_the_other},
      {"the_snapshot_finds_a_process_by_a_non_ascii_name",
       the_snapshot_finds_a_process_by_a_non_ascii_name},
      {"the_tasklist_fallback_reads_what_tasklist_prints",
       the_tasklist_fallback_reads_what_tasklist_prints},
      {"the_bitmap_lands_on_the_clipboard_as_cf_dib", the_bitmap_lands_on_the_clipboard_as_cf_dib},
  };
  // Any part of a name will do: "registry" selects the three tests that contain it. Without an
  // argument all run; if nothing matches, the program reports 0 passed, 0 failed and still returns
  // 0.
  const std::string filter = argc > 1 ? argv[1] : "";
  int passed = 0, failed = 0;
  for (const TestCase& test : cases) {
    if (!filter.empty() && std::string(test.name).find(filter) == std::string::npos) continue;
    std::printf("[ RUN  ] %s\n", test.name);
    // Checks do not return a result, so a test counts as passed when the failure counter is the
    // same after it as before.
    const int before = failed_checks;
    try {
      test.body();
    } catch (const std::exception& error) {
      // An exception ends the one test and counts as a failure; the next test still runs.
      fail(std::string("unexpected exception: ") + error.what(), __FILE__, __LINE__);
    }
    const bool ok = failed_checks == before;
    std::printf("[ %s ] %s\n", ok ? " OK " : "FAIL", test.name);
    // Counts tests, not checks: three failed checks in one test add one here.
    ++(ok ? passed : failed);
  }
  std::error_code ignored;
  // Files that cannot be deleted are left without an error, so the clean-up does not change the
  // test result.
  fs::remove_all(g_root, ignored);
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
