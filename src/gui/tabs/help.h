// The "Hilfe" tab, the privacy page and the info dialog.
#pragma once

#include <string>

#include "tabs/tab.h"

namespace linkwacht {

class HelpTab : public Tab {
 public:
  HelpTab(WindowContext& window, std::string page);

  void _show_help();
  void _open_privacy();
  void _show_info();

 private:
  void _build_help();
};

}  // namespace linkwacht
