// The animation tree in the window: which commands each level enables, the
// node texts and box values, edits of animations, parts and key frames.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editfixture.h"
#include "ifpbytes.h"

using namespace edit;

namespace {

using ifptest::Anim;
using ifptest::FrameR;
using ifptest::Pack;
using ifptest::Part;
using ifptest::PartHeader;

// "man": walk (Bip01: KR00 frames at 0 and 0.5; Pelvis: one KRT0 frame),
// run (one part), idle (no parts).
Bytes ManFixture() {
  // Bip01's two frames are built with FrameR and Pelvis's single KRT0 frame as eight raw floats,
  // so the bytes follow the part's key type rather than any serializer in the window.
  TBuilder Bip;
  Bip.Add(FrameR(0, 0, 0, 1, 0)).Add(FrameR(0, 0, 0.6f, 0.8f, 0.5f));
  TBuilder Pelvis;
  Pelvis.F32(0).F32(0).F32(0).F32(1).F32(1).F32(2).F32(3).F32(0.25f);
  TBuilder WalkParts;
  WalkParts.Add(Part(PartHeader("Bip01", 2, 0, 5, 0, 0, true), "KR00", Bip));
  WalkParts.Add(Part(PartHeader("Pelvis", 1, 0, 1, 0, 0, true), "KRT0", Pelvis));
  TBuilder RunParts;
  RunParts.Add(Part(PartHeader("Spine", 1, 0, 1, 0, 0, true), "KR00", TBuilder().Add(FrameR(0, 0, 0, 1, 0.1f))));
  TBuilder Anims;
  // The counts given to Anim and Pack match what was built: 2, 1 and 0 parts, and 3 animations;
  // idle gets an empty builder.
  Anims.Add(Anim("walk", 2, 0, WalkParts)).Add(Anim("run", 1, 0, RunParts)).Add(Anim("idle", 0, 0, TBuilder()));
  return Pack("man", 3, Anims).B;
}

// Fixture for the animation tree: it writes and opens the pack, walks to nodes by child position,
// fills the frame boxes and reads child node texts.
class AnimTree : public TEditWindow {
 protected:
  std::string Path;
  // Writes the bytes under Name in the test directory and opens them; any error text stops the
  // test at once.
  void OpenMan(const std::string& Name = "man.ifp", const Bytes& B = ManFixture()) {
    Path = Dir.File(Name);
    testutil::WriteFile(Path, B);
    Open(Path);
    ASSERT_EQ(Errors(), "");
  }
  // The animation document of the active slot, the one the tree shows.
  TAnimPack& PackDoc() { return *F->AnimDocs[F->ActiveSlot()]; }
  QTreeWidgetItem* Root() { return F->AnimView->topLevelItem(0); }
  // The node at the path of child positions below the root, selected on the
  // way so that each level is filled.
  QTreeWidgetItem* Select(std::initializer_list<int> Path) {
    // Selecting each node before taking its child matters: a level's children exist only once it
    // has been made current.
    QTreeWidgetItem* N = Root();
    F->AnimView->setCurrentItem(N);
    for (int I : Path) {
      // A missing child turns N null; the steps after it stay null and the caller gets nullptr.
      N = N ? N->child(I) : nullptr;
      if (N) F->AnimView->setCurrentItem(N);
    }
    // The command states are refreshed for the final selection, so tests can read isEnabled right
    // away.
    F->updateActions();
    return N;
  }
  void SetBoxes(const char* Time, const char* Pitch = "0", const char* Yaw = "0", const char* Roll = "0") {
    // All ten scale, translation and quaternion boxes get "1" so only the box a test overwrites
    // afterwards can differ.
    for (QLineEdit* E : {F->xScaleEdit, F->yScaleEdit, F->zScaleEdit, F->xTransEdit, F->yTransEdit, F->zTransEdit,
                         F->xRotEdit, F->yRotEdit, F->zRotEdit, F->wRotEdit})
      E->setText(QStringLiteral("1"));
    F->PitchEdit->setText(QString::fromLatin1(Pitch));
    F->YawEdit->setText(QString::fromLatin1(Yaw));
    F->RollEdit->setText(QString::fromLatin1(Roll));
    F->TimeEdit->setText(QString::fromLatin1(Time));
  }
  // The first-column texts of N's direct children, in tree order.
  QStringList Texts(QTreeWidgetItem* N) {
    QStringList L;
    for (int I = 0; I < N->childCount(); ++I) L << N->child(I)->text(0);
    return L;
  }
};

TEST_F(AnimTree, EachLevelEnablesItsCommands) {
  // Running the cases under an upper-case name too shows the file opens as an animation pack
  // either way.
  for (const char* Name : {"man.ifp", "MAN.IFP"}) {
    SCOPED_TRACE(Name);
    OpenMan(Name);
    struct {
      std::initializer_list<int> Path;
      bool None;
      std::vector<bool> On;  // AnimAdd, AnimRename, AnimDelete, PartAdd, PartRename, PartDelete, FrameAdd, FrameDelete
    } Cases[] = {
        {{}, true, {0, 0, 0, 0, 0, 0, 0, 0}},
        {{}, false, {1, 0, 0, 0, 0, 0, 0, 0}},
        {{0}, false, {0, 1, 1, 1, 0, 0, 0, 0}},
        {{0, 0}, false, {0, 0, 0, 0, 1, 1, 1, 0}},
        {{0, 0, 1}, false, {0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const auto& C : Cases) {
      // The trace is the selection depth, -1 for no selection at all.
      SCOPED_TRACE(static_cast<int>(C.Path.size()) - (C.None ? 1 : 0));
      Select(C.Path);
      if (C.None) F->AnimView->setCurrentItem(nullptr);
      F->updateActions();
      const std::vector<QAction*> Acts = {F->actAnimAdd,        F->actAnimRename,     F->actAnimDelete,
                                          F->actAnimPartAdd,    F->actAnimPartRename, F->actAnimPartDelete,
                                          F->actAnimFrameAdd,   F->actAnimFrameDelete};
      for (size_t I = 0; I < Acts.size(); ++I) EXPECT_EQ(Acts[I]->isEnabled(), C.On[I]) << Acts[I]->objectName().toStdString();
      // Apply stays enabled at every level, even with nothing selected.
      EXPECT_TRUE(F->actAnimFrameApply->isEnabled());
    }
  }
  // Another kind of tab: the tree's selection counts for nothing there.
  const std::string Gxt = Dir.File("t.gxt");
  // With the GXT tab active, the animation tree's last selection (a frame node) must not enable
  // FrameDelete.
  testutil::WriteFile(Gxt, Layout1({}));
  Open(Gxt);
  F->updateActions();
  EXPECT_FALSE(F->actAnimFrameDelete->isEnabled());
  // Forcing the action on shows the handler checks the tab itself: the pack in slot 1 keeps both
  // Bip01 frames.
  F->actAnimFrameDelete->setEnabled(true);
  F->actAnimFrameDelete->trigger();  // the handler repeats the test
  EXPECT_EQ(F->AnimDocs[1]->GetAnim(0)->GetPart(0)->FrameCount, 2);
}

TEST_F(AnimTree, FrameNodesShowTheirTimes) {
  // Added is the float widened to double, e.g. 0.1 shows as 0.100000001490116; Refilled is the
  // shorter form the refilled tree writes, e.g. 1234567 as 1.23457E6.
  struct {
    const char* Box;
    const char* Added;    // the node right after Add
    const char* Refilled; // after the part's node is selected again
  } Cases[] = {
      {"0.25", "Time 0.25", "Time: 0.25"},
      {"0.1", "Time 0.100000001490116", "Time: 0.1"},
      {"1234567", "Time 1234567", "Time: 1.23457E6"},
      {"1e20", "Time 1.00000002004088E20", "Time: 1E20"},
      {" -2.5 ", "Time -2.5", "Time: -2.5"},
      {"1e-4", "Time 0.0000999999974737875", "Time: 0.0001"},
      {"1E-7", "Time 1.0000000116861E-7", "Time: 1E-7"},
      {"+0", "Time 0", "Time: 0"},
  };
  OpenMan();
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Box);
    QTreeWidgetItem* PartNode = Select({0, 0});
    TModelPartAnim* P = PackDoc().GetAnim(0)->GetPart(0);
    // Count and word36 are read before the add; each add must raise both by exactly one.
    const int Count = P->FrameCount;
    const uint32_t W36 = P->word36;
    SetBoxes(C.Box);
    Trigger(F->actAnimFrameAdd);
    ASSERT_EQ(Errors(), "");
    EXPECT_EQ(P->FrameCount, Count + 1);
    EXPECT_EQ(P->word36, W36 + 1);
    ASSERT_EQ(PartNode->childCount(), Count + 1);
    EXPECT_EQ(PartNode->child(Count)->text(0), QString::fromLatin1(C.Added));
    // Selecting the part again rebuilds its children, so the last node now carries the refilled
    // text.
    PartNode = Select({0, 0});  // the animation's node is filled again on the way, the part's too
    EXPECT_EQ(PartNode->child(Count)->text(0), QString::fromLatin1(C.Refilled));
    // The new frame's node shows its values.
    F->TimeEdit->clear();
    Select({0, 0, Count});
    // mid(5) drops "Time " from the Added text: the box shows the same long form as the node right
    // after Add.
    EXPECT_EQ(F->TimeEdit->text(), QString::fromLatin1(C.Added).mid(5));
  }
  // Adding frames left the animation nodes as they were.
  EXPECT_EQ(Texts(Root()), (QStringList{"walk", "run", "idle"}));
}

TEST_F(AnimTree, AnglesAreDegreesOfSinglePrecisionRadians) {
  struct {
    const char *Pitch, *Yaw, *Roll, *Quat;  // Quat: the x, y and z boxes
    D3DXQUATERNION Want;
    const char* PitchShown;
  } Cases[] = {
      {"90", "0", "0", "0", {0.70710677f, 0, 0, 0.70710677f}, "90.0000025044782"},
      {"0", "45", "0", "0", {0, 0.38268343f, 0, 0.92387953f}, "0"},
      {"0", "45", "0", "7", {0, 0.38268343f, 0, 0.92387953f}, "0"},  // the quaternion boxes decide nothing
      {"0", "0", "180", "-3", {0, 0, 1, 0}, "0"},
  };
  OpenMan();
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Pitch) + " " + C.Yaw + " " + C.Roll + " " + C.Quat);
    Select({0, 0, 1});
    SetBoxes("0.5", C.Pitch, C.Yaw, C.Roll);
    for (QLineEdit* E : {F->xRotEdit, F->yRotEdit, F->zRotEdit}) E->setText(QString::fromLatin1(C.Quat));
    // W holds no number at all, yet Apply raises no error: that box is not read.
    F->wRotEdit->setText(QStringLiteral("not read"));
    Trigger(F->actAnimFrameApply);
    ASSERT_EQ(Errors(), "");
    const TModelPartAnimFrame& Fr = *PackDoc().GetAnim(0)->GetPart(0)->GetFrame(1);
    EXPECT_NEAR(Fr.Rotation.x, C.Want.x, 1e-6);
    EXPECT_NEAR(Fr.Rotation.y, C.Want.y, 1e-6);
    EXPECT_NEAR(Fr.Rotation.z, C.Want.z, 1e-6);
    EXPECT_NEAR(Fr.Rotation.w, C.Want.w, 1e-6);
    EXPECT_EQ(Fr.Scale.x, 1.0f);
    EXPECT_EQ(Fr.Time, 0.5f);
    F->PitchEdit->clear();
    Select({0, 0, 1});
    EXPECT_EQ(F->PitchEdit->text(), QString::fromLatin1(C.PitchShown));
  }
  // The frame's node text follows the applied time of 0.5.
  EXPECT_EQ(Select({0, 0})->child(1)->text(0), QStringLiteral("Time: 0.5"));
}

