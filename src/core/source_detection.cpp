// [SECTION] settings files  [SECTION] environment expansion
// [SECTION] candidates (the process probe is in process_probe.cpp)
#include "core/source_detection.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <system_error>
#include <unordered_map>

#include "core/app_info.h"
#include "core/parser.h"
#include "core/paths.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

#ifdef _WIN32
#include "foundation/platform/win32_text.h"
#endif

// POSIX keeps the environment as an array of "NAME=value" strings closed by a null pointer. The
// declaration stands outside the namespace so that it names the C library's own variable;
// environment_value walks it.
extern char** environ;

namespace linkwacht {

namespace fs = std::filesystem;

// The result points into `settings` and dangles once that vector is changed or destroyed. A null
// pointer means the name is absent, which differs from a setting that is present with empty text.
const std::string* find_setting(const SettingsMap& settings, std::string_view name) {
  for (const auto& [key, value] : settings)
    if (key == name) return &value;
  return nullptr;
}

// [SECTION] settings files

namespace {

// The default namespace in force for an element: its own declaration (xmlns=""
// undeclares), else the one its parent is in.
bool default_namespace_of(const pugi::xml_node& element, bool inherited) {
  // A missing attribute is a null handle and tests false, so only an element with its own xmlns
  // decides here; xmlns="" has a first character of '\0' and gives false.
  if (const pugi::xml_attribute xmlns = element.attribute("xmlns")) return xmlns.value()[0] != '\0';
  return inherited;
}

// An element outside any XML namespace with this name (a prefixed name such as
// "ns:setting" never equals it).
bool is_plain_element(const pugi::xml_node& node, bool in_default_namespace,
                      std::string_view name) {
  // The flag must describe the node itself, so callers pass the result of default_namespace_of for
  // this node and not the parent's flag.
  return node.type() == pugi::node_element && name == node.name() && !in_default_namespace;
}

// Text before the first child element; comments and instructions in between
// do not interrupt it.
std::string leading_text(const pugi::xml_node& element) {
  // For "/srv/<![CDATA[a&b]]>/log<x/>tail" the result is "/srv/a&b/log": text and CDATA pieces are
  // joined, and everything from <x/> on is dropped.
  std::string text;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) break;
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  }
  return text;
}

// Walks the elements below `root` in document order with its own stack: a
// damaged file nested deeper than the call stack allows must not end the program.
void collect_settings(const pugi::xml_node& root, SettingsMap& settings) {
  // Where each name stands in `settings`: a search among all earlier names per
  // setting made many distinct names cost quadratic time.
  std::unordered_map<std::string, std::size_t> place;
  std::vector<std::pair<pugi::xml_node, bool>> pending;  // element, parent's default namespace
  const auto push_children = [&](const pugi::xml_node& parent, bool in_namespace) {
    for (pugi::xml_node child = parent.last_child(); child; child = child.previous_sibling())
      if (child.type() == pugi::node_element) pending.emplace_back(child, in_namespace);
  };
  push_children(root, default_namespace_of(root, false));
  while (!pending.empty()) {
    const auto [node, inherited] = pending.back();
    pending.pop_back();
    const bool in_namespace = default_namespace_of(node, inherited);
    if (is_plain_element(node, in_namespace, "setting")) {
      std::string value;
      for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (is_plain_element(child, default_namespace_of(child, in_namespace), "value")) {
          value = std::string(trim_unicode(leading_text(child)));
          break;
        }
      }
      std::string name = node.attribute("name").value();
      const auto [existing, is_new] = place.try_emplace(name, settings.size());
      if (is_new)
        settings.emplace_back(std::move(name), std::move(value));
      else
        settings[existing->second].second = std::move(value);
    }
    push_children(node, in_namespace);
  }
}

}  // namespace

// An unreadable file gives the same empty map as a file without settings; callers cannot tell the
// two apart.
SettingsMap _read_settings(const fs::path& file) {
  // Read through plain descriptors: a FIFO named user.config is never waited on.
  std::string bytes;
  try {
    bytes = read_file_bytes(file);
  } catch (const Error&) {
    return {};
  }
  return _parse_settings(bytes);
}

