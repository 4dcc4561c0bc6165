/*
 * Helpers for entry names. They check that a name is one plain path part, join it to a folder,
 * convert between Latin-1 and UTF-8, quote it for messages and make it unique within a set.
 */
#include "entryname.h"

#include "inifile.h"

bool IsPlainFileName(const std::string& Name) {
  if (Name.empty() || Name == "." || Name == "..") return false;
  // The three-byte string keeps the NUL character in the set; built from the plain literal, the
  // string would stop before it.
  return Name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string PathInFolder(const std::string& Folder, const std::string& Name) {
  // An empty result stands for a refused name.
  if (!IsPlainFileName(Name)) return std::string();
  if (!Folder.empty() && Folder.back() == '/') return Folder + Name;
  return Folder + "/" + Name;
}

std::string Latin1ToUtf8(const std::string& Latin1) {
  std::string R;
  R.reserve(Latin1.size());
  for (char Ch : Latin1) {
    auto C = static_cast<unsigned char>(Ch);
    if (C < 0x80) {
      R += Ch;
    } else {
      // Each byte from 0x80 up takes two bytes: 0xE9 becomes 0xC3 0xA9.
      R += static_cast<char>(0xC0 | (C >> 6));
      R += static_cast<char>(0x80 | (C & 0x3F));
    }
  }
  return R;
}

bool Utf8ToLatin1(const std::string& Utf8, std::string& Latin1, size_t* BadAt) {
  std::string R;
  R.reserve(Utf8.size());
  auto Bad = [BadAt](size_t At) {
    if (BadAt) *BadAt = At;
    return false;
  };
  for (size_t I = 0; I < Utf8.size(); ++I) {
    auto C = static_cast<unsigned char>(Utf8[I]);
    if (C < 0x80) {
      R += static_cast<char>(C);
      continue;
    }
    // Only the two-byte forms of U+0080 to U+00FF fit in Latin-1.
    if ((C != 0xC2 && C != 0xC3) || I + 1 >= Utf8.size()) return Bad(I);
    auto D = static_cast<unsigned char>(Utf8[I + 1]);
    if ((D & 0xC0) != 0x80) return Bad(I);
    // For 0xC3 0xA9 this gives (3 << 6) | 0x29 = 0xE9.
    R += static_cast<char>(((C & 0x1F) << 6) | (D & 0x3F));
    ++I;
  }
  // Latin1 is changed only on success; on failure BadAt holds the offset of the first byte that
  // could not be converted.
  Latin1 = std::move(R);
  return true;
}

std::string QuotedEntryName(const std::string& Name) { return Name.empty() ? "(no name)" : "\"" + Name + "\""; }

std::string UniqueFileName(const std::string& Name, std::set<std::string>& Taken) {
  // Names that differ only in case are one name to the games (and to some
  // file systems the files are copied to).
  if (Taken.insert(ini::LowerAscii(Name)).second) return Name;
  size_t Dot = Name.find_last_of('.');
  // A leading dot belongs to the base, so .hidden becomes .hidden (2).
  if (Dot == 0 || Dot == std::string::npos) Dot = Name.size();
  const std::string Base = Name.substr(0, Dot), Ext = Name.substr(Dot);
  // Taken holds lower-case names: A.txd after a.txd becomes A (2).txd, or A (3).txd if that is
  // taken too.
  for (unsigned K = 2;; ++K) {
    std::string Candidate = Base + " (" + std::to_string(K) + ")" + Ext;
    if (Taken.count(ini::LowerAscii(Candidate))) continue;
    Taken.insert(ini::LowerAscii(Candidate));
    return Candidate;
  }
}
