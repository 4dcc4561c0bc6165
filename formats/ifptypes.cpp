/*
 * Reads and writes IFP animation packages in the ANPK layout: a package (TAnimPack) owns
 * animations (TModelAnim), each owning parts (TModelPartAnim), each owning key frames
 * (TModelPartAnimFrame). Loading walks the chunks with ReadIFPChunk, and each level's LoadBody
 * takes its own chunks in file order, then hands the stream to the level below. One TIFPLoadBudget
 * is passed down, so records made stay in proportion to bytes read. A level that fails clears what
 * it built and rethrows. Saving writes zero size fields first and fills them in once the contents
 * are written; Count and FrameCount are reset from the vectors.
 */
#include "ifptypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bytes.h"
#include "inifile.h"
#include "savefile.h"

namespace {

// Messages for the EInvalidIFPFormat raised through Fail.
const char* const kUnknown = "Unknown IFP Format.";
const char* const kAnpkExpected = "Invalid IFP Format: ANPK Expected.";
const char* const kInfoExpected = "Invalid IFP Format: INFO Expected.";
const char* const kPackHeader = "Invalid IPF Header.";
const char* const kNameExpected = "Invalid IFP Format: NAME Expected.";
const char* const kModelName = "Invalid Model Name.";
const char* const kDganExpected = "Invalid IFP Format: DGAN Expected.";
const char* const kModelHeader = "Invalid Model Header.";
const char* const kCpanExpected = "Invalid IFP Format: CPAN Expected.";
const char* const kAnimExpected = "Invalid IFP Format: ANIM Expected.";
const char* const kPartHeader = "Invalid Part Header.";
const char* const kPartHeaderSize = "Invalid Part Header Size: 0x2C or 0x30 Expected.";
const char* const kPartData = "Invalid Part Data.";
const char* const kKeyData = "Invalid Key Frame Data.";
const char* const kKeyTransform = "Invalid Key Frame Transform.";
const char* const kTooManyRecords = "Invalid IFP Format: the file holds more parts and key frames than its size allows.";

[[noreturn]] void Fail(const char* Msg) { throw EInvalidIFPFormat(Msg); }

// ASCII-only upper casing, so tag tests do not depend on the locale.
char Upper(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C; }

// Tags match ignoring case but only at full length: "anpk" matches "ANPK", while a tag cut short
// by a zero byte does not.
bool SameTag(const std::string& Tag, const char* Want) {
  const size_t N = std::strlen(Want);
  if (Tag.size() != N) return false;
  for (size_t I = 0; I < N; ++I)
    if (Upper(Tag[I]) != Upper(Want[I])) return false;
  return true;
}

// Characters of P from At up to the first zero byte or the end of P.
std::string CStrAt(const std::vector<uint8_t>& P, size_t At) {
  // An offset at or past the end gives an empty string, e.g. an INFO payload of exactly 4 bytes
  // gives an empty package name.
  if (At >= P.size()) return {};
  const auto B = P.begin() + static_cast<std::ptrdiff_t>(At);
  return std::string(B, std::find(B, P.end(), uint8_t(0)));
}

// Zero padding to the next multiple of 4 (position 13 gets 3 zeros, reaching 16), matching the
// reader, which skips to a 4-byte boundary before each chunk.
void PadTo4(TStream& S) {
  const int64_t Pos = S.GetPosition();
  if (Pos % 4 != 0) S.WriteZeros(4 - Pos % 4);
}

// Writes a zero size at the position and returns where it is.
int64_t SizePlaceholder(TStream& S) {
  const int64_t At = S.GetPosition();
  S.WriteU32(0);
  return At;
}

// Fills in the size at At with the bytes written since it; returns the bytes
// from Start to the end.
int32_t CloseSize(TStream& S, int64_t At, int64_t Start) {
  const int64_t End = S.GetPosition();
  S.SetPosition(At);
  S.WriteU32(static_cast<uint32_t>(End - At - 4));
  S.SetPosition(End);
  return static_cast<int32_t>(End - Start);
}

enum class TComp { Rotation, Scale, Translation };

// Components of a key type: characters 2 to 4 up to the first "0".
std::vector<TComp> KeyLayout(const std::string& KeyType) {
  std::vector<TComp> L;
  for (size_t I = 1; I < 4; ++I) {
    const char C = I < KeyType.size() ? Upper(KeyType[I]) : '\1';
    if (C == '0') break;
    if (C == 'R') L.push_back(TComp::Rotation);
    else if (C == 'S') L.push_back(TComp::Scale);
    else if (C == 'T') L.push_back(TComp::Translation);
    else Fail(kKeyTransform);
  }
  return L;
}

// Bytes per frame: 4 for the time, 16 per rotation, 12 per scale or translation. "KRT0" gives 32
// and "KRTS" 44.
int32_t LayoutSize(const std::vector<TComp>& L) {
  int32_t N = 4;
  for (TComp C : L) N += C == TComp::Rotation ? 16 : 12;
  return N;
}

bool StartsWithK(const std::string& KeyType) { return !KeyType.empty() && Upper(KeyType[0]) == 'K'; }

// Components are written in key type order with the time last, the same order LoadBody reads them.
int32_t WriteFrame(TStream& S, const TModelPartAnimFrame& F, const std::vector<TComp>& L) {
  for (TComp C : L) {
    if (C == TComp::Rotation) {
      S.WriteF32(F.Rotation.x);
      S.WriteF32(F.Rotation.y);
      S.WriteF32(F.Rotation.z);
      S.WriteF32(F.Rotation.w);
    } else {
      const D3DXVECTOR3& V = C == TComp::Scale ? F.Scale : F.Translation;
      S.WriteF32(V.x);
      S.WriteF32(V.y);
      S.WriteF32(V.z);
    }
  }
  S.WriteF32(F.Time);
  return LayoutSize(L);
}

// Used with IsZero to reject a normalized rotation that came out empty or not finite.
bool Finite(const D3DXQUATERNION& Q) {
  return std::isfinite(Q.x) && std::isfinite(Q.y) && std::isfinite(Q.z) && std::isfinite(Q.w);
}

bool IsZero(const D3DXQUATERNION& Q) { return Q.x == 0 && Q.y == 0 && Q.z == 0 && Q.w == 0; }

}  // namespace

