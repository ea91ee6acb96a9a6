#include "util/xml.h"

#include <memory>

#include "util/numbers.h"

namespace tolvik {

std::optional<std::string_view> TextAttribute(const TiXmlElement& element, const char* name) {
  const char* value = element.Attribute(name);
  if (!value) return std::nullopt;
  return value;
}

std::optional<int> IntAttribute(const TiXmlElement& element, const char* name) {
  const std::optional<int64_t> value = Int64Attribute(element, name);
  if (!value) return std::nullopt;
  return SaturateToInt(*value);
}

std::optional<int64_t> Int64Attribute(const TiXmlElement& element, const char* name) {
  return ParseDecimal(TextAttribute(element, name).value_or(""));
}

const TiXmlElement* FindElement(const TiXmlNode& from, std::initializer_list<const char*> path) {
  const TiXmlNode* node = &from;
  for (const char* name : path) {
    node = node->FirstChildElement(name);
    if (!node) return nullptr;
  }
  return node->ToElement();
}

void SetAttributes(TiXmlElement& element, XmlAttributes attributes) {
  for (const XmlAttribute& attribute : attributes) {
    element.SetAttribute(attribute.name, attribute.value.c_str());
  }
}

TiXmlElement& AddElement(TiXmlNode& parent, const char* name, XmlAttributes attributes) {
  auto element = std::make_unique<TiXmlElement>(name);
  SetAttributes(*element, attributes);
  return *parent.LinkEndChild(element.release())->ToElement();
}

}  // namespace tolvik
