// Help tab, privacy page and info dialog. Not built yet: until they are
// implemented the page stays empty and "Hilfe", F1, "Datenschutz" and
// "Info …" do nothing.
#include "app.h"

namespace linkwacht {

void LinkwachtApp::_build_help() {}
void LinkwachtApp::_show_help() {}
void LinkwachtApp::_open_privacy() {}
void LinkwachtApp::_show_info() {}

}  // namespace linkwacht