// All or nothing: a parse error or one invalid string yields an empty map, never a part of the
// settings.
SettingsMap _parse_settings(std::string_view bytes) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
  // pugixml keeps the tree it built up to the error, so without this return a truncated file would
  // deliver half its settings.
  if (!parsed) return {};
  // pugixml passes bytes through that are invalid in the file's encoding; XML
  // calls such a file not well-formed (fuzz finding, issue 13).
  if (parsed.encoding == pugi::encoding_utf8 && !is_valid_utf8(bytes)) return {};
  const pugi::xml_node root = document.document_element();
  if (!root) return {};
  SettingsMap settings;
  collect_settings(root, settings);
  // The check above covers only files pugixml took for UTF-8. This one looks at the extracted
  // strings, whatever encoding the file had.
  for (const auto& [name, value] : settings)
    if (!is_valid_utf8(name) || !is_valid_utf8(value)) return {};
  return settings;
}

// Accepts one optional sign after trimming, so " -15 " gives -15 and "+5" gives 5. An absent
// setting and text that parse_digits refuses both give nullopt, never 0.
std::optional<std::int64_t> _number(const SettingsMap& settings, std::string_view key) {
  const std::string* value = find_setting(settings, key);
  if (value == nullptr) return std::nullopt;
  std::string_view text = trim_unicode(*value);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const auto number = parse_digits(text);
  if (!number) return std::nullopt;
  return negative ? -*number : *number;
}

// [SECTION] environment expansion

namespace {

// Environment names compare without regard to case, as on Windows.
std::optional<std::string> environment_value(std::string_view name) {
  if (name.empty()) return std::nullopt;
#ifdef _WIN32
  // The wide environment, as UTF-8 like the setting around the variable: the
  // narrow one is the ANSI code page's lossy copy (a profile folder of
  // "Jürgen" would be mangled). Windows itself ignores the case of names.
  const std::wstring wide_name = platform::win32::widen(name);
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(wide_name.c_str(), value.data(), size));
  return platform::win32::narrow(value);
#else
  const std::string wanted = casefold(name);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view pair = *entry;
    const auto equals = pair.find('=', 1);
    if (equals == std::string_view::npos) continue;
    if (casefold(pair.substr(0, equals)) == wanted) return std::string(pair.substr(equals + 1));
  }
  return std::nullopt;
#endif
}

// The hyphen belongs to a bare name, so "$LOGS-old" looks up "LOGS-old" and not "LOGS".
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

