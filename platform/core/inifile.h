// INI files (setting.ini, sfx.ini, language files): sections and
// keys stay in file order, names match without regard to ASCII case, values
// are trimmed, unknown lines are kept, every line keeps its own line ending
// (LF, CR LF, CR CR LF, none at the end) through a rewrite, and every write
// goes to the file at once, so two objects on one file see each other's
// changes. Text is 8-bit.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TIniFile {
 public:
  // The file need not exist; nothing is read or written here.
  explicit TIniFile(std::string FileName);

  const std::string& FileName() const { return FileName_; }

  std::string ReadString(const std::string& Section, const std::string& Ident,
                         const std::string& Default) const;
  // Raises Exception when the file cannot be written, or when a name or value
  // holds a line break (it would make lines of its own in the file). A line
  // whose value already reads as Value is left as it is.
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);

  // The value as a decimal (or "$"/"0x" hexadecimal) integer; Default when
  // the key is missing or the text is not an integer.
  int ReadInteger(const std::string& Section, const std::string& Ident, int Default) const;
  void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
  // Stored as "1" / "0"; any integer other than 0 reads as true.
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;
  void WriteBool(const std::string& Section, const std::string& Ident, bool Value);

  // Section names in file order (a repeated section is listed once).
  std::vector<std::string> ReadSections() const;
  // Key names of a section in file order.
  std::vector<std::string> ReadSection(const std::string& Section) const;
  // The name=value lines of a section in file order.
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(const std::string& Section) const;

  bool SectionExists(const std::string& Section) const;
  bool ValueExists(const std::string& Section, const std::string& Ident) const;

  void DeleteKey(const std::string& Section, const std::string& Ident);
  void EraseSection(const std::string& Section);

 private:
  std::string FileName_;
};

// Helpers shared with the callers that convert INI texts the way the
// runtime library does.
namespace ini {
// Bytes up to 0x20 removed at both ends.
std::string Trim(const std::string& S);
// The same, as a view into S's bytes: for names compared in place.
std::string_view TrimView(std::string_view S);
// ASCII letters only.
std::string LowerAscii(const std::string& S);
bool SameText(const std::string& A, const std::string& B);
// Decimal with optional sign, or "$"/"0x" hexadecimal; false when S is none.
bool TryStrToInt(const std::string& S, int& Value);
}  // namespace ini
