// The manual page against the option parser's own list: every option the
// parser knows has its line in the synopsis and its entry under OPTIONEN,
// with the value the help names, and the page names no option the parser
// does not know.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/cli.h"
#include "core/cli_options.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

namespace fs = std::filesystem;

const fs::path kPage = fs::path(LINKWACHT_SOURCE_DIR) / "packaging" / "LinkwachtRidezivaza.1";

// One request line (".BI \-\-source " ORDNER"") as macro and arguments, with
// roff's escapes for the minus sign and the no-break marker taken out.
struct Request {
  std::string macro;
  std::vector<std::string> args;
};

std::string unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '-' || text[i + 1] == '%')) {
      if (text[i + 1] == '-') out += '-';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

Request request(const std::string& line) {
  Request r;
  std::size_t i = 0;
  while (i < line.size() && line[i] != ' ') r.macro += line[i++];
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    std::string arg;
    if (line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) arg += line[i];
      ++i;
    } else {
      for (; i < line.size() && line[i] != ' '; ++i) arg += line[i];
    }
    r.args.push_back(unescaped(arg));
  }
  return r;
}

std::string trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(' ');
  return begin == std::string::npos ? "" : text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// The page's lines by section (the text after ".SH").
std::map<std::string, std::vector<std::string>> sections() {
  std::map<std::string, std::vector<std::string>> by_name;
  std::istringstream in(testing::read_bytes(kPage));
  std::string current;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(".SH ")) {
      current = line.substr(4);
      continue;
    }
    if (!current.empty()) by_name[current].push_back(line);
  }
  return by_name;
}

// Option name to the value it is shown with ("" for a switch), as the parser knows them.
std::map<std::string, std::string> parser_options() {
  std::map<std::string, std::string> options;
  for (const detail::OptionInfo& option : detail::kOptions) {
    EXPECT_EQ(option.takes_value, !option.value_name.empty()) << option.name;
    options[std::string(option.name)] = std::string(option.value_name);
  }
  options[std::string(detail::kShortHelp)] = "";
  return options;
}

TEST(ManualPage, ListsEveryOptionOfTheParserWithItsValueUnderOptionen) {
  const auto page = sections();
  ASSERT_TRUE(page.contains("OPTIONEN"));
  const std::vector<std::string>& lines = page.at("OPTIONEN");
  std::map<std::string, std::string> documented;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP") continue;
    const Request tag = request(lines[i + 1]);
    // ".B \-\-diagnose", ".BI \-\-source " ORDNER"", ".BR \-h ", " \-\-help".
    std::vector<std::string> names;
    std::string value;
    for (std::size_t a = 0; a < tag.args.size(); ++a) {
      const std::string arg = trimmed(tag.args[a]);
      if (arg.starts_with("-")) {
        names.push_back(arg);
      } else if (tag.macro == ".BI" && a == 1) {
        value = arg;
      }
    }
    ASSERT_FALSE(names.empty()) << "an entry names no option: " << lines[i + 1];
    for (const std::string& name : names) {
      EXPECT_FALSE(documented.contains(name)) << name << " has two entries";
      documented[name] = value;
    }
  }
  EXPECT_EQ(documented, parser_options());
}

TEST(ManualPage, SynopsisShowsEveryOptionOfTheParserWithItsValue) {
  const auto page = sections();
  ASSERT_TRUE(page.contains("\\(:UBERSICHT"));
  const std::vector<std::string>& lines = page.at("\\(:UBERSICHT");
  std::map<std::string, std::string> shown;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Request r = request(lines[i]);
    if (r.args.empty() || !r.args[0].starts_with("-")) continue;
    // ".OP \-\-from TT.MM.JJJJ", or ".B \-\-report" followed by ".I DATEI.pdf".
    std::string value;
    if (r.macro == ".OP" && r.args.size() > 1) value = r.args[1];
    if (r.macro == ".B" && i + 1 < lines.size() && lines[i + 1].starts_with(".I "))
      value = request(lines[i + 1]).args.at(0);
    const auto [it, fresh] = shown.emplace(r.args[0], value);
    if (!fresh) {
      EXPECT_EQ(it->second, value) << r.args[0] << " is shown with two values";
    }
  }
  EXPECT_EQ(shown, parser_options());
}

TEST(ManualPage, HelpShowsTheSameOptionsAndValues) {
  const std::string help = build_parser().help();
  for (const auto& [name, value] : parser_options())
    EXPECT_NE(help.find(value.empty() ? name : name + " " + value), std::string::npos) << name;
}

TEST(ManualPage, TurnsHyphenationOffBeforeTheFirstSection) {
  // German words broken by English rules read wrong; the synopsis macros
  // switch hyphenation back on from the register HY unless it is 0.
  const std::string text = testing::read_bytes(kPage);
  const std::size_t first_section = text.find("\n.SH ");
  ASSERT_NE(first_section, std::string::npos);
  EXPECT_LT(text.find("\n.nh\n"), first_section);
  EXPECT_LT(text.find("\n.nr HY 0\n"), first_section);
  EXPECT_EQ(text.find("\n.hy"), std::string::npos);
}

}  // namespace
}  // namespace linkwacht