TEST_F(AnimTree, ABoxWithoutANumberChangesNothing) {
  struct {
    QLineEdit* TAppForm::*Box;
    const char* Text;
    const char* Name;
  } Bad[] = {
      {&TAppForm::xScaleEdit, "abc", "Scaling X"},
      {&TAppForm::yTransEdit, "1e", "Translation Y"},
      {&TAppForm::zRotEdit, "0x10", "Rotation Quaternion Z"},
      {&TAppForm::PitchEdit, "1,5", "Pitch"},
      {&TAppForm::RollEdit, "inf", "Roll"},
      {&TAppForm::TimeEdit, "", "Time"},
      // Numbers a float cannot hold.
      {&TAppForm::TimeEdit, "1e39", "Time"},
      {&TAppForm::xTransEdit, "-1e39", "Translation X"},
      {&TAppForm::yScaleEdit, "1e400", "Scaling Y"},
      {&TAppForm::YawEdit, "3.5e38", "Yaw"},
      {&TAppForm::TimeEdit, "nan", "Time"},
      {&TAppForm::TimeEdit, "-INF", "Time"},
  };
  OpenMan();
  for (const auto& B : Bad) {
    SCOPED_TRACE(B.Name);
    // Each bad text is tried on Add (from the part node) and on Apply (from frame 1).
    for (QAction* A : {F->actAnimFrameAdd, F->actAnimFrameApply}) {
      QTreeWidgetItem* N = A == F->actAnimFrameAdd ? Select({0, 0}) : Select({0, 0, 1});
      const int Children = N->childCount();
      SetBoxes("0.75");
      (F.get()->*B.Box)->setText(QString::fromLatin1(B.Text));
      Prompts.Log.clear();
      Trigger(A);
      // Exactly one message names the text and the box's label; the status repeats it behind "Not
      // added: " or "Not applied: ".
      EXPECT_EQ(Prompts.Messages(), QStringList{QStringLiteral("'") + QString::fromLatin1(B.Text) +
                                                QStringLiteral("' is not a valid floating point value (box \"") +
                                                QString::fromLatin1(B.Name) + QStringLiteral("\")")});
      EXPECT_EQ(F->StatusText(), QLatin1String(A == F->actAnimFrameAdd ? "Not added: " : "Not applied: ") +
                                     Prompts.Messages().value(0));
      const TModelPartAnim* P = PackDoc().GetAnim(0)->GetPart(0);
      // A refused box leaves the part as loaded: two frames, the second still at time 0.5, and no
      // node added.
      EXPECT_EQ(P->FrameCount, 2);
      EXPECT_EQ(P->GetFrame(1)->Time, 0.5f);
      EXPECT_EQ(N->childCount(), Children);
    }
  }
  // W is never read; the other boxes take the usual decimal forms.
  struct {
    const char* Text;
    float Time;
  } Good[] = {{" 1.5 ", 1.5f}, {"+2", 2.0f}, {".5", 0.5f}, {"5.", 5.0f}, {"1E3", 1000.0f}, {"-0.25e+1", -2.5f},
              // The largest float as the box shows it, and numbers too small for a float or a double.
              {"3.40282346638529E38", std::numeric_limits<float>::max()}, {"1e-50", 0.0f}, {"-1e-400", -0.0f},
              {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "000000000000000000000000000000000000000000000000000000000001e5", 0.0f}};
  for (const auto& G : Good) {
    SCOPED_TRACE(G.Text);
    Select({0, 0, 1});
    SetBoxes(G.Text);
    // "abc" in W is harmless again: no error and the time still applies.
    F->wRotEdit->setText(QStringLiteral("abc"));
    Prompts.Log.clear();
    Trigger(F->actAnimFrameApply);
    EXPECT_EQ(Errors(), "");
    EXPECT_EQ(PackDoc().GetAnim(0)->GetPart(0)->GetFrame(1)->Time, G.Time);
  }
}