// Records made may take this many bytes per byte read (plus a fixed
// allowance): a key frame of 20 bytes makes about 100 bytes of records, one
// of 4 bytes (time alone) the same, which would let a file take twenty-five
// times its size.
struct TIFPLoadBudget {
  // The cap is 8 bytes of records per byte read plus 1 MiB: after 1000 bytes read, at most
  // 1,056,576 bytes of records.
  static constexpr uint64_t kPerByte = 8;
  static constexpr uint64_t kAllowance = uint64_t(1) << 20;
  // What one record of each level costs, its allocation included.
  static constexpr uint64_t kFrame = sizeof(TModelPartAnimFrame) + sizeof(void*) + 16;
  static constexpr uint64_t kPart = sizeof(TModelPartAnim) + sizeof(void*) + 16;
  static constexpr uint64_t kAnim = sizeof(TModelAnim) + sizeof(void*) + 16;

  int64_t Start;
  uint64_t Spent = 0;
  explicit TIFPLoadBudget(TStream& S) : Start(S.GetPosition()) {}
  // Count records of Each bytes, the stream being where the bytes read end.
  void Spend(TStream& S, uint64_t Count, uint64_t Each) {
    // The stream can stand before Start; the bytes read are then taken as 0 instead of wrapping.
    const uint64_t Read = uint64_t(std::max<int64_t>(0, S.GetPosition() - Start));
    const uint64_t Limit = kPerByte * Read + kAllowance;
    // Testing Spent > Limit first keeps Limit - Spent from wrapping. Dividing instead of
    // multiplying keeps Count * Each from overflowing.
    if (Spent > Limit || Count > (Limit - Spent) / Each) Fail(kTooManyRecords);
    Spent += Count * Each;
  }
};