// One pass from left to right; inserted values are not scanned again, so a variable holding "%X%"
// cannot start a loop. With LOGS=/srv/log, "%LOGS%/a$$b" becomes "/srv/log/a$b".
std::string expand_environment(std::string_view text) {
  std::string out;
  // Replaces text[i, end) holding `name` by the variable's value, or keeps it.
  const auto substitute = [&](std::size_t i, std::size_t end, std::string_view name) {
    // An unknown variable stays in the text together with its signs, so "%NOPE%" comes out
    // unchanged.
    if (auto value = environment_value(name))
      out += *value;
    else
      out.append(text.substr(i, end - i));
    return end;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '\'') {
      // The quotes are copied along with what they enclose. An unclosed quote takes in the rest of
      // the text.
      const auto close = text.find('\'', i + 1);
      const std::size_t end = close == std::string_view::npos ? text.size() : close + 1;
      out.append(text.substr(i, end - i));
      i = end;
    } else if ((c == '%' && next == '%') || (c == '$' && next == '$')) {
      // Doubled signs are tested before the variable forms; otherwise "%%" would be read as a
      // variable with an empty name.
      out += c;
      i += 2;
    } else if (c == '%' || (c == '$' && next == '{')) {
      const std::size_t name_start = i + (c == '%' ? 1 : 2);
      const auto close = text.find(c == '%' ? '%' : '}', name_start);
      // Without a closing sign the whole rest is copied unchanged, including variables that follow
      // in it.
      if (close == std::string_view::npos) {
        out.append(text.substr(i));
        break;
      }
      i = substitute(i, close + 1, text.substr(name_start, close - name_start));
    } else if (c == '$') {
      // A "$" with no name character after it gives an empty name and is kept; `end` is still i +
      // 1, so the loop moves on.
      std::size_t end = i + 1;
      while (end < text.size() && is_name_char(text[end])) ++end;
      i = substitute(i, end, text.substr(i + 1, end - i - 1));
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// [SECTION] candidates

fs::path absolute_resolved(const fs::path& path) {
  std::error_code ec;
  // An empty path stands for the current directory.
  const fs::path absolute = path.empty() ? fs::current_path(ec) : fs::absolute(path, ec);
  if (ec) return path;
  // weakly_canonical resolves links in the leading part that exists and only normalizes the
  // remainder. If it fails, the path is tidied as text, with links left in place.
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  if (ec) resolved = absolute.lexically_normal();
  // A closing separator survives for folders that do not exist yet; drop it,
  // so the same folder always has the same text.
  if (!resolved.has_filename() && resolved.has_relative_path()) resolved = resolved.parent_path();
  return resolved;
}

namespace {

// The path's text with doubled separators and "." steps dropped, as a path
// type writes it, lower-cased; nothing is resolved.
std::string candidate_key(const fs::path& folder) {
  // "/srv//Log/./" gives "/srv/log". A ".." step is kept, so "/a/../b" and "/b" are different
  // keys.
  fs::path normal;
  for (const fs::path& part : folder) {
    if (part.empty() || part == ".") continue;
    normal /= part;
  }
  if (normal.empty()) normal = ".";
  return unicode_lower(path_text(normal));
}

}  // namespace

SourceCandidate _candidate(const fs::path& folder, const std::optional<fs::path>& config_file,
                           const std::optional<SettingsMap>& settings) {
  SourceCandidate candidate;
  candidate.folder = folder;
  candidate.config_file = config_file;
  // A time that cannot be read becomes 0.0 and so ranks as the oldest.
  if (config_file) candidate.config_modified = modification_time(*config_file).value_or(0.0);
  const LogFilesOverview logs = overview_log_files(folder);
  candidate.log_count = logs.count;
  candidate.newest_log_modified = logs.newest_modified;
  // Must come before the three _number calls, which read candidate.settings.
  if (settings) candidate.settings = *settings;
  candidate.test_interval_seconds = _number(candidate.settings, "TestInterval");
  candidate.minimum_failure_seconds = _number(candidate.settings, "LogMinLength");
  candidate.ping_wait_ms = _number(candidate.settings, "PingResponseWaitTime");
  return candidate;
}

std::vector<SourceCandidate> find_source_candidates(const std::optional<fs::path>& local_app_data) {
  const fs::path local_root = local_app_data ? *local_app_data : local_app_data_dir();
  const fs::path settings_root = local_root / std::string(MONITOR_SETTINGS_ROOT_NAME);

  std::vector<SourceCandidate> candidates;
  std::map<std::string, std::size_t> by_key;
  std::error_code ec;
  if (fs::is_directory(settings_root, ec)) {
    fs::recursive_directory_iterator it(settings_root,
                                        fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
      if (casefold(path_text(it->path().filename())) != "user.config") continue;
      std::error_code file_ec;
      if (!it->is_regular_file(file_ec)) continue;
      const fs::path config = it->path();
      SettingsMap settings = _read_settings(config);
      const std::string* folder_setting = find_setting(settings, "LogFileFolder");
      if (folder_setting == nullptr) continue;
      const std::string folder_text = std::string(trim_unicode(*folder_setting));
      if (folder_text.empty()) continue;
      SourceCandidate candidate =
          _candidate(path_from_utf8(expand_environment(folder_text)), config, settings);
      const std::string key = candidate_key(candidate.folder);
      const auto existing = by_key.find(key);
      if (existing == by_key.end()) {
        by_key.emplace(key, candidates.size());
        candidates.push_back(std::move(candidate));
      } else if (candidate.config_modified > candidates[existing->second].config_modified) {
        candidates[existing->second] = std::move(candidate);
      }
    }
  }
  const fs::path home = home_dir();
  for (const fs::path& folder : {home / "Documents", home / "OneDrive" / "Dokumente"}) {
    if (by_key.emplace(candidate_key(folder), candidates.size()).second)
      candidates.push_back(_candidate(folder));
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const SourceCandidate& a, const SourceCandidate& b) {
                     const auto rank = [](const SourceCandidate& c) {
                       return std::tuple(c.log_count > 0, c.newest_log_modified,
                                         c.config_modified);
                     };
                     return rank(a) > rank(b);
                   });
  return candidates;
}

SourceCandidate detect_log_folder(const std::optional<fs::path>& local_app_data) {
  return find_source_candidates(local_app_data).front();
}

std::optional<SourceCandidate> find_source_candidate_for_folder(
    const fs::path& folder, const std::optional<fs::path>& local_app_data) {
  // Both sides are made absolute, resolved and case-folded, so a linked path matches its target.
  // The list is already ranked, so the first match is the best one; it may be a standard folder
  // without a config file.
  const std::string wanted = casefold(path_text(absolute_resolved(folder)));
  for (SourceCandidate& candidate : find_source_candidates(local_app_data))
    if (casefold(path_text(absolute_resolved(candidate.folder))) == wanted) return candidate;
  return std::nullopt;
}

}  // namespace linkwacht