TEST_F(AnimTree, AnimationsAndPartsAreAddedRenamedAndDeleted) {
  OpenMan();
  // The log is cleared so only the four prompts below are counted; with no answers queued, each
  // prompt is cancelled.
  Prompts.Log.clear();
  // Cancel in the name boxes adds nothing; in Rename it keeps the name.
  Select({});
  Trigger(F->actAnimAdd);
  EXPECT_EQ(PackDoc().Count, 3);
  Select({0});
  Trigger(F->actAnimPartAdd);
  EXPECT_EQ(PackDoc().GetAnim(0)->Count, 2);
  Trigger(F->actAnimRename);
  EXPECT_EQ(PackDoc().GetAnim(0)->Name, "walk");
  Select({0, 1});
  Trigger(F->actAnimPartRename);
  EXPECT_EQ(PackDoc().GetAnim(0)->GetPart(1)->Name, "Pelvis");
  ASSERT_EQ(Prompts.Log.size(), 4u);
  EXPECT_EQ(Prompts.Log[0].Caption, QStringLiteral("Anim name"));
  EXPECT_EQ(Prompts.Log[1].Caption, QStringLiteral("Part name"));
  EXPECT_EQ(Prompts.Log[2].Caption, QStringLiteral("Rename"));
  EXPECT_EQ(Prompts.Log[3].Caption, QStringLiteral("Rename"));

  // The pack's node takes a new animation even when the tree is scrolled past it.
  F->AnimView->setCurrentItem(Root());
  F->AnimView->scrollToBottom();
  // The answers are used in order by the next four name prompts: add, part add, rename, part
  // rename.
  Prompts.InputAnswers = {QStringLiteral("jump"), QStringLiteral("Head"), QStringLiteral("leap"),
                          QStringLiteral("Neck")};
  Trigger(F->actAnimAdd);
  EXPECT_EQ(Texts(Root()), (QStringList{"walk", "run", "idle", "jump"}));
  ASSERT_EQ(PackDoc().Count, 4);
  EXPECT_EQ(PackDoc().GetAnim(3)->Name, "jump");
  Select({3});
  Trigger(F->actAnimPartAdd);
  EXPECT_EQ(Texts(Root()->child(3)), QStringList{"Head"});
  EXPECT_EQ(PackDoc().GetAnim(3)->GetPart(0)->Name, "Head");
  Trigger(F->actAnimRename);
  EXPECT_EQ(PackDoc().GetAnim(3)->Name, "leap");
  EXPECT_EQ(Root()->child(3)->text(0), QStringLiteral("leap"));
  Select({3, 0});
  Trigger(F->actAnimPartRename);
  EXPECT_EQ(PackDoc().GetAnim(3)->GetPart(0)->Name, "Neck");
  EXPECT_EQ(Root()->child(3)->child(0)->text(0), QStringLiteral("Neck"));

  // Deleting the second of three: the nodes left address what they show.
  Select({1});
  Trigger(F->actAnimDelete);
  ASSERT_EQ(PackDoc().Count, 3);
  EXPECT_EQ(Texts(Root()), (QStringList{"walk", "idle", "leap"}));
  Select({1});
  Prompts.InputAnswers = {QStringLiteral("rest")};
  Trigger(F->actAnimRename);
  EXPECT_EQ(PackDoc().GetAnim(1)->Name, "rest");
  EXPECT_EQ(PackDoc().GetAnim(0)->Name, "walk");
  Select({0, 0});
  Trigger(F->actAnimPartDelete);
  EXPECT_EQ(PackDoc().GetAnim(0)->Count, 1);
  EXPECT_EQ(Texts(Root()->child(0)), QStringList{"Pelvis"});
  // Deleting a frame lowers the part's counts.
  Select({0, 0, 0});
  TModelPartAnim* Pelvis = PackDoc().GetAnim(0)->GetPart(0);
  Trigger(F->actAnimFrameDelete);
  EXPECT_EQ(Pelvis->FrameCount, 0);
  EXPECT_EQ(Pelvis->word36, 0u);
  EXPECT_EQ(Root()->child(0)->child(0)->childCount(), 0);
  EXPECT_EQ(Errors(), "");
}