// ---- chunks

TIFPChunk ReadIFPChunk(TStream& Stream, bool WithPayload) {
  // A read of fewer than 8 header bytes returns an empty tag, which every caller's SameTag test
  // rejects. Without a payload the stream is left just after the header, so container chunks
  // (CPAN, DGAN, ANPK) let their contents be read next.
  TIFPChunk C;
  const int64_t Pos = Stream.GetPosition();
  if (Pos % 4 != 0) Stream.SetPosition(Pos + 4 - Pos % 4);
  uint8_t H[8];
  if (Stream.Read(H, 8) < 8) return C;
  size_t N = 0;
  while (N < 4 && H[N] != 0) ++N;
  // The tag stops at the first zero byte of its 4 bytes.
  C.Tag.assign(reinterpret_cast<const char*>(H), N);
  C.Size = TByteView(H, 8).U32(4);
  // The int32 cast refuses sizes of 0 and of 2^31 or more, and a payload is read only when it fits
  // in what remains. Otherwise HasPayload stays false and callers report the chunk.
  if (WithPayload && static_cast<int32_t>(C.Size) >= 1 && int64_t(C.Size) <= Stream.Remaining()) {
    try {
      C.Payload = Stream.ReadBytes(C.Size);
      C.HasPayload = true;
    } catch (const EStreamError&) {
      C.Payload.clear();
      C.Payload.shrink_to_fit();
    }
  }
  return C;
}

// ---- frames

TModelPartAnimFrame::TModelPartAnimFrame(TModelPartAnim* AOwner) : Owner(AOwner) {}

TModelPartAnimFrame::TModelPartAnimFrame(TModelPartAnim* AOwner, const D3DXQUATERNION& ARotation,
                                         const D3DXVECTOR3& AScale, const D3DXVECTOR3& ATranslation, float ATime)
    : Rotation(ARotation), Scale(AScale), Time(ATime), Translation(ATranslation), Owner(AOwner) {}

std::unique_ptr<TModelPartAnimFrame> TModelPartAnimFrame::CreateWith(TModelPartAnim* AOwner,
                                                                     const D3DXQUATERNION& ARotation,
                                                                     const D3DXVECTOR3& AScale,
                                                                     const D3DXVECTOR3& ATranslation, float ATime) {
  return std::make_unique<TModelPartAnimFrame>(AOwner, ARotation, AScale, ATranslation, ATime);
}

int32_t TModelPartAnimFrame::SaveToStream(TStream& Stream) {
  // A frame with no owner is written as "KR00": rotation and time, 20 bytes.
  return WriteFrame(Stream, *this, KeyLayout(Owner ? Owner->KeyType : std::string("KR00")));
}

// The quaternion is stored normalized. A zero or non-finite result leaves Rotation and Euler as
// they were; otherwise Euler is derived again from the new rotation.
void TModelPartAnimFrame::SetRotation(const D3DXQUATERNION& Q) {
  D3DXQUATERNION N;
  D3DXQuaternionNormalize(&N, &Q);
  if (IsZero(N) || !Finite(N)) return;
  Rotation = N;
  UpdateEuler();
}

// Euler keeps the angles as given rather than ones derived again, so it can differ from what
// UpdateEuler would give for the same rotation.
void TModelPartAnimFrame::SetEuler(float Pitch, float Yaw, float Roll) {
  if (!std::isfinite(Pitch) || !std::isfinite(Yaw) || !std::isfinite(Roll)) return;
  D3DXQUATERNION Q, N;
  D3DXQuaternionRotationYawPitchRoll(&Q, Yaw, Pitch, Roll);
  D3DXQuaternionNormalize(&N, &Q);
  if (IsZero(N) || !Finite(N)) return;
  Euler = D3DXVECTOR3{Pitch, Yaw, Roll};
  Rotation = N;
}

