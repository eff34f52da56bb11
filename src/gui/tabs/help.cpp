// Not built yet: the page stays empty and "Hilfe", F1, "Datenschutz" and
// "Info …" do nothing.
#include "tabs/help.h"

namespace linkwacht {

HelpTab::HelpTab(WindowContext& window, std::string page) : Tab(window, std::move(page)) { _build_help(); }

void HelpTab::_build_help() {}
void HelpTab::_show_help() {}
void HelpTab::_open_privacy() {}
void HelpTab::_show_info() {}

}  // namespace linkwacht