TEST_F(AnimTree, NamesAPackageCannotHoldAreRefused) {
  OpenMan();
  // Rule is the tail of every refusal; each message names the first character the package cannot
  // hold.
  const QString Rule = QStringLiteral(
      "\", a character an animation package cannot hold (letters with accents such as \"\u00E9\" are fine; \"\u20AC\" or "
      "Cyrillic letters are not).");
  const QString Run = QStringLiteral("\u0411\u0435\u0433_run");
  struct {
    std::initializer_list<int> Node;
    QAction* TAppForm::*Action;
    QString Answer;
    QString Message;
  } Cases[] = {
      {{0}, &TAppForm::actAnimRename, Run, QStringLiteral("Not renamed: the name \"") + Run + QStringLiteral("\" holds \"\u0411")},
      {{0, 0}, &TAppForm::actAnimPartRename, QStringLiteral("Bip\u20AC"),
       QStringLiteral("Not renamed: the name \"Bip\u20AC\" holds \"\u20AC")},
      {{}, &TAppForm::actAnimAdd, Run, QStringLiteral("Not added: the name \"") + Run + QStringLiteral("\" holds \"\u0411")},
      {{1}, &TAppForm::actAnimPartAdd, QStringLiteral("\u0413\u043E\u043B\u043E\u0432\u0430"),
       QStringLiteral("Not added: the name \"\u0413\u043E\u043B\u043E\u0432\u0430\" holds \"\u0413")},
  };
  // The saved bytes before the cases let each refusal prove the pack is unchanged and not marked
  // modified.
  const Bytes Before = ifptest::Save(PackDoc());
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Message.toStdString());
    QTreeWidgetItem* N = Select(C.Node);
    const QString Text = N->text(0);
    Prompts.Log.clear();
    Prompts.InputAnswers = {C.Answer};
    // The member pointer picks the action of each case, from the node the case selects.
    Trigger(F.get()->*C.Action);
    EXPECT_EQ(Prompts.Messages(), QStringList{C.Message + Rule});
    EXPECT_EQ(F->StatusText(), C.Message + Rule);
    EXPECT_EQ(N->text(0), Text);
    EXPECT_EQ(ifptest::Save(PackDoc()), Before);
    EXPECT_FALSE(PackDoc().Modified);
  }
  // Latin-1 letters pass.
  Select({0});
  Prompts.Log.clear();
  Prompts.InputAnswers = {QStringLiteral("caf\u00E9_ni\u00F1o")};
  Trigger(F->actAnimRename);
  EXPECT_EQ(Errors(), "");
  // Latin-1 letters are stored as single bytes, 0xE9 and 0xF1, and the node shows them decoded
  // again.
  EXPECT_EQ(PackDoc().GetAnim(0)->Name, "caf\xE9_ni\xF1o");
  EXPECT_EQ(Root()->child(0)->text(0), QStringLiteral("caf\u00E9_ni\u00F1o"));
  EXPECT_TRUE(PackDoc().Modified);
}

