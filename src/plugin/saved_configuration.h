// The configuration that the plug-in keeps between runs, in the host's working directory.
#pragma once

#include <string>

#include "util/xml_document.h"

namespace tolvik {

enum class SavedConfiguration {
  kLoaded,
  kNone,      // there was none, or what could not be loaded has been renamed aside
  kInTheWay,  // what could not be loaded is still there: nothing may be saved over it
  // The backup, beside a file that could not be loaded nor renamed: nothing may be saved over it.
  kLoadedBesideAnUnreadableFile,
};

// Loads the file, or failing that its backup, into `document`. A file that does not load is renamed
// aside, with the time in its new name, and logged, before the backup takes its place; when neither
// loads, each of the two that exists is: the configuration that is saved next must not destroy
// cameras that someone can still mend by hand.
SavedConfiguration LoadSavedConfiguration(XmlDocument& document, const std::string& path);

}  // namespace tolvik
