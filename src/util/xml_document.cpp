#include "util/xml_document.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "util/safe_file.h"
#include "util/text.h"
#include "util/xml_depth.h"

namespace tolvik {
namespace {

// After a UTF-8 lead byte TinyXML steps over the whole sequence unseen, even over the end of the
// text. This many zero bytes catch the longest step.
constexpr size_t kEndPadding = 4;

// Whether `rest` begins with a UTF-8 lead byte after which TinyXML, when it reads the printed text
// again, would step over the closing quote or into an entity.
bool SwallowsMarkup(std::string_view rest) {
  const size_t length = TiXmlBase::utf8ByteTable[static_cast<uint8_t>(rest.front())];
  const std::string_view unseen = rest.substr(1, length - 1);
  return length > rest.size() || HasControl(unseen) ||
         unseen.find_first_of("&<>\"'") != std::string_view::npos;
}

// A camera's Latin-1 text easily holds such a byte, and would then be misread or take the whole
// document with it. The byte is written as the Latin-1 character that it most likely is; all
// others stay as they are.
std::string WithWholeSequences(std::string_view value) {
  std::string result;
  for (; !value.empty(); value.remove_prefix(1)) {
    if (SwallowsMarkup(value)) {
      result += {'\xC3', static_cast<char>(value.front() & 0xBF)};
    } else {
      result += value.front();
    }
  }
  return result;
}

class Printer : public TiXmlPrinter {
 public:
  using TiXmlPrinter::Visit;
  using TiXmlPrinter::VisitEnter;

  // The base prints the attribute list that it is handed, so it can be handed a mended one.
  bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute* attribute) override {
    TiXmlElement mended("");
    for (; attribute; attribute = attribute->Next()) {
      mended.SetAttribute(attribute->NameTStr(), WithWholeSequences(attribute->ValueStr()));
    }
    return TiXmlPrinter::VisitEnter(element, mended.FirstAttribute());
  }

  bool Visit(const TiXmlText& text) override {
    return TiXmlPrinter::Visit(text.CDATA() ? text
                                            : TiXmlText(WithWholeSequences(text.ValueStr())));
  }
};

}  // namespace

bool XmlDocument::ParseText(std::string_view text) {
  Clear();
  Parse(std::string(text).c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  return !Error();
}

const char* XmlDocument::Parse(const char* text, TiXmlParsingData* data, TiXmlEncoding encoding) {
  own_error_id_ = TIXML_NO_ERROR;
  const size_t length = text ? std::strlen(text) : 0;
  std::string padded(length + kEndPadding, '\0');
  std::copy_n(text, length, padded.begin());

  if (NestsDeeperThan(kMaxParseDepth, padded.c_str(), encoding)) {
    Fail(kErrorTooDeep, "Elements nested too deeply (exceeds the configured maximum parse depth).");
    return nullptr;
  }
  const char* end = TiXmlDocument::Parse(padded.c_str(), data, encoding);
  return end ? text + std::min<size_t>(end - padded.c_str(), length) : nullptr;
}

TiXmlNode* XmlDocument::Clone() const { return std::make_unique<XmlDocument>(*this).release(); }

int XmlDocument::ErrorId() const {
  return HasOwnError() ? own_error_id_ : TiXmlDocument::ErrorId();
}

const char* XmlDocument::ErrorDesc() const {
  return HasOwnError() ? own_error_text_.c_str() : TiXmlDocument::ErrorDesc();
}

std::string XmlDocument::PrintCompact() const { return PrintWith("", ""); }

bool XmlDocument::SafeSaveFile(const std::string& path) {
  std::optional<std::string> failure = ReplaceFile(path, PrintWith("    ", "\n"));
  if (!failure) return true;
  Fail(TIXML_ERROR_OPENING_FILE, std::move(*failure));
  return false;
}

bool XmlDocument::LoadFileWithBackup(const std::string& path) {
  return LoadFileOrBackup(path, [this](const std::string& file) { return LoadFileAlone(file); });
}

bool XmlDocument::LoadFileAlone(const std::string& path) {
  own_error_id_ = TIXML_NO_ERROR;
  ClearError();
  // TinyXML would open a directory, and ask for as much memory as its end position says.
  if (std::error_code ignored; std::filesystem::is_directory(path, ignored)) {
    SetError(TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  return LoadFile(path);
}

std::string XmlDocument::PrintWith(const char* indent, const char* line_break) const {
  Printer printer;
  printer.SetIndent(indent);
  printer.SetLineBreak(line_break);
  Accept(&printer);
  return printer.Str();
}

void XmlDocument::Fail(int id, std::string text) {
  SetError(TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
  own_error_id_ = id;
  own_error_text_ = std::move(text);
}

}  // namespace tolvik