TEST_F(AnimTree, AFrameNodeKeepsItsFrameThroughASave) {
  OpenMan("walk.ifp", ifptest::UnsortedFixture());  // frames at 0.5, 0 and 0.25
  QTreeWidgetItem* PartNode = Select({0, 0});
  EXPECT_EQ(Texts(PartNode), (QStringList{"Time: 0.5", "Time: 0", "Time: 0.25"}));
  // Selecting frame 0 (time 0.5) fills every level again; its parent is taken as the part node
  // rebuilt on the way.
  PartNode = Select({0, 0, 0})->parent();  // the way down fills every level again
  TModelPartAnimFrame* Half = PackDoc().GetAnim(0)->GetPart(0)->GetFrame(0);
  // The pitch is only typed, so the save must leave the box text as it is.
  F->PitchEdit->setText(QStringLiteral("33"));  // typed, not applied yet
  SaveAs(Path);
  // The save put the frames in time order, and so the nodes.
  EXPECT_EQ(Texts(PartNode), (QStringList{"Time: 0", "Time: 0.25", "Time: 0.5"}));
  // The frame object itself moved to index 2 with the sort; the current node followed it to child
  // 2.
  EXPECT_EQ(PackDoc().GetAnim(0)->GetPart(0)->GetFrame(2), Half);
  EXPECT_EQ(F->AnimView->currentItem(), PartNode->child(2));
  EXPECT_EQ(F->PitchEdit->text(), QStringLiteral("33"));
  F->TimeEdit->setText(QStringLiteral("0.75"));
  Trigger(F->actAnimFrameApply);
  const TModelPartAnim* P = PackDoc().GetAnim(0)->GetPart(0);
  EXPECT_EQ(P->GetFrame(0)->Time, 0.0f);
  EXPECT_EQ(P->GetFrame(1)->Time, 0.25f);
  // Apply reached the moved frame: 0.75 and the typed 33 degrees, in radians, land on it while the
  // other two keep their times.
  EXPECT_EQ(Half->Time, 0.75f);
  EXPECT_NEAR(Half->Euler.x, 33 * M_PI / 180, 1e-6);
  // Delete takes the selected frame, the moved one, leaving the frames at 0 and 0.25.
  Trigger(F->actAnimFrameDelete);
  ASSERT_EQ(P->FrameCount, 2);
  EXPECT_EQ(P->GetFrame(0)->Time, 0.0f);
  EXPECT_EQ(P->GetFrame(1)->Time, 0.25f);
  EXPECT_EQ(Errors(), "");
}

