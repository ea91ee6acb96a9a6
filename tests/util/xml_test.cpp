/*
 * Checks the TinyXML wrapper at its limits: nesting depth, text that ends early, and values that
 * must survive being written and read back. The depth tests build their input with Nested, and the
 * others use short literals.
 */
#include "util/xml.h"

#include <gmock/gmock.h>

#include "util/xml_document.h"

namespace tolvik::test {
namespace {

// The end tags are fixed, so start_tag must leave exactly one element named a open, whatever else
// it contains.
std::string Nested(int depth, const std::string& start_tag = "<a>") {
  std::string text;
  for (int i = 0; i < depth; ++i) text += start_tag;
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

TEST(XmlDepth, AHundredLevelsParseAndOneMoreDoesNotWhateverHidesInBetween) {
  // Each row hides a decoy tag or unusual bytes where a plain count of tags would get the depth
  // wrong.
  const char* const levels[] = {
      "<a>",
      "<a b='/>' c=\"</a>\">",
      "<a><!-- </a> -->",
      "<a><![CDATA[</a>]]>",
      "<a><?xml version='</a>' ?>",
      "<a><!x </a>",
      "<a><!-- <a> --><![CDATA[<a>]]>",
      "<a>&#x</a>x41;",  // TinyXML reads this as one character
      "<a>\xF0</a>",     // and a lead byte swallows the three that follow
  };
  for (const char* level : levels) {
    SCOPED_TRACE(level);
    XmlDocument document;
    // A declaration that names no encoding makes TinyXML read UTF-8, which the lead byte row
    // needs. Failing first also shows that the next parse clears the error.
    EXPECT_FALSE(document.ParseText("<?xml ?>" + Nested(101, level)));
    EXPECT_EQ(document.ErrorId(), 17);
    EXPECT_TRUE(document.ParseText("<?xml ?>" + Nested(100, level))) << document.ErrorDesc();
  }
}

TEST(XmlDepth, ActsBeforeTheStackOverflowsAndInCopiesToo) {
  // Parse is called on the base class, past ParseText, so the limit has to work inside the copy as
  // well. The cast holds only if Clone returns an XmlDocument.
  const std::unique_ptr<TiXmlNode> clone(XmlDocument().Clone());
  clone->Parse(Nested(200'000).c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  EXPECT_STREQ(static_cast<XmlDocument&>(*clone).ErrorDesc(),
               "Elements nested too deeply (exceeds the configured maximum parse depth).");
}

TEST(XmlDocument, ReadsNoFurtherThanItsText) {
  XmlDocument document;
  // The view ends after "<a/>" but the memory goes on with "<b/>", so a parser that looks for a
  // terminator would read on.
  EXPECT_TRUE(document.ParseText(std::string_view("<a/><b/>").substr(0, 4)));
  EXPECT_EQ(document.PrintCompact(), "<a />");
  for (const char* cut :
       {"", "<a", "<a b='1", "<a><b/>", "<?xml ?><a b='\xF0", "<?xml ?><a>\xF0"}) {
    EXPECT_FALSE(document.ParseText(cut)) << cut;
  }
}

TEST(XmlDocument, NoValueBreaksTheDocumentThatHoldsIt) {
  // Stray Latin-1 bytes are converted only where needed: in the last of these rows they swallow
  // nothing but letters and come back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"<a b=\"'&amp;\t", "<a b=\"'&amp;\t"},
      {"&#x41;", "&#x41;"},
      {"&#x\" injected=\"1", "&#x\" injected=\"1"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"Caf\xE9", "Caf\xC3\xA9"},              // Latin-1 at the end would swallow the quote
      {"Caf\xE9 & Bar", "Caf\xC3\xA9 & Bar"},  // and here the start of the entity
      {"B\xE4nke gr\xFCn", "B\xE4nke gr\xFCn"},
  };
  for (const auto& [value, read_back] : cases) {
    XmlDocument written;
    written.InsertEndChild(TiXmlDeclaration());
    // The attribute after the value shows whether its closing quote survived.
    AddElement(written, "a", {{"value", value}, {"next", 1}})
        .InsertEndChild(TiXmlText(value + "."));

    XmlDocument read;
    ASSERT_TRUE(read.ParseText(written.PrintCompact())) << written.PrintCompact();
    EXPECT_EQ(TextAttribute(*read.RootElement(), "value"), read_back);
    EXPECT_EQ(IntAttribute(*read.RootElement(), "next"), 1);
  }
}

}  // namespace
}  // namespace tolvik::test