void TModelPartAnimFrame::UpdateEuler() {
  D3DXMATRIX M;
  D3DXMatrixRotationQuaternion(&M, &Rotation);
  // The clamp keeps asin inside its domain when rounding pushes the element slightly past ±1.
  const float S = std::clamp(M.at(3, 2), -1.0f, 1.0f);
  const float Pitch = std::asin(-S);
  float Yaw, Roll;
  // Near ±90° pitch, yaw and roll cannot be told apart: yaw is set to 0 and the whole turn goes
  // into roll.
  if (std::cos(Pitch) > 0.001f) {
    Roll = std::atan2(M.at(1, 2), M.at(2, 2));
    Yaw = std::atan2(M.at(3, 1), M.at(3, 3));
  } else {
    Roll = std::atan2(-M.at(2, 1), M.at(1, 1));
    Yaw = 0;
  }
  Euler = D3DXVECTOR3{Pitch, Yaw, Roll};
}

// ---- parts

TModelPartAnim::TModelPartAnim(const std::string& AName) : Name(AName) {}

TModelPartAnim::~TModelPartAnim() { ClearFrames(); }

void TModelPartAnim::ClearFrames() {
  Frames.clear();
  FrameCount = 0;
}

void TModelPartAnim::DeleteFrame(int32_t Index) {
  // An index out of range is ignored; otherwise word36 is lowered together with FrameCount.
  if (Index < 0 || static_cast<size_t>(Index) >= Frames.size()) return;
  Frames.erase(Frames.begin() + Index);
  --FrameCount;
  --word36;
}

TModelPartAnimFrame* TModelPartAnim::GetFrame(int32_t Index) const {
  // Null when the index is outside either FrameCount or the vector.
  if (Index < 0 || Index >= FrameCount || static_cast<size_t>(Index) >= Frames.size()) return nullptr;
  return Frames[static_cast<size_t>(Index)].get();
}

void TModelPartAnim::SortFramesByTime() {
  std::stable_sort(Frames.begin(), Frames.end(), [](const auto& A, const auto& B) {
    // NaN times go last, and the stable sort keeps equal times in their order: times 2, NaN, 1
    // become 1, 2, NaN.
    return !std::isnan(A->Time) && (std::isnan(B->Time) || A->Time < B->Time);
  });
}

TModelPartAnimFrame* TModelPartAnim::AddFrame(std::unique_ptr<TModelPartAnimFrame> Frame) {
  // The frame is rebound to this part, so its SaveToStream uses this part's KeyType.
  Frame->Owner = this;
  Frames.push_back(std::move(Frame));
  ++FrameCount;
  return Frames.back().get();
}

// Raises kKeyTransform when KeyType cannot give a layout.
int32_t TModelPartAnim::FrameSize() const { return LayoutSize(KeyLayout(KeyType)); }

void TModelPartAnim::LoadFromStream(TStream& Stream) {
  // The budget counts from this part's start. On failure the frames are dropped, but header fields
  // already read keep their new values.
  TIFPLoadBudget Budget(Stream);
  try {
    LoadBody(Stream, Budget);
  } catch (...) {
    ClearFrames();
    throw;
  }
}

