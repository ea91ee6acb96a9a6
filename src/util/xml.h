// Reading and building TinyXML elements without null checks and out-parameters at every step.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tolvik {

// Empty when the attribute is missing.
std::optional<std::string_view> TextAttribute(const TiXmlElement& element, const char* name);

// The decimal number at the start of the attribute, held at the limits of the type. Empty when
// the attribute is missing or does not start with a number.
std::optional<int> IntAttribute(const TiXmlElement& element, const char* name);
std::optional<int64_t> Int64Attribute(const TiXmlElement& element, const char* name);

// The first child of the first name, its first child of the second name, and so on; or null.
const TiXmlElement* FindElement(const TiXmlNode& from, std::initializer_list<const char*> path);

// The child elements of one name: for (const TiXmlElement& device : Children(devices, "Device")).
class Children {
 public:
  Children(const TiXmlNode& parent, const char* name)
      : element_(parent.FirstChildElement(name)), name_(name) {}

  // It is its own iterator.
  Children begin() const { return *this; }
  std::nullptr_t end() const { return nullptr; }
  bool operator!=(std::nullptr_t) const { return element_ != nullptr; }
  const TiXmlElement& operator*() const { return *element_; }
  void operator++() { element_ = element_->NextSiblingElement(name_); }

 private:
  const TiXmlElement* element_;
  const char* name_;
};

struct XmlAttribute {
  XmlAttribute(const char* attribute, std::string_view text) : name(attribute), value(text) {}
  XmlAttribute(const char* attribute, int64_t number)
      : name(attribute), value(std::to_string(number)) {}
  XmlAttribute(const char* attribute, int number) : XmlAttribute(attribute, int64_t{number}) {}
  XmlAttribute(const char* attribute, uint32_t number) : XmlAttribute(attribute, int64_t{number}) {}

  const char* name;
  std::string value;
};
using XmlAttributes = std::initializer_list<XmlAttribute>;

// New attributes go after those that the element has, in the order given.
void SetAttributes(TiXmlElement& element, XmlAttributes attributes);

// Appends a child, which `parent` owns: AddElement(device, "Input", {{"Number", 1}}).
TiXmlElement& AddElement(TiXmlNode& parent, const char* name, XmlAttributes attributes = {});

}  // namespace tolvik
