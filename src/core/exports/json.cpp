// JSON array of row objects, two-blank indentation, UTF-8 as it is. The only
// file that pays for including nlohmann/json.
#include <nlohmann/json.hpp>

#include "export_writers.h"
#include "file_io.h"

namespace linkwacht::detail {

void _export_json(const std::filesystem::path& path, const std::vector<ExportRow>& rows) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const ExportRow& row : rows) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : row)
      std::visit([&, &key = key](const auto& v) { object[key] = v; }, value);
    array.push_back(std::move(object));
  }
  // Invalid UTF-8 cannot come from the decoded logs; should a caller pass some
  // anyway, U+FFFD keeps the file valid instead of failing the whole export.
  std::string text =
      array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  text += '\n';
  write_file_atomically(path, to_platform_newlines(text));
}

}  // namespace linkwacht::detail