void TModelPartAnim::LoadBody(TStream& Stream, TIFPLoadBudget& Budget) {
  ClearFrames();
  // CPAN is only a header here; the ANIM chunk follows it directly.
  const TIFPChunk Cpan = ReadIFPChunk(Stream, false);
  if (!SameTag(Cpan.Tag, "CPAN")) Fail(kCpanExpected);
  const TIFPChunk Anim = ReadIFPChunk(Stream, true);
  if (!SameTag(Anim.Tag, "ANIM")) Fail(kAnimExpected);
  if (!Anim.HasPayload) Fail(kPartHeader);
  // A 0x2C header has one word at 40; a 0x30 one has two, at 40 and 44. The fields the layout
  // lacks are set to 0xFFFFFFFF.
  if (Anim.Size == 0x2C) LongHeader = 0;
  else if (Anim.Size == 0x30) LongHeader = 1;
  else Fail(kPartHeaderSize);

  const TByteView H(Anim.Payload);
  const int32_t Declared = H.I32(28);
  // The name is at most 28 bytes, ending at the first zero.
  Name = std::string(H.Data(), std::find(H.Data(), H.Data() + 28, uint8_t(0)));
  word32 = H.U32(32);
  word36 = H.U32(36);
  if (LongHeader) {
    long40 = H.U32(40);
    long44 = H.U32(44);
    short40 = 0xFFFFFFFF;
  } else {
    short40 = H.U32(40);
    long40 = long44 = 0xFFFFFFFF;
  }

  if (Declared <= 0) {
    // No frames. A key chunk header may still follow (with no frames after
    // it); take it, so that such packages load as well as those without one.
    const int64_t Back = Stream.GetPosition();
    const TIFPChunk Key = ReadIFPChunk(Stream, false);
    if (StartsWithK(Key.Tag)) {
      KeyType = Key.Tag;
      // A key chunk whose size runs past the end fails; otherwise its payload is skipped.
      if (int64_t(Key.Size) > Stream.Remaining()) Fail(kPartData);
      Stream.Seek(Key.Size, soCurrent);
    } else {
      // Back is taken before ReadIFPChunk aligns, so the stream returns exactly where it stood.
      Stream.SetPosition(Back);
    }
    return;
  }

  const TIFPChunk Key = ReadIFPChunk(Stream, true);
  KeyType = Key.Tag;
  if (!Key.HasPayload) Fail(kPartData);
  if (!StartsWithK(KeyType)) Fail(kKeyData);
  const std::vector<TComp> Layout = KeyLayout(KeyType);
  const int64_t Size = LayoutSize(Layout);
  // Computed in 64 bits, which cannot overflow for any int32 count. The payload must hold every
  // frame, and extra bytes are ignored: 3 frames of "KRT0" need 96 bytes.
  if (int64_t(Declared) * Size > int64_t(Key.Payload.size())) Fail(kPartData);
  // Checked before the reserve, so a huge count fails before anything is allocated.
  Budget.Spend(Stream, uint64_t(Declared), TIFPLoadBudget::kFrame);

  TByteCursor P{TByteView(Key.Payload)};
  Frames.reserve(static_cast<size_t>(Declared));
  for (int32_t I = 0; I < Declared; ++I) {
    auto F = std::make_unique<TModelPartAnimFrame>(this);
    for (TComp C : Layout) {
      if (C == TComp::Rotation) {
        D3DXQUATERNION Q;
        Q.x = P.F32();
        Q.y = P.F32();
        Q.z = P.F32();
        Q.w = P.F32();
        // Going through SetRotation stores the rotation normalized with its Euler angles. A zero
        // quaternion leaves the frame's initial rotation.
        F->SetRotation(Q);
      } else {
        D3DXVECTOR3& V = C == TComp::Scale ? F->Scale : F->Translation;
        V.x = P.F32();
        V.y = P.F32();
        V.z = P.F32();
      }
    }
    F->Time = P.F32();
    Frames.push_back(std::move(F));
    ++FrameCount;
  }
}