TEST_F(AnimTree, RotationOnlyPartsKeepOnlyRotationAndTime) {
  OpenMan();
  Select({0, 0, 1});
  SetBoxes("0.5", "0", "0", "30");
  F->xScaleEdit->setText(QStringLiteral("2"));
  F->xTransEdit->setText(QStringLiteral("7"));
  Trigger(F->actAnimFrameApply);
  const TModelPartAnimFrame& Fr = *PackDoc().GetAnim(0)->GetPart(0)->GetFrame(1);
  // In memory the rotation-only part holds the typed scale and translation.
  EXPECT_EQ(Fr.Scale.x, 2.0f);
  EXPECT_EQ(Fr.Translation.x, 7.0f);
  const D3DXQUATERNION Rot = Fr.Rotation;
  SaveAs(Dir.File("out.ifp"));
  TAnimPack Back;
  Back.LoadFromFile(Dir.File("out.ifp"));
  const TModelPartAnimFrame& B = *Back.GetAnim(0)->GetPart(0)->GetFrame(1);
  // After a save and reload only rotation and time survive: scale returns to 1 and translation to
  // 0.
  EXPECT_EQ(B.Scale.x, 1.0f);
  EXPECT_EQ(B.Translation.x, 0.0f);
  EXPECT_EQ(B.Time, 0.5f);
  EXPECT_NEAR(B.Rotation.z, Rot.z, 1e-6);
  EXPECT_NEAR(B.Rotation.w, Rot.w, 1e-6);
  // A part that stores translation keeps it.
  Select({0, 1, 0});
  SetBoxes("0.25");
  F->xTransEdit->setText(QStringLiteral("9"));
  Trigger(F->actAnimFrameApply);
  SaveAs(Dir.File("out2.ifp"));
  TAnimPack Back2;
  Back2.LoadFromFile(Dir.File("out2.ifp"));
  EXPECT_EQ(Back2.GetAnim(0)->GetPart(1)->GetFrame(0)->Translation.x, 9.0f);
}

}  // namespace

