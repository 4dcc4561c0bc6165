// GXT text tables in their three layouts: TGXT (one table, 16-bit text),
// TGXT2 (named tables, 16-bit text) and TGXT3 (named tables, 32-bit key
// values, 8-bit text). Each is read whole into memory, edited there and
// written whole by SaveToFile; offsets are recomputed on every write.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "stream.h"

// A GXT file that claims more than it holds (a size, offset or text running
// past the end of the file).
class EInvalidGXTFormat : public Exception {
 public:
  using Exception::Exception;
};

// 16-bit text units as stored in layouts 1 and 2, without the terminating 0.
using TGXTUnits = std::vector<uint16_t>;

// 8-bit text of a unit sequence: the low byte of each unit, then its high byte
// when that is not 0. A unit whose low byte is 0 gives a 0 character first.
std::string GxtDecodeUnits(const TGXTUnits& Units);
// Units of an 8-bit text: one unit per character (code in the low byte). A 0
// character followed by a non-zero one gives back the single unit whose low
// byte is 0 (the reverse of the decoding); any other 0 character is dropped,
// since a unit of 0 would end the text.
TGXTUnits GxtEncodeText(const std::string& Text);

struct TGXTEntry {
  uint32_t Offset = 0;
  char Key[11] = {};
  std::string Text;
  // The units the text was read from, kept only when plain encoding of Text
  // would not give them back (units with both bytes set). Written in place of
  // Text as long as Text still decodes from them.
  TGXTUnits Units;
  std::string KeyStr() const;  // up to the first 0, at most 8 characters
};

struct TGXT2Entry {
  uint32_t Offset = 0;
  char Key[9] = {};
  std::string Text;
  TGXTUnits Units;  // as in TGXTEntry
  std::string KeyStr() const;
};

struct TGXT3Entry {
  uint32_t Offset = 0;
  uint8_t KeyHash[4] = {};  // least significant byte first
  std::string Text;
  // The key value as 8 upper-case hexadecimal digits, most significant first.
  std::string KeyHex() const;
};

struct TGXTTableHeader {
  char Name[8] = {};
  uint32_t Offset = 0;
  std::string NameStr() const;  // up to the first 0, at most 8 characters
};

// The layout of a .gxt file from its first 4 bytes: 1 "TKEY", 2 "TABL",
// 3 for 04 00 and anything after, 0 otherwise (also for a file shorter than
// 4 bytes). A file that cannot be opened raises EFOpenError. Read-only files
// are probed as well.
int DetectGxtVersion(const std::string& FileName);

namespace gxtdetail {

struct TPoolItem {
  std::string Text;
  TGXTUnits Units;
  bool Used = false;
};

// Units of one table's loaded texts that plain encoding cannot give back,
// so that an entry removed and added again with the same key and text (as
// the editor does when it reads its memo back) is written with its original
// units.
class TUnitPool {
 public:
  void Add(const std::string& Key, const std::string& Text, const TGXTUnits& Units);
  // A loaded entry of plain units (after every Add): its text, where its key
  // has items, is its own and never matches an item once trimmed.
  void AddPlain(const std::string& Key, const std::string& Text);
  void Release();  // every item may be matched again
  // For a new entry: an item of that key, not matched since the last
  // Release, whose text equals Text, or else equals it once blanks and
  // control characters are trimmed from both ends. Text and Units then
  // become the item's; nothing changes when nothing matches.
  void Match(const std::string& Key, std::string& Text, TGXTUnits& Units);

 private:
  std::unordered_map<std::string, std::vector<TPoolItem>> Items_;
  std::unordered_set<size_t> Plain_;  // hashes of key and text
};

}  // namespace gxtdetail

class TGXT {
 public:
  TGXT() = default;
  ~TGXT();
  TGXT(const TGXT&) = delete;
  TGXT& operator=(const TGXT&) = delete;

  // Opens the file (for reading and writing when allowed, otherwise for
  // reading only), keeps it open as Stream and reads layout 1. On failure the
  // object keeps what it held.
  void LoadFromFile(const std::string& FileName);
  // Reads layout 1 from the whole stream.
  void LoadFromStream(TStream& Source);
  // Writes layout 1 to FileName (created anew) and keeps it open as Stream.
  // The bytes are built first and written beside FileName, then renamed over
  // it: on a failure the object keeps its data and its previous Stream, and
  // an existing file stays whole.
  void SaveToFile(const std::string& FileName);
  void SaveToStream(TStream& Dest);

  void AddEntry(int Table, const std::string& Key, uint32_t Offset, const std::string& Text);
  // An entry whose units are known (Units empty: plain encoding of Text),
  // as an editor adds back what it showed: no loaded units are matched.
  void AddEntry(int Table, const std::string& Key, uint32_t Offset, const std::string& Text, const TGXTUnits& Units);
  void Clear();
  int GetCount() const { return static_cast<int>(Entries.size()); }
  TGXTEntry GetEntry(int Index) const;
  uint32_t KeyBlockSize() const;
  uint32_t DataSize() const;

  std::string FileName;
  std::unique_ptr<TFileStream> Stream;
  std::vector<TGXTEntry> Entries;
  // Changed since it was read or written by SaveToFile.
  bool Modified = false;

 private:
  gxtdetail::TUnitPool Pool_;
};

namespace gxtdetail {

// What TGXT2 and TGXT3 share; Layout is 2 or 3.
template <class TEntry, int Layout>
class TTableDoc {
 public:
  TTableDoc() = default;
  ~TTableDoc();
  TTableDoc(const TTableDoc&) = delete;
  TTableDoc& operator=(const TTableDoc&) = delete;

  void LoadFromFile(const std::string& FileName);
  void LoadFromStream(TStream& Source);
  // As TGXT::SaveToFile.
  void SaveToFile(const std::string& FileName);
  void SaveToStream(TStream& Dest);

  void AddTable(const std::string& Name);
  void RenameTable(int Index, const std::string& Name);
  void ClearTable(int Index);
  int KeyCount(int Table) const;
  TEntry GetKey(int Table, int Index) const;
  TGXTTableHeader GetTableHeader(int Index) const;
  uint32_t TableBlockSize() const;
  uint32_t KeyBlockSize(int Table) const;
  uint32_t DataSize(int Table) const;
  void AssignOffsets(int Table);

  std::string FileName;
  std::unique_ptr<TFileStream> Stream;
  int32_t TableCount = 0;
  std::vector<std::vector<TEntry>> Tables;
  std::vector<TGXTTableHeader> TableHeaders;
  // Changed since it was read or written by SaveToFile.
  bool Modified = false;

 protected:
  std::vector<TUnitPool> Pools_;  // one per table, in table order
};

}  // namespace gxtdetail

class TGXT2 : public gxtdetail::TTableDoc<TGXT2Entry, 2> {
 public:
  void AddEntry(int Table, const std::string& Key, uint32_t Offset, const std::string& Text);
  // As TGXT's: the units known, none matched.
  void AddEntry(int Table, const std::string& Key, uint32_t Offset, const std::string& Text, const TGXTUnits& Units);
  void DeleteTable(int Index);
};

class TGXT3 : public gxtdetail::TTableDoc<TGXT3Entry, 3> {
 public:
  // Key: eight hexadecimal digits, most significant first; a pair that is
  // missing or not hexadecimal gives the byte 2.
  void AddEntry(int Table, const std::string& Key, uint32_t Offset, const std::string& Text);
};
