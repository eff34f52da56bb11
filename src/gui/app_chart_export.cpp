// Chart image export. Not built yet: until it is implemented "Diagramme
// exportieren …" does nothing.
#include "app.h"

namespace linkwacht {

void LinkwachtApp::_export_chart() {}

}  // namespace linkwacht
