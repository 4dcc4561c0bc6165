// Which entry commands are available: every tab kind by the number of
// selected rows and the state of the copy buffer, against the rule table.
#include "fixtures.h"

using namespace fx;

namespace {

// The order must match KindNames, which is indexed by these values.
enum TKind { kNone, kImgV2, kImgV1, kSound, kCol, kOther };
const char* const KindNames[] = {"no tab", "IMG v2", "IMG v1", "sound bank", "COL", "other file"};

// One rule per action: its name, and whether it should be enabled for a tab kind, a count of
// selected rows and whether the copy buffer holds data.
struct TRule {
  const char* Action;
  bool (*On)(TKind K, int Sel, bool Buffer);
};

// The four kinds that open as archives; kNone and kOther are neither.
bool Archive(TKind K) { return K == kImgV2 || K == kImgV1 || K == kSound || K == kCol; }
bool ImgOrCol(TKind K) { return K == kImgV2 || K == kImgV1 || K == kCol; }
bool Img(TKind K) { return K == kImgV2 || K == kImgV1; }
// The IMG kinds and the sound bank, but not COL.
bool ImgOrRawTab(TKind K) { return K == kImgV2 || K == kImgV1 || K == kSound; }

const TRule Rules[] = {
    {"actAdd", [](TKind K, int, bool) { return Archive(K); }},
    {"actExtract", [](TKind K, int S, bool) { return Archive(K) && S >= 1; }},
    {"actReplace", [](TKind K, int S, bool) { return Archive(K) && S == 1; }},
    {"actRename", [](TKind K, int S, bool) { return ImgOrCol(K) && S == 1; }},
    {"actDuplicate", [](TKind K, int S, bool) { return ImgOrCol(K) && S == 1; }},
    {"actDelete", [](TKind K, int S, bool) { return ImgOrCol(K) && S >= 1; }},
    {"actRebuild", [](TKind K, int S, bool) { return Img(K) && S >= 1; }},  // a COL archive has nothing to rebuild
    {"actCopy", [](TKind K, int S, bool) { return Img(K) && S == 1; }},
    {"actPaste", [](TKind K, int, bool B) { return Img(K) && B; }},
    {"actSelAll", [](TKind K, int, bool) { return ImgOrRawTab(K); }},
    {"actGoto", [](TKind K, int, bool) { return ImgOrRawTab(K); }},
    {"actSaveText", [](TKind K, int, bool) { return ImgOrRawTab(K); }},
    {"actSaveHtml", [](TKind K, int, bool) { return ImgOrRawTab(K); }},
    {"actViewIcon", [](TKind K, int, bool) { return ImgOrRawTab(K); }},
    {"actViewList", [](TKind K, int, bool) { return ImgOrRawTab(K); }},
    {"actViewSmallicon", [](TKind K, int, bool) { return ImgOrRawTab(K); }},
    {"actViewReport", [](TKind K, int, bool) { return ImgOrRawTab(K); }},
    {"ActFileOpen", [](TKind, int, bool) { return true; }},
};

class Availability : public Window {};

TEST_F(Availability, EveryKindBySelectionAndCopyBuffer) {
  std::string V2 = Dir.File("a.img"), V1 = Dir.File("b.img"), Raw = Dir.File("c.raw"), Col = Dir.File("d.col"),
              Txt = Dir.File("e.txt");
  WriteV2(V2, {{"x.dff", 1}, {"y.dff", 1}});
  WriteV1(V1, {{"x.dff", 1}, {"y.dff", 1}});
  WriteBank(Raw, {{22050, Bytes(4, 0)}, {22050, Bytes(4, 0)}});
  testutil::WriteFile(Col, Chunks({"x", "y"}));
  testutil::WriteFile(Txt, Bytes(3, 'a'));

  // Sets the buffer and the selection to the given state, asks the window to update its actions,
  // then compares each action with its rule.
  auto Check = [&](TKind K, int Sel, bool Buffer) {
    F->CopyBuffer.Data->Clear();
    // A single byte is enough for the buffer to count as full.
    if (Buffer) F->CopyBuffer.Data->WriteU8(1);
    // Rows are selected only when a tab is open; with no tab there is no list.
    if (TFileListView* V = F->TabCount() ? F->ActiveListView() : nullptr) {
      V->ClearSelection();
      // Selects the first Sel rows; each archive written above holds two, so Sel stays within
      // them.
      for (int R = 0; R < Sel; ++R) V->SelectRow(R);
    }
    F->updateActions();
    for (const TRule& R : Rules) {
      QAction* A = F->FindAction(QString::fromLatin1(R.Action));
      ASSERT_NE(A, nullptr) << R.Action;
      EXPECT_EQ(A->isEnabled(), R.On(K, Sel, Buffer))
          << R.Action << " on " << KindNames[K] << " with " << Sel << " rows, buffer " << Buffer;
    }
    // With a tab open, Play and Autoplay are shown and enabled on sound banks only.
    if (K != kNone) {
      EXPECT_EQ(F->actPlay->isEnabled(), K == kSound) << KindNames[K];
      EXPECT_EQ(F->actPlay->isVisible(), K == kSound) << KindNames[K];
      EXPECT_EQ(F->actAutoplay->isEnabled(), K == kSound) << KindNames[K];
      EXPECT_EQ(F->actAutoplay->isVisible(), K == kSound) << KindNames[K];
    }
  };

  // Before any tab: Play and Autoplay keep their designed state.
  for (bool B : {false, true}) Check(kNone, 0, B);
  EXPECT_TRUE(F->actPlay->isVisible());
  EXPECT_FALSE(F->actAutoplay->isVisible());

  const std::pair<TKind, std::string> Tabs[] = {{kImgV2, V2}, {kImgV1, V1}, {kSound, Raw}, {kCol, Col}, {kOther, Txt}};
  // Each tab stays open, so later kinds are checked with the earlier tabs still behind them.
  for (const auto& [K, Path] : Tabs) {
    Open(Path);
    // The text file is checked with no rows selected only.
    int MaxSel = K == kOther ? 0 : 2;
    for (int Sel = 0; Sel <= MaxSel; ++Sel)
      for (bool B : {false, true}) Check(K, Sel, B);
  }
  // Play keeps the state of the last tab when every tab is closed.
  F->PageCtrl->setCurrentIndex(2);
  F->updateActions();
  ASSERT_TRUE(F->actPlay->isVisible());
  while (F->TabCount() > 0) F->actCloseExecute();
  for (bool B : {false, true}) Check(kNone, 0, B);
  EXPECT_TRUE(F->actPlay->isVisible());
  EXPECT_TRUE(F->actPlay->isEnabled());
  // Across all the checks, no message was shown.
  EXPECT_EQ(Messages(), 0);
}

}  // namespace