int32_t TModelPartAnim::SaveToStream(TStream& Stream) {
  std::vector<TComp> Layout;
  if (!Frames.empty()) {
    // The key type is checked before any byte is written, but only when there are frames to write.
    if (!StartsWithK(KeyType)) Fail(kKeyData);
    Layout = KeyLayout(KeyType);
  }
  const int64_t Start = Stream.GetPosition();
  Stream.WriteString("CPAN");
  const int64_t CpanSize = SizePlaceholder(Stream);
  const bool Long = LongHeader != 0;
  Stream.WriteString("ANIM");
  Stream.WriteU32(Long ? 0x30 : 0x2C);
  uint8_t H[0x30] = {};
  // At most 27 name bytes, so the 28-byte field always keeps a terminating zero.
  std::memcpy(H, Name.data(), std::min<size_t>(Name.size(), 27));
  PutU32(H + 28, static_cast<uint32_t>(Frames.size()));
  PutU32(H + 32, word32);
  PutU32(H + 36, word36);
  PutU32(H + 40, Long ? long40 : short40);
  PutU32(H + 44, long44);
  // With the short header only 0x2C bytes go out, so the long44 placed at 44 is cut off.
  Stream.WriteBuffer(H, Long ? 0x30 : 0x2C);
  FrameCount = static_cast<int32_t>(Frames.size());
  // A part without frames has no key chunk: the reader takes one only when
  // the header counts frames.
  if (!Frames.empty()) {
    char K[4] = {};
    std::memcpy(K, KeyType.data(), std::min<size_t>(KeyType.size(), 4));
    Stream.WriteBuffer(K, 4);
    const int64_t KeySize = SizePlaceholder(Stream);
    // Frames are written in time order, and the order in memory changes with it.
    SortFramesByTime();
    for (const auto& F : Frames) WriteFrame(Stream, *F, Layout);
    CloseSize(Stream, KeySize, KeySize);
  }
  // Returns the bytes from the CPAN tag to the end of the frames.
  return CloseSize(Stream, CpanSize, Start);
}

// ---- animations

TModelAnim::TModelAnim(const std::string& AName) : Name(AName) {}

TModelAnim::~TModelAnim() { Clear(); }

void TModelAnim::Clear() {
  while (!Parts.empty()) Parts.pop_back();
  Count = 0;
}

TModelPartAnim* TModelAnim::AddPart(const std::string& AName) {
  Parts.push_back(std::make_unique<TModelPartAnim>(AName));
  ++Count;
  return Parts.back().get();
}

void TModelAnim::DeletePart(int32_t Index) {
  if (Index < 0 || static_cast<size_t>(Index) >= Parts.size()) return;
  Parts.erase(Parts.begin() + Index);
  --Count;
}

TModelPartAnim* TModelAnim::GetPart(int32_t Index) const {
  if (Index < 0 || static_cast<size_t>(Index) >= Parts.size()) return nullptr;
  return Parts[static_cast<size_t>(Index)].get();
}

void TModelAnim::LoadFromStream(TStream& Stream) {
  TIFPLoadBudget Budget(Stream);
  try {
    LoadBody(Stream, Budget);
  } catch (...) {
    Clear();
    throw;
  }
}

// Expects NAME with a payload, the DGAN header, then INFO of at least 8 bytes: the part count,
// then InfoWord. A count of 0 or less gives no parts.
void TModelAnim::LoadBody(TStream& Stream, TIFPLoadBudget& Budget) {
  Clear();
  const TIFPChunk NameChunk = ReadIFPChunk(Stream, true);
  if (!SameTag(NameChunk.Tag, "NAME")) Fail(kNameExpected);
  if (!NameChunk.HasPayload) Fail(kModelName);
  Name = CStrAt(NameChunk.Payload, 0);
  const TIFPChunk Dgan = ReadIFPChunk(Stream, false);
  if (!SameTag(Dgan.Tag, "DGAN")) Fail(kDganExpected);
  const TIFPChunk Info = ReadIFPChunk(Stream, true);
  if (!SameTag(Info.Tag, "INFO")) Fail(kInfoExpected);
  if (!Info.HasPayload || Info.Payload.size() < 8) Fail(kModelHeader);
  const int32_t PartCount = TByteView(Info.Payload).I32(0);
  InfoWord = TByteView(Info.Payload).U32(4);
  // Each part takes bytes of the stream, so the count cannot outrun the file.
  for (int32_t I = 0; I < PartCount; ++I) {
    auto P = std::make_unique<TModelPartAnim>("");
    P->LoadBody(Stream, Budget);  // a part that fails goes with its frames
    // Charged after the part is read, so its bytes count toward the limit.
    Budget.Spend(Stream, 1, TIFPLoadBudget::kPart);
    Parts.push_back(std::move(P));
    ++Count;
  }
}

