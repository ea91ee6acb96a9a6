// The configuration that the plug-in keeps between runs, in the host's working directory.
#pragma once

#include <string>

#include "util/xml_document.h"

namespace tolvik {

enum class SavedConfiguration {
  kLoaded,
  kNone,      // there was none, or what could not be loaded has been renamed aside
  kInTheWay,  // what could not be loaded is still there: nothing may be saved over it
};

// Loads the file, or failing that its backup, into `document`. When neither loads, each of the two
// that exists is renamed aside, with the time in its new name, and logged: the empty configuration
// that is saved next must not destroy cameras that someone can still mend by hand.
SavedConfiguration LoadSavedConfiguration(XmlDocument& document, const std::string& path);

}  // namespace tolvik
