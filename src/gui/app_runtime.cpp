// Monitor runtime tab. Not built yet: until it is implemented the page stays
// empty.
#include "app.h"

namespace linkwacht {

void LinkwachtApp::_build_runtime() {}

}  // namespace linkwacht
