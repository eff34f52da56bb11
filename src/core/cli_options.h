// The long options the command line knows, apart from the parser so that
// tests can hold the manual page against this very list.
#pragma once

#include <array>
#include <string_view>

namespace linkwacht::detail {

struct OptionInfo {
  std::string_view name;
  bool takes_value;
  // The value as help and manual page name it ("" for a switch).
  std::string_view value_name;
};

inline constexpr std::array<OptionInfo, 15> kOptions = {{
    {"--source", true, "ORDNER"},
    {"--export-summary", true, "DATEI.json"},
    {"--diagnose", false, ""},
    {"--no-update-check", false, ""},
    {"--version", false, ""},
    {"--help", false, ""},
    {"--report", true, "DATEI.pdf"},
    {"--from", true, "TT.MM.JJJJ"},
    {"--to", true, "TT.MM.JJJJ"},
    {"--cause", true, "{all,provider,lan,unknown}"},
    {"--min-duration", true, "SEKUNDEN"},
    {"--report-form", true, "{voll,kurz}"},
    {"--compensation", false, ""},
    {"--fault-report", true, "TT.MM.JJJJ[ HH:MM]"},
    {"--monthly-fee", true, "EURO"},
}};

// The one short option, the same as --help.
inline constexpr std::string_view kShortHelp = "-h";

}  // namespace linkwacht::detail
