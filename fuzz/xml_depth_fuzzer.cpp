// The depth probe against the depth that TinyXML really reaches.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "util/bytes.h"
#include "util/xml_depth.h"
#include "util/xml_document.h"

namespace {

// TinyXML links an element into the tree even when it fails to parse, so the tree shows every
// level that the parser entered.
size_t Depth(const TiXmlNode& node) {
  size_t deepest = 0;
  for (auto* child = node.FirstChildElement(); child; child = child->NextSiblingElement()) {
    deepest = std::max(deepest, 1 + Depth(*child));
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvik;
  const std::string_view input = AsText({data, size});
  const std::string text = std::string(input.substr(0, input.find('\0'))) + std::string(4, '\0');

  TiXmlDocument plain;
  plain.Parse(text.c_str());
  const size_t depth = Depth(plain);
  const auto deeper_than = [&](size_t limit) {
    return NestsDeeperThan(limit, text.c_str(), TIXML_DEFAULT_ENCODING);
  };
  if (depth > 0 && !deeper_than(depth - 1)) std::abort();  // it was fooled
  if (!plain.Error() && deeper_than(depth)) std::abort();  // it would refuse a good document

  XmlDocument document;
  if (document.ParseText(input)) document.PrintCompact();
  return 0;
}
