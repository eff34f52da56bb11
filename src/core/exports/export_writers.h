// The format writers behind export_rows, one source file each, and the XML
// text escaping that XML and OpenDocument share.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "exports.h"

namespace linkwacht::detail {

void _export_csv(const std::filesystem::path& path, const std::vector<ExportRow>& rows,
                 char delimiter);
void _export_json(const std::filesystem::path& path, const std::vector<ExportRow>& rows);
void _export_xml(const std::filesystem::path& path, const std::vector<ExportRow>& rows);
void _export_ods(const std::filesystem::path& path, const std::vector<ExportRow>& rows);
void _export_xls(const std::filesystem::path& path, const std::vector<ExportRow>& rows);

// Appends `text` as XML character data: "&", "<", ">" escaped, quotes left
// alone. Characters XML 1.0 cannot carry at all (C0 controls other than tab,
// LF and CR, U+FFFE, U+FFFF) and invalid UTF-8 become U+FFFD, so the file
// always stays readable by an XML parser.
void append_xml_text(std::string& out, std::string_view text);

}  // namespace linkwacht::detail

namespace linkwacht::detail {

// An OLE2 compound file (the container of .xls) holding one stream in its
// root storage. Throws Error("OSError") when the container cannot be built.
std::string compound_file(std::string_view stream_name, std::string_view stream);

}  // namespace linkwacht::detail
