// The remembered export choices (the record is kept with the settings) and
// what the export makes of them.
//
// GUI thread (the export dialog and the settings); allocates.
#pragma once

#include "settings/export_prefs.hpp"

namespace exporter {

// The file name extension of a format, without the dot.
const char* extension(Format f);

}  // namespace exporter
