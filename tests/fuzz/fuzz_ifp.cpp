// IFP animation packages: load from memory; a refused package leaves the
// pack empty; a loaded one keeps its counts equal to its lists, saves (or is
// refused before a byte is written), and the saved bytes load again to the
// same tree, every field and every key frame value bit for bit, and save
// again to the same bytes. The tree stays proportional to the file.
//
// Input: the package.
#include <cstring>

#include "fuzzcheck.h"
#include "ifptypes.h"

namespace fuzz {
namespace {

// Compares raw bytes rather than float values, so a NaN matches only an identical NaN and 0.0 and
// -0.0 count as different; a key frame must come back bit for bit.
bool SameBits(const void* A, const void* B, size_t N) { return std::memcmp(A, B, N) == 0; }

// Walks pack, animations, parts and frames, checking that each stored count equals its list's
// length and that each frame's Owner is the part that lists it; When names the stage in the
// failure message.
void CheckCounts(const TAnimPack& P, const char* When) {
  FUZZ_CHECK(P.Count == int32_t(P.Anims.size()), std::string(When) + ": the pack's count is not its list's length",
             std::to_string(P.Count) + " counted, " + std::to_string(P.Anims.size()) + " listed");
  for (const auto& A : P.Anims) {
    FUZZ_CHECK(A->Count == int32_t(A->Parts.size()),
               std::string(When) + ": an animation's count is not its list's length", A->Name);
    for (const auto& Part : A->Parts) {
      FUZZ_CHECK(Part->FrameCount == int32_t(Part->Frames.size()),
                 std::string(When) + ": a part's frame count is not its list's length", Part->Name);
      for (const auto& F : Part->Frames)
        FUZZ_CHECK(F->Owner == Part.get(), std::string(When) + ": a key frame's owner is not its part", Part->Name);
    }
  }
}

// The bytes the tree takes in memory, roughly: its records and their texts.
size_t TreeBytes(const TAnimPack& P) {
  // Sums each record's fixed size and its name's characters, plus 16 per animation and part and 24
  // per frame as allowance; Run_ifp compares this against the file size.
  size_t N = sizeof(TAnimPack) + P.Name.size();
  for (const auto& A : P.Anims) {
    N += sizeof(TModelAnim) + 16 + A->Name.size();
    for (const auto& Part : A->Parts)
      N += sizeof(TModelPartAnim) + 16 + Part->Name.size() + Part->Frames.size() * (sizeof(TModelPartAnimFrame) + 24);
  }
  return N;
}

void CompareTrees(const TAnimPack& A, const TAnimPack& B) {
  FUZZ_CHECK(A.Name == B.Name && A.Anims.size() == B.Anims.size(), "a saved package reloads with another pack",
             "\"" + A.Name + "\" " + std::to_string(A.Anims.size()) + " animations, \"" + B.Name + "\" " +
                 std::to_string(B.Anims.size()));
  for (size_t I = 0; I < A.Anims.size(); ++I) {
    const TModelAnim &X = *A.Anims[I], &Y = *B.Anims[I];
    const std::string Where = "animation " + std::to_string(I) + " \"" + X.Name + "\"";
    FUZZ_CHECK(X.Name == Y.Name && X.InfoWord == Y.InfoWord && X.Parts.size() == Y.Parts.size(),
               "a saved package reloads with another animation", Where);
    for (size_t J = 0; J < X.Parts.size(); ++J) {
      const TModelPartAnim &P = *X.Parts[J], &Q = *Y.Parts[J];
      const std::string At = Where + " part " + std::to_string(J) + " \"" + P.Name + "\"";
      // A part name is written with 27 characters at most.
      FUZZ_CHECK(P.Name.substr(0, 27) == Q.Name && P.word32 == Q.word32 && P.word36 == Q.word36 && P.LongHeader == Q.LongHeader &&
                     P.Frames.size() == Q.Frames.size(),
                 "a saved package reloads with another part header", At);
      // Only the header words the part's layout carries are compared: long40 and long44 for a long
      // header, short40 for a short one.
      if (P.LongHeader)
        FUZZ_CHECK(P.long40 == Q.long40 && P.long44 == Q.long44, "a saved package loses a long part header word", At);
      else
        FUZZ_CHECK(P.short40 == Q.short40, "a saved package loses a short part header word", At);
      // The key type is compared only when there are frames; a part without frames carries no key
      // tag, as Pack shows by skipping that block.
      if (!P.Frames.empty())
        FUZZ_CHECK(P.KeyType == Q.KeyType, "a saved package reloads with another key type",
                   At + ": " + P.KeyType + " / " + Q.KeyType);
      for (size_t K = 0; K < P.Frames.size(); ++K) {
        const TModelPartAnimFrame &F = *P.Frames[K], &G = *Q.Frames[K];
        // The byte counts are the field widths: one float of time, four of rotation, three each of
        // translation and scale.
        FUZZ_CHECK(SameBits(&F.Time, &G.Time, 4), "a saved package changes a key frame's time",
                   At + " frame " + std::to_string(K));
        FUZZ_CHECK(SameBits(&F.Rotation, &G.Rotation, 16), "a saved package changes a key frame's rotation",
                   At + " frame " + std::to_string(K));
        FUZZ_CHECK(SameBits(&F.Translation, &G.Translation, 12), "a saved package changes a key frame's translation",
                   At + " frame " + std::to_string(K));
        FUZZ_CHECK(SameBits(&F.Scale, &G.Scale, 12), "a saved package changes a key frame's scale",
                   At + " frame " + std::to_string(K));
      }
    }
  }
}

Bytes Save(TAnimPack& P) {
  TMemoryStream M;
  P.SaveToStream(M);
  return M.Bytes();
}

}  // namespace

// Order matters: load, check counts and memory, save, check counts again, reload the saved bytes,
// compare trees, then save the reloaded tree and expect the same bytes.
void Run_ifp(const uint8_t* Data, size_t Size) {
  TAnimPack P;
  {
    TMemoryStream M(Bytes(Data, Data + Size));
    try {
      P.LoadFromStream(M);
    } catch (const Exception&) {
      // A refused package must leave the pack as a fresh one: no count and no animations.
      FUZZ_CHECK(P.Count == 0 && P.Anims.empty(), "a refused package left animations in the pack", "");
      return;
    }
  }
  CheckCounts(P, "load");
  // Example: a 100-byte file may build at most 25 * 100 + 65536 = 68036 bytes of records.
  FUZZ_CHECK(TreeBytes(P) <= 25 * Size + 65536, "a package takes far more memory than its file",
             std::to_string(TreeBytes(P)) + " bytes of records for a file of " + std::to_string(Size));
  TMemoryStream Out;
  try {
    P.SaveToStream(Out);
  } catch (const Exception&) {
    // A save that throws must not have written any bytes to the stream.
    FUZZ_CHECK(Out.GetSize() == 0, "a package refused for saving was written in part", "");
    return;
  }
  const Bytes First = Out.Bytes();
  CheckCounts(P, "save");
  TAnimPack R;
  {
    TMemoryStream M(First);
    try {
      R.LoadFromStream(M);
    } catch (const Exception& E) {
      Fail("a saved package does not load again", E.Message());
    }
  }
  CheckCounts(R, "reload");
  CompareTrees(P, R);
  FUZZ_CHECK(Save(R) == First, "a saved package loaded and saved again gives other bytes", "");
}

namespace {

struct TSeedPart {
  std::string Name;
  std::string Key;  // 4 characters
  int Frames;
  bool Long;
};

// A package whose size fields are as the writer sets them; Lower writes the
// tags in lower case.
Bytes Pack(const std::vector<std::pair<std::string, std::vector<TSeedPart>>>& Anims, bool Lower = false) {
  TBuilder W;
  // Writes a four-character tag; with Lower, A to Z become a to z by adding 32, so "ANPK" becomes
  // "anpk".
  auto T = [&](const char* Tag) {
    std::string S(Tag, 4);
    if (Lower)
      for (char& C : S) C = char(C >= 'A' && C <= 'Z' ? C + 32 : C);
    W.Str(S);
  };
  // The name, one NUL, then padding to a multiple of four: "seeds" takes 5 + 1 = 6 bytes, padded
  // to 8.
  auto NameField = [&](const std::string& S) { W.Str(S).Zeros(1).Pad4(); };
  T("ANPK");
  // The package size starts as 0 and is patched at the end, once the total is known.
  Put32(W.B, 0);
  T("INFO");
  // The INFO size counts the animation-count word plus "seeds" and its NUL (4 + 5 + 1 = 10), not
  // the two padding bytes.
  Put32(W.B, 4 + 5 + 1);
  Put32(W.B, uint32_t(Anims.size()));
  NameField("seeds");
  for (const auto& [Name, Parts] : Anims) {
    T("NAME");
    Put32(W.B, uint32_t(Name.size() + 1));
    NameField(Name);
    T("DGAN");
    Put32(W.B, 0);
    T("INFO");
    Put32(W.B, 8);
    Put32(W.B, uint32_t(Parts.size()));
    Put32(W.B, 7);
    for (const TSeedPart& P : Parts) {
      T("CPAN");
      Put32(W.B, 0);
      T("ANIM");
      Put32(W.B, P.Long ? 0x30 : 0x2C);
      // Header layout: name from byte 0 (at most 27 bytes, so byte 27 stays 0), frame count at 28,
      // words at 32, 36 and 40, and at 44 only in the long header.
      Bytes H(P.Long ? 0x30 : 0x2C, 0);
      std::memcpy(H.data(), P.Name.data(), std::min<size_t>(P.Name.size(), 27));
      Put32(H, 28, uint32_t(P.Frames));
      Put32(H, 32, 3);
      Put32(H, 36, uint32_t(P.Frames + 2));
      Put32(H, 40, 0x11223344);
      if (P.Long) Put32(H, 44, 0x55667788);
      W.B.insert(W.B.end(), H.begin(), H.end());
      // A part with no frames gets no key tag and no key block.
      if (P.Frames == 0) continue;
      W.B.insert(W.B.end(), P.Key.begin(), P.Key.end());
      const size_t SizeAt = W.B.size();
      Put32(W.B, 0);
      for (int F = 0; F < P.Frames; ++F) {
        // Characters 1 to 3 of the key add value groups until the first '0': 'R' adds four floats
        // (the last one 1.0), any other character adds three. Example: KRTS gives 4 + 3 + 3 floats
        // plus the time, 11 per frame; KR0T stops at the '0' and gives only the rotation and the
        // time.
        for (size_t C = 1; C < 4 && P.Key[C] != '0'; ++C) {
          const int N = P.Key[C] == 'R' ? 4 : 3;
          for (int K = 0; K < N; ++K) W.F32(N == 4 && K == 3 ? 1.0f : 0.25f * (F + K));
        }
        // Times fall across the frames: with 3 frames they are 0.3, 0.2 and 0.1.
        W.F32(float(P.Frames - F) * 0.1f);
      }
      // The key block's size counts the bytes after its own size field.
      Put32(W.B, SizeAt, uint32_t(W.B.size() - SizeAt - 4));
    }
  }
  // The package size excludes the eight bytes of the ANPK tag and its size field.
  Put32(W.B, 4, uint32_t(W.B.size() - 8));
  return W.B;
}

}  // namespace

// The seeds cover an empty pack, several key types, an animation with no parts, a part with no
// frames, short and long headers, and lower-case tags.
std::vector<TSeed> Seeds_ifp() {
  return {
      {"empty", Pack({})},
      {"kr00", Pack({{"walk", {{"root", "KR00", 3, true}}}})},
      {"krt0-krts", Pack({{"run", {{"pelvis", "KRT0", 2, true}, {"spine", "KRTS", 2, false}}}})},
      {"no-frames", Pack({{"idle", {{"still", "KR00", 0, true}}}, {"idle2", {}}})},
      {"lower-case-tags", Pack({{"swim", {{"arm", "kr00", 1, false}}}}, true)},
      {"kr0t", Pack({{"jump", {{"leg", "KR0T", 2, true}}}})},
  };
}

}  // namespace fuzz