int32_t TModelAnim::SaveToStream(TStream& Stream) {
  const int64_t Start = Stream.GetPosition();
  Stream.WriteString("NAME");
  // The size includes the terminating zero but not the padding: "walk" gives 5, and the chunk
  // takes 13 bytes padded to 16.
  Stream.WriteU32(static_cast<uint32_t>(Name.size() + 1));
  Stream.WriteString(Name);
  Stream.WriteU8(0);
  PadTo4(Stream);
  Stream.WriteString("DGAN");
  const int64_t DganSize = SizePlaceholder(Stream);
  Stream.WriteString("INFO");
  Stream.WriteU32(8);
  Stream.WriteI32(static_cast<int32_t>(Parts.size()));
  Stream.WriteU32(InfoWord);
  for (const auto& P : Parts) P->SaveToStream(Stream);
  Count = static_cast<int32_t>(Parts.size());
  // DGAN's size covers INFO and every part. The return counts from the NAME tag, which lies
  // outside DGAN.
  CloseSize(Stream, DganSize, DganSize);
  return static_cast<int32_t>(Stream.GetPosition() - Start);
}

// ---- packages

TAnimPack::TAnimPack(bool CreateNew, const std::string& FileName) {
  // Only when CreateNew is set, writes an empty package file: ANPK of size 24, and INFO with a
  // count of 0 and a 12-byte name. The object itself stays empty.
  if (!CreateNew) return;
  // Only '/' separates directories. Without one, npos + 1 is 0 and the whole name is used.
  std::string Base = FileName.substr(FileName.find_last_of('/') + 1);
  // The last 4 characters are dropped as the extension: "/x/run.ifp" gives "run", followed by 9
  // zero bytes.
  Base = Base.size() > 4 ? Base.substr(0, Base.size() - 4) : std::string();
  Base = ini::Trim(Base).substr(0, 12);
  TMemoryStream M;
  M.WriteString("ANPK");
  M.WriteU32(24);
  M.WriteString("INFO");
  M.WriteU32(13);
  M.WriteI32(0);
  M.WriteString(Base);
  M.WriteZeros(12 - static_cast<int64_t>(Base.size()));
  SaveFileWhole(FileName, M.Memory(), M.GetSize());
}

TAnimPack::~TAnimPack() { Clear(); }

void TAnimPack::Clear() {
  while (!Anims.empty()) Anims.pop_back();
  Count = 0;
}

TModelAnim* TAnimPack::AddAnim(const std::string& AName) {
  Anims.push_back(std::make_unique<TModelAnim>(AName));
  ++Count;
  return Anims.back().get();
}

void TAnimPack::DeleteAnim(int32_t Index) {
  if (Index < 0 || static_cast<size_t>(Index) >= Anims.size()) return;
  Anims.erase(Anims.begin() + Index);
  --Count;
}

TModelAnim* TAnimPack::GetAnim(int32_t Index) const {
  if (Index < 0 || static_cast<size_t>(Index) >= Anims.size()) return nullptr;
  return Anims[static_cast<size_t>(Index)].get();
}

