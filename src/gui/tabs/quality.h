// The "Datenqualität" tab: every note the parser made, sortable.
#pragma once

#include <string>

#include "tabs/tab.h"

namespace linkwacht {

class QualityTab : public Tab {
 public:
  QualityTab(WindowContext& window, std::string page);

  void loaded() override { _populate_quality(); }
  void _populate_quality();

 private:
  void _build_quality();
};

}  // namespace linkwacht
