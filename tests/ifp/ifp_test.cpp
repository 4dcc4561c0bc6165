/*
 * Exercises TAnimPack loading and saving of IFP packages through memory streams and temporary
 * files. Covered are a new empty package, frames sorted by time on save with a byte-identical
 * second round, each key layout and both header sizes, and add, get and delete on the tree. Each
 * malformed chunk gives its exact error message. Saves that refuse bad key types, or meet a full
 * disk, leave the old file whole. Byte layouts come from the ifpbytes builders, and alloctrack
 * checks that sizes read from a file are not allocated up front and that memory stays proportional
 * to the file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

#include "alloctrack.h"
#include "ifpbytes.h"
#include "ifptypes.h"
#include "filelimit.h"
#include "testutil.h"

using namespace ifptest;
using testutil::ExpectWriteErrorUnderLimit;
using testutil::Names;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

// Returns the EInvalidIFPFormat text, or "(no error)" if F returns normally; any other exception
// escapes and fails the test.
std::string Message(const std::function<void()>& F) {
  try {
    F();
  } catch (const EInvalidIFPFormat& E) {
    return E.what();
  }
  return "(no error)";
}

}  // namespace

// ---- new package

TEST(IfpNew, EmptyPackageIs32Bytes) {
  TempDir D;
  struct TCase {
    std::string File, Name;
  };
  // Each file name maps to the name written: surrounding blanks and control characters are
  // dropped, ".IFP" matches in any case, and the 17-letter stem is cut to 12 letters.
  const TCase Cases[] = {
      {"walk.ifp", "walk"},
      {" run .ifp", "run"},
      {"\tx\x01.ifp", "x"},
      {"abcdefghijklmnopq.ifp", "abcdefghijkl"},
      {"a.IFP", "a"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.File);
    const std::string P = D.File(C.File);
    TAnimPack Pk(true, P);
    EXPECT_EQ(Pk.Count, 0);
    EXPECT_EQ(Pk.Tag, "");
    TBuilder Want;
    // The 32-byte layout is ANPK, body size 24, INFO, size 13, an animation count of 0, then the
    // name zero-padded to 12 bytes; "walk" gives 4 name bytes and 8 zeros.
    Want.Str("ANPK").U32(24).Str("INFO").U32(13).U32(0).Str(C.Name).Zeros(12 - C.Name.size());
    EXPECT_EQ(ReadFile(P), Want.B);

    TAnimPack L;
    L.LoadFromFile(P);
    EXPECT_EQ(L.Tag, "ANPK");
    EXPECT_EQ(L.Count, 0);
    // INFO 13 covers 9 name bytes: longer names are cut there.
    EXPECT_EQ(L.Name, C.Name.substr(0, 9));
  }
}

// ---- load and save

TEST(IfpPack, UnsortedFramesAreSortedAndTheSecondRoundIsByteIdentical) {
  TAnimPack P;
  // The fixture's frame times are 0.5, 0 and 0.25, in that file order.
  Load(P, UnsortedFixture());
  EXPECT_EQ(P.Tag, "ANPK");
  EXPECT_EQ(P.Name, "man");
  ASSERT_EQ(P.Count, 1);
  TModelAnim* A = P.GetAnim(0);
  EXPECT_EQ(A->Name, "walk");
  EXPECT_EQ(A->InfoWord, 0x99u);
  ASSERT_EQ(A->Count, 1);
  TModelPartAnim* Pt = A->GetPart(0);
  EXPECT_EQ(Pt->Name, "Bip01");
  EXPECT_EQ(Pt->KeyType, "KR00");
  EXPECT_EQ(Pt->LongHeader, 1);
  EXPECT_EQ(Pt->word32, 7u);
  EXPECT_EQ(Pt->word36, 2u);
  EXPECT_EQ(Pt->long40, 0x11u);
  EXPECT_EQ(Pt->long44, 0x22u);
  EXPECT_EQ(Pt->short40, 0xFFFFFFFFu);
  ASSERT_EQ(Pt->FrameCount, 3);
  // Loading keeps file order; only Save sorts.
  EXPECT_EQ(Pt->GetFrame(0)->Time, 0.5f);
  EXPECT_EQ(Pt->GetFrame(1)->Owner, Pt);
  // Frame 1 holds (0.7071, 0, 0, 0.7071), a 90° turn about x, so Euler.x is filled in as π/2 on
  // load.
  EXPECT_NEAR(Pt->GetFrame(1)->Euler.x, M_PI / 2, 1e-3);

  // Save sorts the part's frames in place, which is why the same GetFrame indices now read 0, 0.25
  // and 0.5.
  const Bytes Out = Save(P);
  EXPECT_EQ(Pt->GetFrame(0)->Time, 0.0f);
  EXPECT_EQ(Pt->GetFrame(1)->Time, 0.25f);
  EXPECT_EQ(Pt->GetFrame(2)->Time, 0.5f);
  // The same bytes with the frames in time order.
  TBuilder Frames;
  Frames.Add(FrameR(0.70710677f, 0, 0, 0.70710677f, 0.0f)).Add(FrameR(0, 0, 0.6f, 0.8f, 0.25f)).Add(FrameR(0, 0, 0, 1, 0.5f));
  const Bytes Want =
      Pack("man", 1, Anim("walk", 1, 0x99, Part(PartHeader("Bip01", 3, 7, 2, 0x11, 0x22, true), "KR00", Frames))).B;
  EXPECT_EQ(Out, Want);

  TAnimPack R;
  Load(R, Out);
  EXPECT_EQ(Save(R), Out);
}

TEST(IfpPack, RichPackageRoundTrips) {
  TempDir D;
  WriteFile(D.File("rich.ifp"), RichFixture());
  TAnimPack P;
  P.LoadFromFile(D.File("rich.ifp"));
  ASSERT_EQ(P.Count, 2);
  TModelAnim* A = P.GetAnim(0);
  EXPECT_EQ(A->Name, "run_fast");
  ASSERT_EQ(A->Count, 3);
  TModelPartAnim* Root = A->GetPart(0);
  EXPECT_EQ(Root->KeyType, "KRT0");
  ASSERT_EQ(Root->FrameCount, 2);
  // A KRT0 frame is a 16-byte rotation, a 12-byte translation and a 4-byte time, 32 in all. Root's
  // data holds no scale, so Scale.x of 1 is the value a loaded frame gets.
  EXPECT_EQ(Root->FrameSize(), 32);
  EXPECT_EQ(Root->GetFrame(1)->Translation.z, 6.0f);
  EXPECT_EQ(Root->GetFrame(1)->Scale.x, 1.0f);
  TModelPartAnim* Pelvis = A->GetPart(1);
  // With the 0x2C header the fourth word lands in short40 and long40 reads 0xFFFFFFFF. With a long
  // header, as Bip01 above shows, the reverse holds.
  EXPECT_EQ(Pelvis->LongHeader, 0);
  EXPECT_EQ(Pelvis->short40, 9u);
  EXPECT_EQ(Pelvis->long40, 0xFFFFFFFFu);
  // KRTS adds a 12-byte scale to the KRT0 layout: 44 bytes.
  EXPECT_EQ(Pelvis->FrameSize(), 44);
  EXPECT_EQ(Pelvis->GetFrame(0)->Scale.y, 2.0f);
  TModelPartAnim* Empty = A->GetPart(2);
  EXPECT_EQ(Empty->Name, "Empty");
  EXPECT_EQ(Empty->FrameCount, 0);
  EXPECT_EQ(P.GetAnim(1)->GetPart(0)->Name, "Spine");

  P.SaveToFile(D.File("out.ifp"));
  const Bytes Out = ReadFile(D.File("out.ifp"));
  // Saving reproduces the fixture byte for byte, including the short header and the frameless part
  // written without a key chunk.
  EXPECT_EQ(Out, RichFixture());
  TAnimPack R;
  R.LoadFromFile(D.File("out.ifp"));
  EXPECT_EQ(Save(R), Out);
}

TEST(IfpPack, KeyLayouts) {
  struct TCase {
    const char* KeyType;
    int Frames;
    int32_t KeyBytes;
  };
  // KeyBytes is frames times the per-frame size for the layout, for example KRTS 2 × 44 = 88 and
  // K000 2 × 4 = 8; lower-case krt0 is sized like KRT0.
  const TCase Cases[] = {{"KR00", 3, 60}, {"KRTS", 2, 88}, {"KRT0", 1, 32}, {"KR0T", 2, 40}, {"krt0", 1, 32}, {"K000", 2, 8}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.KeyType);
    TAnimPack P;
    P.Tag = "ANPK";
    TModelPartAnim* Pt = P.AddAnim("a")->AddPart("p");
    Pt->KeyType = C.KeyType;
    for (int I = 0; I < C.Frames; ++I) {
      auto F = std::make_unique<TModelPartAnimFrame>(Pt);
      F->Time = static_cast<float>(I);
      F->Translation = D3DXVECTOR3{1, 2, 3};
      Pt->AddFrame(std::move(F));
    }
    const Bytes B = Save(P);
    // The key type follows the part header.
    const size_t KeyAt = std::string(B.begin(), B.end()).find("ANIM") + 8 + 0x30;
    ASSERT_LE(KeyAt + 8, B.size());
    ASSERT_EQ(std::string(B.begin() + KeyAt, B.begin() + KeyAt + 4), std::string(C.KeyType));
    EXPECT_EQ(testutil::Get32(B, KeyAt + 4), static_cast<uint32_t>(C.KeyBytes));
    TAnimPack R;
    Load(R, B);
    EXPECT_EQ(R.GetAnim(0)->GetPart(0)->FrameCount, C.Frames);
    EXPECT_EQ(Save(R), B);
  }
}

TEST(IfpPack, LowerCaseTagsLoadAndSaveInUpperCase) {
  // Upper is used only to find tag offsets in the untouched fixture, while Lower takes the
  // changes; none of the fixture's names contains one of these tags.
  std::string Upper(reinterpret_cast<const char*>(UnsortedFixture().data()), UnsortedFixture().size());
  Bytes Lower = UnsortedFixture();
  for (const char* T : {"ANPK", "INFO", "NAME", "DGAN", "CPAN", "ANIM", "KR00"}) {
    size_t At = 0;
    while ((At = Upper.find(T, At)) != std::string::npos) {
      for (size_t I = 0; I < 4; ++I) Lower[At + I] = static_cast<uint8_t>(std::tolower(Lower[At + I]));
      At += 4;
    }
  }
  TAnimPack P;
  Load(P, Lower);
  EXPECT_EQ(P.Tag, "anpk");
  EXPECT_EQ(P.GetAnim(0)->GetPart(0)->KeyType, "kr00");
  TAnimPack Q;
  Load(Q, UnsortedFixture());
  Bytes Want = Save(Q);
  // Tags are written upper-case; the key type is written as it was read.
  Bytes Got = Save(P);
  // Both saves have the same layout, so the offset of KR00 in Want locates the key type in Got.
  // Patching it back to "KR" must make the two equal, which shows every chunk tag was written
  // upper-case.
  const size_t KeyAt = std::string(Want.begin(), Want.end()).find("KR00");
  ASSERT_NE(KeyAt, std::string::npos);
  EXPECT_EQ(std::string(Got.begin() + KeyAt, Got.begin() + KeyAt + 4), "kr00");
  Got[KeyAt] = 'K';
  Got[KeyAt + 1] = 'R';
  EXPECT_EQ(Got, Want);
}

TEST(IfpPack, HeaderWordsAndNames) {
  TAnimPack P;
  P.Tag = "ANPK";
  TModelAnim* A = P.AddAnim("anim");
  // The header's 28-byte name field keeps a zero terminator, so a 30-character name reads back as
  // 27 characters.
  TModelPartAnim* Short = A->AddPart(std::string(30, 'n'));
  Short->LongHeader = 0;
  Short->short40 = 0xABCD;
  Short->word32 = 1;
  Short->word36 = 2;
  TModelPartAnim* Long = A->AddPart("long");
  Long->long40 = 0x1234;
  Long->long44 = 0x5678;
  const Bytes B = Save(P);
  TAnimPack R;
  Load(R, B);
  TModelPartAnim* S = R.GetAnim(0)->GetPart(0);
  EXPECT_EQ(S->Name, std::string(27, 'n'));
  EXPECT_EQ(S->LongHeader, 0);
  EXPECT_EQ(S->short40, 0xABCDu);
  EXPECT_EQ(S->word36, 2u);
  TModelPartAnim* L = R.GetAnim(0)->GetPart(1);
  EXPECT_EQ(L->long40, 0x1234u);
  EXPECT_EQ(L->long44, 0x5678u);
  // The long part never set short40, yet it reads back as 0xFFFFFFFF, the value a loaded long
  // header reports there.
  EXPECT_EQ(L->short40, 0xFFFFFFFFu);
  // The short header is 0x2C bytes on disk.
  const std::string S8(B.begin(), B.end());
  const size_t AnimAt = S8.find("ANIM");
  // The size is little-endian, so its low byte comes first.
  EXPECT_EQ(B[AnimAt + 4], 0x2C);
  EXPECT_EQ(B[AnimAt + 8 + 27], 0);
  EXPECT_EQ(Save(R), B);
}

// A part without key frames: written without a key chunk, and read in both
// forms (a key chunk header with no frames is taken as well).
TEST(IfpPack, PartWithoutFramesSavesAndLoadsAgain) {
  TAnimPack P;
  P.Tag = "ANPK";
  TModelAnim* A = P.AddAnim("a");
  A->AddPart("none");
  TModelPartAnim* Some = A->AddPart("some");
  Some->AddFrame(std::make_unique<TModelPartAnimFrame>(Some));
  P.AddAnim("b")->AddPart("none2");
  const Bytes B = Save(P);
  TAnimPack R;
  Load(R, B);
  ASSERT_EQ(R.Count, 2);
  EXPECT_EQ(R.GetAnim(0)->GetPart(0)->FrameCount, 0);
  EXPECT_EQ(R.GetAnim(0)->GetPart(1)->FrameCount, 1);
  EXPECT_EQ(R.GetAnim(1)->GetPart(0)->Name, "none2");
  EXPECT_EQ(Save(R), B);

  // Elsewhere the key chunk header may be present with no frames after it.
  TBuilder Parts;
  Parts.Add(Part(PartHeader("e", 0, 0, 0, 0, 0, true), "KRT0", TBuilder()));
  Parts.Add(Part(PartHeader("f", 1, 0, 0, 0, 0, true), "KR00", FrameR(0, 0, 0, 1, 0)));
  TAnimPack E;
  // The animation claims 2 parts: "e" with a key chunk header but no frames, and "f" with one
  // frame.
  Load(E, Pack("x", 1, Anim("y", 2, 0, Parts)).B);
  ASSERT_EQ(E.GetAnim(0)->Count, 2);
  EXPECT_EQ(E.GetAnim(0)->GetPart(0)->KeyType, "KRT0");
  EXPECT_EQ(E.GetAnim(0)->GetPart(1)->FrameCount, 1);
}

TEST(IfpPack, TreeOperations) {
  TAnimPack P;
  TModelAnim* A = P.AddAnim("one");
  P.AddAnim("two");
  EXPECT_EQ(P.Count, 2);
  // Out-of-range indices return nullptr from the getters, and DeleteAnim ignores them.
  EXPECT_EQ(P.GetAnim(-1), nullptr);
  EXPECT_EQ(P.GetAnim(P.Count), nullptr);
  P.DeleteAnim(99);
  EXPECT_EQ(P.Count, 2);
  TModelPartAnim* Pt = A->AddPart("p");
  EXPECT_EQ(A->GetPart(A->Count), nullptr);
  EXPECT_EQ(Pt->KeyType, "KR00");
  EXPECT_EQ(Pt->LongHeader, 1);
  // Frames added with a null owner still end up owned by Pt.
  for (int I = 0; I < 3; ++I) Pt->AddFrame(std::make_unique<TModelPartAnimFrame>(nullptr));
  EXPECT_EQ(Pt->GetFrame(2)->Owner, Pt);
  EXPECT_EQ(Pt->GetFrame(-1), nullptr);
  EXPECT_EQ(Pt->GetFrame(3), nullptr);
  Pt->word36 = 5;
  Pt->DeleteFrame(0);
  EXPECT_EQ(Pt->FrameCount, 2);
  // Deleting a frame lowers word36 along with FrameCount (5 → 4); an invalid index changes
  // neither.
  EXPECT_EQ(Pt->word36, 4u);
  Pt->DeleteFrame(7);
  EXPECT_EQ(Pt->FrameCount, 2);
  P.DeleteAnim(0);
  EXPECT_EQ(P.Count, 1);
  EXPECT_EQ(P.GetAnim(0)->Name, "two");
}

// ---- errors

TEST(IfpErrors, EachMalformedChunkGivesItsMessageAndEmptiesThePack) {
  const TBuilder GoodPart = Part(PartHeader("p", 1, 0, 0, 0, 0, true), "KR00", FrameR(0, 0, 0, 1, 0));
  auto WithPart = [](const TBuilder& Pt) { return Pack("pk", 1, Anim("a", 1, 0, Pt)).B; };
  auto RawPart = [](const TBuilder& Body) {
    TBuilder P;
    P.Str("CPAN").U32(static_cast<uint32_t>(Body.Size())).Add(Body);
    return P;
  };
  TBuilder Hdr = PartHeader("p", 1, 0, 0, 0, 0, true);
  struct TCase {
    const char* Name;
    Bytes File;
    const char* Msg;
  };
  std::vector<TCase> Cases;
  Cases.push_back({"pack INFO tag", TBuilder().Str("ANPK").U32(8).Str("INFX").U32(4).U32(0).B,
                   "Invalid IFP Format: INFO Expected."});
  // INFO sizes of 0, 2 GB, negative as signed, or more than the bytes present all give the same
  // header message; the 2 GB case must fail without being allocated.
  Cases.push_back({"pack INFO empty", TBuilder().Str("ANPK").U32(8).Str("INFO").U32(0).B, "Invalid IPF Header."});
  Cases.push_back({"pack INFO 2 GB", TBuilder().Str("ANPK").U32(8).Str("INFO").U32(0x7FFFFFFF).U32(1).B,
                   "Invalid IPF Header."});
  Cases.push_back({"pack INFO negative", TBuilder().Str("ANPK").U32(8).Str("INFO").U32(0x80000000).U32(1).B,
                   "Invalid IPF Header."});
  Cases.push_back({"pack INFO short", TBuilder().Str("ANPK").U32(8).Str("INFO").U32(2).Raw({1, 0}).B,
                   "Invalid IPF Header."});
  // The INFO tag is cut to "IN"; the short read is reported as a wrong tag.
  Cases.push_back({"cut after ANPK", TBuilder().Str("ANPK").U32(8).Str("IN").B, "Invalid IFP Format: INFO Expected."});
  Cases.push_back({"NAME tag", Pack("pk", 1, TBuilder().Str("NAMX").U32(2).Str("a").Zeros(3)).B,
                   "Invalid IFP Format: NAME Expected."});
  Cases.push_back({"NAME empty", Pack("pk", 1, TBuilder().Str("NAME").U32(0)).B, "Invalid Model Name."});
  Cases.push_back({"NAME past end", Pack("pk", 1, TBuilder().Str("NAME").U32(100).Str("ab")).B, "Invalid Model Name."});
  Cases.push_back({"DGAN tag", Pack("pk", 1, TBuilder().Str("NAME").U32(2).Str("a").Zeros(3).Str("DGAX").U32(0)).B,
                   "Invalid IFP Format: DGAN Expected."});
  Cases.push_back({"DGAN INFO tag",
                   Pack("pk", 1, TBuilder().Str("NAME").U32(2).Str("a").Zeros(3).Str("DGAN").U32(0).Str("INFX").U32(8).U32(0).U32(0)).B,
                   "Invalid IFP Format: INFO Expected."});
  Cases.push_back({"DGAN INFO empty",
                   Pack("pk", 1, TBuilder().Str("NAME").U32(2).Str("a").Zeros(3).Str("DGAN").U32(0).Str("INFO").U32(0)).B,
                   "Invalid Model Header."});
  Cases.push_back({"DGAN INFO short",
                   Pack("pk", 1, TBuilder().Str("NAME").U32(2).Str("a").Zeros(3).Str("DGAN").U32(0).Str("INFO").U32(4).U32(1)).B,
                   "Invalid Model Header."});
  Cases.push_back({"CPAN tag", WithPart(TBuilder().Str("CPAX").U32(0)), "Invalid IFP Format: CPAN Expected."});
  Cases.push_back({"part missing", WithPart(TBuilder()), "Invalid IFP Format: CPAN Expected."});
  Cases.push_back({"ANIM tag", WithPart(RawPart(TBuilder().Str("ANIX").U32(0x30).Add(Hdr))),
                   "Invalid IFP Format: ANIM Expected."});
  Cases.push_back({"ANIM empty", WithPart(RawPart(TBuilder().Str("ANIM").U32(0))), "Invalid Part Header."});
  Cases.push_back({"ANIM past end", WithPart(RawPart(TBuilder().Str("ANIM").U32(0x30).Zeros(8))), "Invalid Part Header."});
  // 0x28 is neither of the two part-header sizes the loader accepts.
  Cases.push_back({"ANIM 0x28", WithPart(RawPart(TBuilder().Str("ANIM").U32(0x28).Zeros(0x28))),
                   "Invalid Part Header Size: 0x2C or 0x30 Expected."});
  Cases.push_back({"key chunk empty", WithPart(RawPart(TBuilder().Str("ANIM").U32(0x30).Add(Hdr).Str("KR00").U32(0))),
                   "Invalid Part Data."});
  // The header promises 1 frame, but no key chunk follows it.
  Cases.push_back({"key chunk missing", WithPart(RawPart(TBuilder().Str("ANIM").U32(0x30).Add(Hdr))), "Invalid Part Data."});
  // The header promises 2 frames, but the 20-byte chunk holds one KR00 frame.
  Cases.push_back({"key chunk short",
                   WithPart(RawPart(TBuilder().Str("ANIM").U32(0x30).Add(PartHeader("p", 2, 0, 0, 0, 0, true)).Str("KR00").U32(20).Add(FrameR(0, 0, 0, 1, 0)))),
                   "Invalid Part Data."});
  Cases.push_back({"key chunk 2 GB",
                   WithPart(RawPart(TBuilder().Str("ANIM").U32(0x30).Add(Hdr).Str("KR00").U32(0x7FFFFFF0).Add(FrameR(0, 0, 0, 1, 0)))),
                   "Invalid Part Data."});
  // A key type not starting with K gives the data message; KX00, and KR padded with zeros, give
  // the transform message.
  Cases.push_back({"key type XR00", WithPart(Part(Hdr, "XR00", FrameR(0, 0, 0, 1, 0))), "Invalid Key Frame Data."});
  Cases.push_back({"key type KX00", WithPart(Part(Hdr, "KX00", FrameR(0, 0, 0, 1, 0))), "Invalid Key Frame Transform."});
  Cases.push_back({"key type KR", WithPart(Part(Hdr, "KR", FrameR(0, 0, 0, 1, 0))), "Invalid Key Frame Transform."});
  {
    TBuilder Two;
    Two.Add(Anim("good", 1, 0, GoodPart)).Add(Anim("bad", 1, 0, TBuilder().Str("CPAX").U32(0)));
    // A failure in a later animation still empties the pack, including the animation already read.
    Cases.push_back({"second animation bad", Pack("pk", 2, Two).B, "Invalid IFP Format: CPAN Expected."});
  }
  // The INFO count says 3 animations but only 1 is present, so reading the second finds no NAME
  // chunk.
  Cases.push_back({"more animations than held", Pack("pk", 3, Anim("good", 1, 0, GoodPart)).B,
                   "Invalid IFP Format: NAME Expected."});

  {  // the tracker sees a large request
    // Confirms the replacement operator new sees a vector's 2 MiB buffer, so the 1 MiB bound in
    // the loop below means something.
    alloctrack::Reset();
    std::vector<char> Big(size_t(2) << 20);
    EXPECT_GE(alloctrack::Largest(), Big.size());
  }
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAnimPack P;
    // P starts with an animation to show that a failed load clears it; Tag stays "ANPK" because
    // the package tag itself was accepted.
    P.AddAnim("old");
    alloctrack::Reset();
    EXPECT_EQ(Message([&] { Load(P, C.File); }), C.Msg);
    // No case may allocate 1 MiB or more, so sizes from damaged headers are checked against the
    // data before anything is allocated.
    EXPECT_LT(alloctrack::Largest(), size_t(1) << 20);
    EXPECT_EQ(P.Count, 0);
    EXPECT_TRUE(P.Anims.empty());
    EXPECT_EQ(P.Tag, "ANPK");
  }
}

TEST(IfpErrors, UnknownFormatLeavesThePackUntouched) {
  // Input without a full ANPK tag (a wrong tag, 3 bytes, nothing, or "ANP" and zeros) is rejected
  // before the pack changes, unlike a malformed chunk after the tag.
  for (const Bytes& B : {Bytes{'A', 'N', 'P', 'X', 0, 0, 0, 0}, Bytes{'A', 'N', 'P'}, Bytes{},
                         TBuilder().Str("ANP").Zeros(5).B}) {
    TAnimPack P;
    P.AddAnim("old");
    P.Tag = "keep";
    EXPECT_EQ(Message([&] { Load(P, B); }), "Unknown IFP Format.");
    EXPECT_EQ(P.Count, 1);
    EXPECT_EQ(P.Tag, "keep");
  }
  TAnimPack P;
  TMemoryStream M(TBuilder().Str("ANPX").U32(0).B);
  // LoadANPK called directly names the missing tag instead of giving the unknown-format message.
  EXPECT_EQ(Message([&] { P.LoadANPK(M); }), "Invalid IFP Format: ANPK Expected.");
}

// ---- saving safely

TEST(IfpSave, RefusedPackagesLeaveTheFileAsItWas) {
  TempDir D;
  const std::string F = D.File("keep.ifp");
  const Bytes Old = UnsortedFixture();
  WriteFile(F, Old);

  TAnimPack Never;  // never loaded: no tag
  Never.AddAnim("a");
  EXPECT_EQ(Message([&] { Never.SaveToFile(F); }), "Unknown IFP Format.");
  // A pack with no tag writes nothing to a stream, and SaveToFile neither changes an existing file
  // nor creates a missing one.
  EXPECT_EQ(Save(Never), Bytes{});
  EXPECT_THROW(Never.SaveToFile(D.File("absent.ifp")), EInvalidIFPFormat);
  EXPECT_FALSE(FileExists(D.File("absent.ifp")));

  struct TCase {
    const char* KeyType;
    const char* Msg;
  };
  for (const TCase& C : {TCase{"KX00", "Invalid Key Frame Transform."}, TCase{"XR00", "Invalid Key Frame Data."},
                         TCase{"K", "Invalid Key Frame Transform."}}) {
    TAnimPack P;
    // Reloads each round, so the fixture's frames are unsorted again.
    P.LoadFromFile(F);
    TModelPartAnim* Last = P.AddAnim("z")->AddPart("q");
    Last->KeyType = C.KeyType;
    Last->AddFrame(std::make_unique<TModelPartAnimFrame>(Last));
    // The file stays as it was and the stream stays empty, so key types must be checked before any
    // output.
    EXPECT_EQ(Message([&] { P.SaveToFile(F); }), C.Msg);
    EXPECT_EQ(ReadFile(F), Old);
    TMemoryStream M;
    EXPECT_THROW(P.SaveToStream(M), EInvalidIFPFormat);
    EXPECT_EQ(M.GetSize(), 0);
    // The frames of earlier parts were not sorted by the refused save.
    EXPECT_EQ(P.GetAnim(0)->GetPart(0)->GetFrame(0)->Time, 0.5f);
  }
  // A bad key type on a part without frames is never written, so it saves.
  TAnimPack P;
  P.LoadFromFile(F);
  // "XX" would fail the key type checks above, but this part has no frames.
  P.AddAnim("z")->AddPart("q")->KeyType = "XX";
  P.SaveToFile(F);
  TAnimPack R;
  R.LoadFromFile(F);
  EXPECT_EQ(R.Count, 2);
}

TEST(IfpSave, ZeroLengthQuaternionNeverWritesNaN) {
  TAnimPack P;
  P.Tag = "ANPK";
  TModelPartAnim* Pt = P.AddAnim("a")->AddPart("p");
  // Made with a zero rotation and never normalised.
  Pt->AddFrame(TModelPartAnimFrame::CreateWith(Pt, D3DXQUATERNION{0, 0, 0, 0}, D3DXVECTOR3{1, 1, 1}, D3DXVECTOR3{}, 0));
  // Set to a zero rotation: the previous rotation stays.
  TModelPartAnimFrame* F = Pt->AddFrame(std::make_unique<TModelPartAnimFrame>(Pt));
  F->Time = 1;
  F->SetEuler(0.5f, 0, 0);
  const D3DXQUATERNION Before = F->Rotation;
  F->SetRotation(D3DXQUATERNION{0, 0, 0, 0});
  EXPECT_EQ(F->Rotation.x, Before.x);
  EXPECT_EQ(F->Rotation.w, Before.w);
  EXPECT_FALSE(std::isnan(F->Euler.x));
  auto NoNaN = [](const Bytes& B) {
    const std::string S(B.begin(), B.end());
    const size_t K = S.find("KR00") + 8;
    for (size_t At = K; At + 4 <= B.size(); At += 4) {
      float V;
      std::memcpy(&V, &B[At], 4);
      if (std::isnan(V)) return false;
    }
    return true;
  };
  const Bytes B = Save(P);
  EXPECT_TRUE(NoNaN(B));
  // Read back, the zero rotation becomes the identity.
  TAnimPack R;
  Load(R, B);
  const TModelPartAnimFrame* G = R.GetAnim(0)->GetPart(0)->GetFrame(0);
  EXPECT_EQ(G->Rotation.w, 1.0f);
  EXPECT_EQ(G->Rotation.x, 0.0f);
  EXPECT_EQ(G->Euler.x, 0.0f);
  EXPECT_TRUE(NoNaN(Save(R)));
}

// A save that fails part-way (the disk is full) leaves the old file whole and
// no temporary file beside it; so does a new package written over a file.
TEST(IfpSave, FullDiskLeavesTheOldFileWhole) {
  TempDir D;
  const std::string F = D.File("old.ifp");
  const Bytes Old = UnsortedFixture();
  WriteFile(F, Old);
  // Sets a mode that differs from the usual default, so the check after the successful save can
  // show the mode was kept.
  ASSERT_EQ(::chmod(F.c_str(), 0600), 0);
  TAnimPack P;
  P.LoadFromFile(F);
  TModelPartAnim* Pt = P.AddAnim("more")->AddPart("p");
  for (int I = 0; I < 20; ++I) Pt->AddFrame(std::make_unique<TModelPartAnimFrame>(Pt));
  // Only 8 bytes over the old file, so the package grown by 20 frames cannot be written in full.
  const rlim_t Limit = Old.size() + 8;
  ExpectWriteErrorUnderLimit(Limit, [&] { P.SaveToFile(F); });
  ExpectWriteErrorUnderLimit(Limit, [&] { P.SaveToFile(D.File("new.ifp")); });
  // Even the 32-byte empty package exceeds a 16-byte limit, so creating it over F fails part-way
  // as well.
  ExpectWriteErrorUnderLimit(16, [&] { TAnimPack N(true, F); });
  EXPECT_EQ(ReadFile(F), Old);
  // Only old.ifp remains: neither failed save left a temporary or partial file.
  EXPECT_EQ(Names(D.Path()), std::vector<std::string>{"old.ifp"});

  // Without the limit the save goes through and keeps the file's mode.
  P.SaveToFile(F);
  struct stat St;
  ASSERT_EQ(::stat(F.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0600u);
  TAnimPack R;
  R.LoadFromFile(F);
  EXPECT_EQ(R.Count, 2);
  EXPECT_EQ(R.GetAnim(1)->GetPart(0)->FrameCount, 20);
  TAnimPack N(true, F);
  // Creating a new package over an existing file replaces it with the 32-byte empty package.
  EXPECT_EQ(ReadFile(F).size(), 32u);
  EXPECT_EQ(Names(D.Path()), std::vector<std::string>{"old.ifp"});
}

// Records stay in proportion to the file: a package of millions of frames
// that store only their time (4 bytes each, about 100 bytes of records) is
// refused, while frames as the games store them load.
TEST(IfpMemory, RecordsStayProportionalToTheFile) {
  struct Case {
    const char* Name;
    std::string KeyType;
    int Parts, Frames;
    bool Loads;
  } Cases[] = {
      {"2 million time-only frames", "K000", 1, 2000000, false},
      {"2000 parts of 1000 time-only frames", "K000", 2000, 1000, false},
      {"100000 rotation frames", "KR00", 1, 100000, true},
      {"200000 parts without frames", "", 200000, 0, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // KR00 frames take 20 bytes and K000 frames 4, so 2 million K000 frames are only about 8 MB on
    // disk.
    const int Size = C.KeyType == "KR00" ? 20 : 4;
    TBuilder Frames;
    Frames.Zeros(size_t(C.Frames) * Size);
    if (C.KeyType == "KR00")
      for (int I = 0; I < C.Frames; ++I) std::memcpy(&Frames.B[size_t(I) * 20 + 12], "\0\0\x80\x3f", 4);  // w = 1
    // The last argument drops the key chunk for frameless parts, so the 200000-part case is
    // headers only.
    const TBuilder One = Part(PartHeader("p", C.Frames, 0, 0, 0, 0, true), C.KeyType, Frames, C.Frames > 0);
    TBuilder Parts;
    Parts.B.reserve(One.Size() * size_t(C.Parts));
    for (int I = 0; I < C.Parts; ++I) Parts.Add(One);
    const Bytes File = Pack("big", 1, Anim("a", uint32_t(C.Parts), 0, Parts)).B;
    TAnimPack P;
    alloctrack::Reset();
    if (C.Loads) {
      ASSERT_NO_THROW(Load(P, File));
      EXPECT_EQ(P.Anims[0]->Count, C.Parts);
      // Peak memory must stay under ten times the file size even when a load succeeds.
      EXPECT_LT(alloctrack::PeakAbove(), 10 * File.size()) << File.size();
    } else {
      EXPECT_EQ(Message([&] { Load(P, File); }),
                "Invalid IFP Format: the file holds more parts and key frames than its size allows.");
      // A refused load must also stay under the bound, so the size check cannot wait until every
      // record has been built.
      EXPECT_EQ(P.Count, 0);
      EXPECT_LT(alloctrack::PeakAbove(), 10 * File.size()) << File.size();
    }
  }
}
