// Data quality tab. Not built yet: until it is implemented the page stays
// empty and loading fills nothing here.
#include "app.h"

namespace linkwacht {

void LinkwachtApp::_build_quality() {}
void LinkwachtApp::_populate_quality() {}

}  // namespace linkwacht
