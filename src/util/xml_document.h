// The document class through which all XML is parsed, printed, saved and loaded. To TinyXML's it
// adds a limit on nesting and a file that survives a crash or a full disk.
#pragma once

#include <tinyxml.h>

#include <string>
#include <string_view>

namespace tolvik {

class XmlDocument : public TiXmlDocument {
 public:
  // The root element is at level 1.
  static constexpr int kMaxParseDepth = 100;
  static constexpr int kErrorTooDeep = 17;

  // `text` needs no closing zero byte; one inside it ends the document.
  bool ParseText(std::string_view text);

  // What TinyXML's LoadFile calls, too.
  const char* Parse(const char* text, TiXmlParsingData* data, TiXmlEncoding encoding) override;
  TiXmlNode* Clone() const override;

  // These hide TinyXML's, which can hold only its own codes and texts.
  int ErrorId() const;
  const char* ErrorDesc() const;

  // Without indentation or line breaks.
  std::string PrintCompact() const;

  // Replaces the file so that, wherever this is cut off, it or its backup is whole. The file is
  // readable by its owner only.
  bool SafeSaveFile(const std::string& path);
  // Loads the file or, failing that, its backup, which then takes the file's place.
  bool LoadFileWithBackup(const std::string& path);
  // Loads this one file, leaving any backup alone.
  bool LoadFileAlone(const std::string& path);

 private:
  std::string PrintWith(const char* indent, const char* line_break) const;
  void Fail(int id, std::string text);
  bool HasOwnError() const { return Error() && own_error_id_ != TIXML_NO_ERROR; }

  int own_error_id_ = TIXML_NO_ERROR;
  std::string own_error_text_;
};

}  // namespace tolvik