void TAnimPack::LoadFromFile(const std::string& FileName) {
  // Opened for reading without keeping others from using the file.
  TFileStream F(FileName, fmOpenRead | fmShareDenyNone);
  // The whole file is read into memory only once its first tag is known.
  const TIFPChunk First = ReadIFPChunk(F, false);
  if (!SameTag(First.Tag, "ANPK")) Fail(kUnknown);
  TMemoryStream M;
  M.LoadFromStream(F);
  LoadFromStream(M);
}

void TAnimPack::LoadFromStream(TStream& Stream) {
  const TIFPChunk First = ReadIFPChunk(Stream, false);
  if (!SameTag(First.Tag, "ANPK")) Fail(kUnknown);
  // Steps back over the 8-byte header so that LoadANPK reads it itself.
  Stream.Seek(-8, soCurrent);
  LoadANPK(Stream);
}

void TAnimPack::LoadANPK(TStream& Stream) {
  Clear();
  try {
    const TIFPChunk Anpk = ReadIFPChunk(Stream, false);
    if (!SameTag(Anpk.Tag, "ANPK")) Fail(kAnpkExpected);
    // Tag keeps its case as read, since SameTag ignores case.
    Tag = Anpk.Tag;
    const TIFPChunk Info = ReadIFPChunk(Stream, true);
    if (!SameTag(Info.Tag, "INFO")) Fail(kInfoExpected);
    if (!Info.HasPayload || Info.Payload.size() < 4) Fail(kPackHeader);
    // The anim count comes first, then the package name from byte 4.
    const int32_t AnimCount = TByteView(Info.Payload).I32(0);
    Name = CStrAt(Info.Payload, 4);
    // Started after INFO, so the bytes of the INFO chunk add nothing to the limit.
    TIFPLoadBudget Budget(Stream);
    for (int32_t I = 0; I < AnimCount; ++I) {
      auto A = std::make_unique<TModelAnim>("");
      A->LoadBody(Stream, Budget);
      Budget.Spend(Stream, 1, TIFPLoadBudget::kAnim);
      Anims.push_back(std::move(A));
      ++Count;
    }
  } catch (...) {
    Clear();
    throw;
  }
  // Modified is cleared only on success; a failed load leaves it as it was.
  Modified = false;
}

int32_t TAnimPack::SaveToStream(TStream& Stream) {
  // Nothing is written and 0 is returned unless Tag is ANPK, as a load sets it.
  if (!SameTag(Tag, "ANPK")) return 0;
  return SaveANPK(Stream);
}

int32_t TAnimPack::SaveANPK(TStream& Stream) {
  // Refuse before writing anything: every part with frames needs a key type
  // the reader takes back.
  for (const auto& A : Anims)
    for (const auto& P : A->Parts)
      if (!P->Frames.empty()) {
        if (!StartsWithK(P->KeyType)) Fail(kKeyData);
        // Called only for its check: an unusable key type throws here, before any output.
        KeyLayout(P->KeyType);
      }
  const int64_t Start = Stream.GetPosition();
  Stream.WriteString("ANPK");
  const int64_t AnpkSize = SizePlaceholder(Stream);
  Stream.WriteString("INFO");
  // The count's 4 bytes, the name and its zero; the padding is left out.
  Stream.WriteU32(static_cast<uint32_t>(Name.size() + 5));
  Stream.WriteI32(static_cast<int32_t>(Anims.size()));
  Stream.WriteString(Name);
  Stream.WriteU8(0);
  PadTo4(Stream);
  for (const auto& A : Anims) A->SaveToStream(Stream);
  Count = static_cast<int32_t>(Anims.size());
  return CloseSize(Stream, AnpkSize, Start);
}

void TAnimPack::SaveToFile(const std::string& FileName) {
  if (!SameTag(Tag, "ANPK")) Fail(kUnknown);
  TMemoryStream M;
  // The whole package is built in memory and written in one call. Modified is cleared only after
  // that write returns.
  SaveToStream(M);
  SaveFileWhole(FileName, M.Memory(), M.GetSize());
  Modified = false;
}
