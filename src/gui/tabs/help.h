// The "Hilfe" tab, the privacy page and the info dialog.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "gui/tabs/tab.h"

namespace linkwacht {

namespace detail {
struct HelpProbe;
}

class HelpTab : public Tab {
 public:
  HelpTab(WindowContext& window, std::string page);
  ~HelpTab() override;

  void _show_help();
  void _open_privacy();
  // Opens one more info window each time; returns its path.
  std::string _show_info();

  const std::string& help_text() const { return help_text_; }

 private:
  friend struct detail::HelpProbe;
  void _build_help();

  std::string help_text_;
  // The commands and bindings of each open info window, freed when it closes.
  std::map<std::string, std::unique_ptr<tk::Owner>> info_owners_;
};

namespace detail {
// Test-only.
struct HelpProbe {
  static std::size_t open_info_windows(const HelpTab& tab) { return tab.info_owners_.size(); }
};
}  // namespace detail

}  // namespace linkwacht
