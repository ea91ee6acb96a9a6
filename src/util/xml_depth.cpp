#include "util/xml_depth.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvik {
namespace {

// Follows the element structure in a loop, and leaves all that cannot nest (attributes, text,
// comments, CDATA, declarations) to TinyXML's own parsers. Whatever those skip, rightly or not, is
// thus skipped here too, which a second tokeniser could never promise. It is a node only to reach
// TinyXML's protected helpers.
//
// Each step returns the position after what it read, or null where the real parse would stop.
class DepthProbe : private TiXmlDocument {
 public:
  explicit DepthProbe(TiXmlEncoding encoding) : encoding_(encoding) {}

  bool Exceeds(size_t limit, const char* p) {
    if (encoding_ == TIXML_ENCODING_UNKNOWN && std::string_view(p).starts_with("\xEF\xBB\xBF")) {
      encoding_ = TIXML_ENCODING_UTF8;
    }
    while (p && *p) {
      const char* start = SkipBlanks(p);
      if (!start || !*start) break;
      if (!open_.empty() && *start != '<') {
        p = TiXmlText("").Parse(IsWhiteSpaceCondensed() ? start : p, nullptr, encoding_);
      } else if (!open_.empty() && start[1] == '/') {
        p = EndTag(start);
      } else {
        const std::unique_ptr<TiXmlNode> node(Identify(start, encoding_));
        if (!node) break;
        if (node->ToElement() && open_.size() >= limit) return true;
        p = node->ToElement() ? StartTag(start) : Leaf(*node, start);
      }
    }
    return false;
  }

 private:
  const char* SkipBlanks(const char* p) const { return SkipWhiteSpace(p, encoding_); }

  const char* StartTag(const char* p) {
    std::string name;
    p = SkipBlanks(p + 1);
    if (p) p = ReadName(p, &name, encoding_);
    while ((p = SkipBlanks(p)) && *p) {
      if (*p == '/') return p[1] == '>' ? p + 2 : nullptr;
      if (*p == '>') {
        open_.push_back(std::move(name));
        return p + 1;
      }
      p = TiXmlAttribute().Parse(p, nullptr, encoding_);
    }
    return nullptr;
  }

  const char* EndTag(const char* p) {
    const std::string tag = "</" + open_.back();
    open_.pop_back();
    if (!StringEqual(p, tag.c_str(), false, encoding_)) return nullptr;
    p = SkipBlanks(p + tag.size());
    return p && *p == '>' ? p + 1 : nullptr;
  }

  const char* Leaf(TiXmlNode& node, const char* p) {
    p = node.Parse(p, nullptr, encoding_);
    if (open_.empty() && encoding_ == TIXML_ENCODING_UNKNOWN && node.ToDeclaration()) {
      encoding_ = DeclaredEncoding(node.ToDeclaration()->Encoding());
    }
    return p;
  }

  static TiXmlEncoding DeclaredEncoding(const char* name) {
    const bool utf8 = !*name || StringEqual(name, "UTF-8", true, TIXML_ENCODING_UNKNOWN) ||
                      StringEqual(name, "UTF8", true, TIXML_ENCODING_UNKNOWN);
    return utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY;
  }

  TiXmlEncoding encoding_;
  std::vector<std::string> open_;  // the names of the elements around the current position
};

}  // namespace

bool NestsDeeperThan(size_t limit, const char* text, TiXmlEncoding encoding) {
  return DepthProbe(encoding).Exceeds(limit, text);
}

}  // namespace tolvik
