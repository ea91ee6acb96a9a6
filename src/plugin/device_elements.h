// Finds what a host document holds for this plug-in. The host sends each one to all its plug-ins.
#pragma once

#include <cstdint>
#include <vector>

#include "util/xml_document.h"

namespace tolvik {

inline constexpr uint32_t kHighestDeviceNumber = 256;

// The root element, or null. A document that did not parse is logged as one of the given `kind`.
const TiXmlElement* RootOf(const XmlDocument& document, const char* kind);

// The children of that name whose ID is `module_id`.
std::vector<const TiXmlElement*> ModuleElements(const TiXmlElement& parent, const char* name,
                                                uint32_t module_id);

struct DeviceElement {
  uint32_t number;
  const TiXmlElement& element;
};

// The Device children whose Number can be a device's.
std::vector<DeviceElement> DeviceElements(const TiXmlElement& parent);

}  // namespace tolvik
