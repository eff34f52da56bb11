// Not built yet: the page stays empty and loading fills nothing here.
#include "tabs/quality.h"

namespace linkwacht {

QualityTab::QualityTab(WindowContext& window, std::string page) : Tab(window, std::move(page)) {
  _build_quality();
}

void QualityTab::_build_quality() {}
void QualityTab::_populate_quality() {}

}  // namespace linkwacht