namespace {

// Each command that changes the package ends with a status text saying what it did.
TEST_F(AnimTree, EveryCommandSaysWhatItDid) {
  OpenMan();
  // The steps run in order on one document: animation 3 is the jump added first, and the frame
  // added at 0.25 becomes Bip01's third node.
  const struct {
    const char* What;
    std::initializer_list<int> Node;
    QAction* TAppForm::*Action;
    const char* Answer;  // for the name boxes
    const char* Status;
  } Steps[] = {
      {"add animation", {}, &TAppForm::actAnimAdd, "jump", "Added animation jump"},
      {"rename animation", {3}, &TAppForm::actAnimRename, "leap", "Renamed animation to leap"},
      {"add part", {3}, &TAppForm::actAnimPartAdd, "Head", "Added part Head to animation leap"},
      {"rename part", {3, 0}, &TAppForm::actAnimPartRename, "Neck", "Renamed part to Neck"},
      {"add frame", {0, 0}, &TAppForm::actAnimFrameAdd, nullptr, "Added a frame at time 0.25 to part Bip01"},
      {"apply frame", {0, 0, 2}, &TAppForm::actAnimFrameApply, nullptr,
       "Applied the boxes to the frame at time 0.25 of part Bip01"},
      {"delete frame", {0, 0, 2}, &TAppForm::actAnimFrameDelete, nullptr, "Deleted the frame at time 0.25 of part Bip01"},
      {"delete part", {3, 0}, &TAppForm::actAnimPartDelete, nullptr, "Deleted part Neck"},
      {"delete animation", {3}, &TAppForm::actAnimDelete, nullptr, "Deleted animation leap"},
  };
  for (const auto& S : Steps) {
    SCOPED_TRACE(S.What);
    Select(S.Node);
    SetBoxes("0.25");
    if (S.Answer) Prompts.InputAnswers = {QString::fromLatin1(S.Answer)};
    // A stale status is set before each command so the expected text can only come from that
    // command.
    F->SetStatusText(QStringLiteral("left over"));
    Trigger(F.get()->*S.Action);
    EXPECT_EQ(F->StatusText(), QString::fromLatin1(S.Status));
  }
  // Adding and then deleting animation 3 leaves the three animations of the fixture.
  EXPECT_EQ(PackDoc().Count, 3);
  EXPECT_EQ(Errors(), "");
}

}  // namespace
