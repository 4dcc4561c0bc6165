// The two model preview set-ups: an entry of an archive and a model file,
// each with its companion dictionary, the frame list and the view window.
#include <sys/stat.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <random>

#include "previewfixture.h"

using namespace previewfix;
using namespace modelfix;
using testutil::ReadFile;
using testutil::WriteFile;

namespace {

// A car of two frames: the body on the root frame, a door below it.
TModel Car() {
  TModel M;
  M.Frames = {{"car"}, {"door", 0, {0, 0, 0}}};
  M.Geometries = {CoverTriangle("body")};
  M.Atomics = {{0, 0}};
  return M;
}

// An 8-bit dictionary of one texture of one colour.
Bytes Paint(int R, int G, int B, const std::string& Name = "body") { return Dictionary({Texture8(Name, 4, 4, R, G, B)}); }

class Setup : public PreviewWindow {
 protected:
  bool Red(const QImage& I) { return IsColour(At(I, 0, 0), 255, 0, 0); }
  bool White(const QImage& I) { return IsColour(At(I, 0, 0), 255, 255, 255); }
  bool Empty(const QImage& I) { return IsColour(At(I, 0, 0), 0, 0, 0); }
};

TEST_F(Setup, ArchiveEntryTakesTheDictionaryOfItsOwnName) {
  const std::string Img = Dir.File("cars.img");
  // An earlier entry whose name only ends in the wanted one is not the companion.
  WriteV1With(Img, {{"xcar.txd", Paint(0, 255, 0)}, {"car.dff", Model(Car())}, {"CAR.TXD", Paint(255, 0, 0)}});
  const Bytes Before = ReadFile(Img), DirBefore = ReadFile(ImgDirPath(Img));
  Open(Img);
  Select({1});
  EXPECT_EQ(Messages(), 0);
  ASSERT_TRUE(F->Model);
  EXPECT_TRUE(F->ModelTextured);
  EXPECT_TRUE(GLWindow->isVisible());
  EXPECT_EQ(GLWindow->ViewDC->parentWidget(), GLWindow);
  EXPECT_EQ(GLWindow->ViewDepth, -30);  // from the depth bar
  EXPECT_EQ(FrameRows(), QStringList{"car"});
  EXPECT_EQ(TickedFrames(), std::vector<int>{0});
  // The 8-bit texture went up as DXT1; the archive kept its own bytes.
  ASSERT_EQ(F->Model->Textures.size(), 1u);
  ASSERT_EQ(F->Model->Textures[0]->Textures.size(), 1u);
  EXPECT_EQ(F->Model->Textures[0]->Textures[0].Depth, 16);
  EXPECT_EQ(F->Model->Textures[0]->Textures[0].Compression, 1);
  EXPECT_TRUE(Red(Frame()));
  EXPECT_EQ(ReadFile(Img), Before);
  EXPECT_EQ(ReadFile(ImgDirPath(Img)), DirBefore);
}

// An 8 x 8 paletted texture: its left half palette entry 0 (red, opaque),
// its right half entry 1 (green, fully transparent).
TTex HalfClear(const std::string& Name, bool FourBit) {
  TTex T = Texture8(Name, 8, 8, 255, 0, 0);
  T.Palettes[0][4] = 0, T.Palettes[0][5] = 255, T.Palettes[0][6] = 0, T.Palettes[0][7] = 0;
  for (size_t I = 0; I < 64; ++I) T.Levels[0][I] = I % 8 >= 4;
  if (FourBit) {
    T.Raster = 0x4000;
    T.Palettes[0].resize(128);  // 32 colours, one index a byte
  }
  return T;
}

TEST_F(Setup, TransparentPaletteEntriesDrawTransparentWithAlphaOn) {
  TModel Eight = Car(), Four = Car();
  Eight.Geometries[0].Materials = {"eight"};
  Four.Geometries[0].Materials = {"four"};
  const std::string Img = Dir.File("fence.img");
  WriteV1With(Img, {{"eight.dff", Model(Eight)}, {"four.dff", Model(Four)},
                    {"eight.txd", Dictionary({HalfClear("eight", false)})},
                    {"four.txd", Dictionary({HalfClear("four", true)})}});
  Open(Img);
  for (int Row : {0, 1}) {
    Select({Row});
    ASSERT_TRUE(F->Model) << Row;
    for (const char* Item : {"Texture", "Alpha"})
      GLWindow->SetupCLB->findItems(QString::fromLatin1(Item), Qt::MatchExactly)[0]->setCheckState(Qt::Checked);
    GLWindow->SetClearColor(clBlue);
    QImage I = Frame();
    EXPECT_TRUE(IsColour(At(I, -0.5f, 0), 255, 0, 0)) << Row;
    EXPECT_TRUE(IsColour(At(I, 0.5f, 0), 0, 0, 255)) << Row << ": the background shows through";
    GLWindow->SetupCLB->findItems(QStringLiteral("Alpha"), Qt::MatchExactly)[0]->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(IsColour(At(Frame(), 0.5f, 0), 255, 0, 0)) << Row;
  }
  EXPECT_EQ(Messages(), 0);
}

TEST_F(Setup, ArchiveEntryWithoutUsableTextures) {
  const std::string Img = Dir.File("bare.img");
  WriteV1With(Img, {{"plain.dff", Model(Car())}, {"empty.dff", Model(Car())}, {"empty.txd", Dictionary({})}});
  Open(Img);
  Select({0});  // no companion
  ASSERT_TRUE(F->Model);
  EXPECT_FALSE(F->ModelTextured);
  EXPECT_TRUE(White(Frame()));
  Select({1});  // a companion with no textures: drawn untextured, no error
  ASSERT_TRUE(F->Model);
  EXPECT_TRUE(F->ModelTextured);
  EXPECT_TRUE(White(Frame()));
  EXPECT_EQ(Messages(), 0);
}

TEST_F(Setup, NoModelPreviewOnVersionTwoOrWithPreviewOff) {
  const std::string V2 = Dir.File("v2.img"), V1 = Dir.File("v1.img");
  WriteV2With(V2, {{"car.dff", Model(Car())}, {"car.txd", Paint(255, 0, 0)}});
  WriteV1With(V1, {{"car.dff", Model(Car())}});
  Open(V2);
  Select({0});
  EXPECT_FALSE(F->Model);
  EXPECT_FALSE(GLWindow->isVisible());
  Open(V1);
  F->actPreview->trigger();
  EXPECT_FALSE(F->PreviewEnabled);
  Select({0});
  EXPECT_FALSE(F->Model);
  F->actPreview->trigger();
  Select({0});
  EXPECT_TRUE(F->Model);
}

TEST_F(Setup, DamagedEntryFailsQuietlyAndLeavesNothingToDraw) {
  Bytes Cut = Model(Car());
  Cut.resize(Cut.size() / 2);
  Bytes NoClump = Chunk(0x1234, Bytes(20, 1));
  const std::string Img = Dir.File("bad.img");
  WriteV1With(Img, {{"good.dff", Model(Car())}, {"cut.dff", Cut}, {"none.dff", NoClump}, {"cut.txd", Bytes(30, 7)}});
  Open(Img);
  for (int Bad : {1, 2}) {
    Select({0});
    ASSERT_TRUE(F->Model);
    ASSERT_EQ(FrameRows().size(), 1);
    F->SetStatusText(QString());
    Select({Bad});
    EXPECT_EQ(F->StatusText(), "Failed load model ...") << Bad;
    EXPECT_FALSE(F->Model) << Bad;
    EXPECT_TRUE(FrameRows().isEmpty()) << Bad;
    GLWindow->FrameBoxClick();  // recompiles from nothing
    EXPECT_TRUE(Empty(Frame())) << Bad;
  }
  EXPECT_EQ(Messages(), 0);
}

TEST_F(Setup, RootFramesAreListedTickedAndChooseWhatIsDrawn) {
  // Frame 0 hangs below frame 2: the rows are the two roots, in frame order.
  TModel M;
  M.Frames = {{"hub", 2, {0, 0, 0}}, {"left"}, {"right"}};
  M.Geometries = {Square(-0.5f, 0, 0.3f, ""), Square(0.5f, 0, 0.3f, "")};
  M.Atomics = {{1, 0}, {2, 1}};
  const std::string Img = Dir.File("two.img");
  WriteV1With(Img, {{"two.dff", Model(M)}});
  Open(Img);
  Select({0});
  EXPECT_EQ(FrameRows(), (QStringList{"left", "right"}));
  EXPECT_EQ(TickedFrames(), (std::vector<int>{1, 2}));
  QImage Both = Frame();
  EXPECT_TRUE(IsColour(At(Both, -0.5f, 0), 255, 255, 255));
  EXPECT_TRUE(IsColour(At(Both, 0.5f, 0), 255, 255, 255));
  GLWindow->FrameBox->item(1)->setCheckState(Qt::Unchecked);  // the list is compiled again
  QImage Left = Frame();
  EXPECT_TRUE(IsColour(At(Left, -0.5f, 0), 255, 255, 255));
  EXPECT_TRUE(IsColour(At(Left, 0.5f, 0), 0, 0, 0));
  GLWindow->FrameBox->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(IsColour(At(Frame(), -0.5f, 0), 0, 0, 0));
}

TEST_F(Setup, ModelFileIsDrawnInItsTabWithTheDictionaryBesideIt) {
  const std::string Path = Dir.File("car.dff"), Txd = Dir.File("car.txd");
  WriteFile(Path, Model(Car()));
  WriteFile(Txd, Paint(255, 0, 0));
  // Both only read: a model on a read-only disc previews.
  ::chmod(Path.c_str(), 0444);
  ::chmod(Txd.c_str(), 0444);
  const Bytes Before = ReadFile(Path), TxdBefore = ReadFile(Txd);
  F->InfoPanelVisible = false;
  Open(Path);
  EXPECT_EQ(Messages(), 0) << (Messages() ? Prompts.Messages().first().toStdString() : "");
  EXPECT_EQ(F->StatusText(), "Texture loaded..");
  ASSERT_TRUE(F->Model);
  EXPECT_TRUE(F->ModelTextured);
  // The rows are written whether the panel is shown or not.
  EXPECT_EQ(InfoRows(), (QStringList{"Frame0=car", "Frame1=door"}));
  EXPECT_EQ(FrameRows(), QStringList{"car"});
  // The model is drawn on the tab; the view window is a strip of controls under the main window.
  EXPECT_EQ(GLWindow->ViewDC->parentWidget(), F->ActiveSheet());
  EXPECT_EQ(GLWindow->SceneWidth, F->ActiveSheet()->width());
  EXPECT_EQ(GLWindow->SceneHeight, F->ActiveSheet()->height());
  EXPECT_TRUE(GLWindow->isVisible());
  EXPECT_EQ(GLWindow->height(), 173);
  EXPECT_EQ(GLWindow->width(), F->frameGeometry().width());
  EXPECT_EQ(GLWindow->frameGeometry().top(), F->frameGeometry().top() + F->frameGeometry().height());
  EXPECT_TRUE(Red(Frame()));
  // The model opened again gets a second tab and is read again.
  Open(Path);
  EXPECT_EQ(F->TabCount(), 2);
  EXPECT_EQ(F->PageCtrl->currentIndex(), 1);
  EXPECT_EQ(F->StatusText(), "Texture loaded..");
  EXPECT_EQ(Messages(), 0);
  EXPECT_EQ(ReadFile(Path), Before);
  EXPECT_EQ(ReadFile(Txd), TxdBefore);
}

TEST_F(Setup, ModelFileWithoutDictionaryAndBrokenFiles) {
  const std::string Plain = Dir.File("plain.dff");
  WriteFile(Plain, Model(Car()));
  F->SetStatusText(QStringLiteral("before"));
  Open(Plain);
  EXPECT_EQ(Messages(), 0);
  EXPECT_EQ(F->StatusText(), QString());  // the new tab's own: no texture was loaded
  EXPECT_FALSE(F->ModelTextured);
  EXPECT_TRUE(White(Frame()));
  // A dictionary that cannot be read: the error names the model, in the bar too.
  const std::string Broken = Dir.File("broken.dff");
  WriteFile(Broken, Model(Car()));
  WriteFile(Dir.File("broken.txd"), Bytes(10, 3));
  Open(Broken);
  ASSERT_EQ(Messages(), 1);
  EXPECT_TRUE(Prompts.Messages().last().contains(QString::fromStdString(Broken)));
  EXPECT_TRUE(Prompts.Messages().last().startsWith(F->StatusText())) << F->StatusText().toStdString();
  EXPECT_FALSE(F->Model);
  EXPECT_TRUE(FrameRows().isEmpty());
  // A file that holds no model.
  const std::string Junk = Dir.File("junk.dff");
  WriteFile(Junk, Chunk(0x99, Bytes(4, 0)));
  Open(Junk);
  ASSERT_EQ(Messages(), 2);
  EXPECT_TRUE(Prompts.Messages().last().contains(QString::fromStdString(Junk)));
  EXPECT_FALSE(F->Model);
}

TEST_F(Setup, SecondModelFileKeepsTheViewWhereItIs) {
  const std::string A = Dir.File("a.dff"), B = Dir.File("b.dff"), C = Dir.File("c.dff");
  WriteFile(A, Model(Car()));
  WriteFile(B, Model(OneFrame(Square(0.5f, 0, 0.3f, ""), "second")));
  WriteFile(C, Model(OneFrame(Square(-0.5f, 0, 0.3f, ""), "third")));
  Open(A);
  TTabSheet* First = F->ActiveSheet();
  GLWindow->AngleX = 33;
  Open(B);
  EXPECT_NE(F->ActiveSheet(), First);
  EXPECT_EQ(GLWindow->ViewDC->parentWidget(), First);  // the context stays on the first tab
  EXPECT_EQ(GLWindow->AngleX, 33);
  EXPECT_EQ(FrameRows(), QStringList{"second"});
  EXPECT_TRUE(IsColour(At(Frame(), 0.5f, 0), 255, 255, 255));
  // With the first tab closed the view would draw nowhere: the next model takes its own tab.
  F->PageCtrl->setCurrentWidget(First);
  F->actClose->trigger();
  EXPECT_FALSE(GLWindow->ViewDC);
  EXPECT_EQ(FrameRows(), QStringList{"second"});  // closing a model tab keeps the model
  ASSERT_TRUE(F->Model);
  Open(C);
  EXPECT_EQ(GLWindow->ViewDC->parentWidget(), F->ActiveSheet());
  EXPECT_TRUE(IsColour(At(Frame(), -0.5f, 0), 255, 255, 255));
  EXPECT_EQ(Messages(), 0);
}

TEST_F(Setup, EntryAfterAModelFileDrawsInTheViewWindowAgain) {
  const std::string Path = Dir.File("car.dff"), Img = Dir.File("cars.img");
  WriteFile(Path, Model(Car()));
  WriteV1With(Img, {{"car.dff", Model(Car())}});
  Open(Path);
  ASSERT_EQ(GLWindow->ViewDC->parentWidget(), F->ActiveSheet());
  Open(Img);
  Select({0});
  EXPECT_EQ(GLWindow->ViewDC->parentWidget(), GLWindow);
  EXPECT_EQ(GLWindow->SceneWidth, GLWindow->ViewDC->width());
  EXPECT_TRUE(White(Frame()));
}

TEST_F(Setup, AModelTabClosedThenAnEntryPreviewedDrawsInTheViewWindow) {
  const std::string Path = Dir.File("car.dff"), Img = Dir.File("cars.img");
  WriteFile(Path, Model(Car()));
  WriteFile(Dir.File("car.txd"), Paint(0, 255, 0));
  WriteV1With(Img, {{"car.dff", Model(Car())}, {"car.txd", Paint(255, 0, 0)}});
  Open(Path);
  ASSERT_TRUE(F->Model);
  ASSERT_EQ(GLWindow->ViewDC->parentWidget(), F->ActiveSheet());
  F->actClose->trigger();
  EXPECT_EQ(F->TabCount(), 0);
  EXPECT_FALSE(GLWindow->ViewDC);
  for (int I = 0; I < 3; ++I) GLWindow->DrawTimerTimer();  // nowhere to draw: nothing happens
  Open(Img);
  Select({0});
  EXPECT_EQ(Messages(), 0) << Prompts.Messages().join("|").toStdString();
  ASSERT_TRUE(F->Model);
  ASSERT_TRUE(GLWindow->ViewDC);
  EXPECT_EQ(GLWindow->ViewDC->parentWidget(), GLWindow);
  // No longer the strip that held only the controls: the model drawn at the
  // middle of the view lies above them, where it can be seen.
  EXPECT_FALSE(GLWindow->IsStrip());
  EXPECT_GT(GLWindow->ControlBox->y(), GLWindow->height() / 2);
  EXPECT_EQ(GLWindow->SceneHeight, GLWindow->ViewDC->height());
  EXPECT_TRUE(Red(Frame()));
  const int Shown = GLWindow->FramesShown;
  GLWindow->DrawTimerTimer();
  EXPECT_EQ(GLWindow->FramesShown, Shown + 1);
  EXPECT_FALSE(GLWindow->ViewDC->Frame().isNull());
}

// The width and height of the lit part of a frame.
QSize LitExtent(const QImage& I) {
  int X0 = I.width(), X1 = -1, Y0 = I.height(), Y1 = -1;
  for (int Y = 0; Y < I.height(); ++Y)
    for (int X = 0; X < I.width(); ++X)
      if (qGray(I.pixel(X, Y)) > 128) X0 = std::min(X0, X), X1 = std::max(X1, X), Y0 = std::min(Y0, Y), Y1 = std::max(Y1, Y);
  return X1 < 0 ? QSize() : QSize(X1 - X0 + 1, Y1 - Y0 + 1);
}

// A square drawn at two sizes of the window around the canvas: the frame
// has the canvas's size and the square stays square.
TEST_F(Setup, ModelKeepsItsProportionsAtEverySizeOfTheCanvas) {
  const std::string Path = Dir.File("box.dff"), Img = Dir.File("box.img");
  const Bytes Box = Model(OneFrame(Square(0, 0, 0.5f, ""), "box"));
  WriteFile(Path, Box);
  WriteV1With(Img, {{"box.dff", Box}});
  auto Check = [this](const char* Where) {
    QApplication::processEvents();
    const QImage I = Frame();
    EXPECT_EQ(I.size(), GLWindow->ViewDC->size()) << Where;
    const QSize Lit = LitExtent(I);
    ASSERT_GT(Lit.height(), 20) << Where;
    EXPECT_NEAR(double(Lit.width()) / Lit.height(), 1.0, 0.05) << Where << ": " << Lit.width() << " x " << Lit.height();
  };
  // A model file opened while the main window is not at its first size.
  F->resize(900, 520);
  QApplication::processEvents();
  Open(Path);
  ASSERT_EQ(GLWindow->ViewDC->parentWidget(), F->ActiveSheet());
  Check("model tab");
  F->resize(560, 760);
  Check("model tab, resized");
  // The view window likewise.
  Open(Img);
  Select({0});
  ASSERT_EQ(GLWindow->ViewDC->parentWidget(), GLWindow);
  Check("view window");
  GLWindow->resize(900, 400);
  Check("view window, resized");
  EXPECT_EQ(Messages(), 0);
}

// A frame is drawn only where it can be seen: not on a model tab behind
// another tab or in a minimised window, not in a closed view window.
TEST_F(Setup, TheViewDrawsOnlyWhereItCanBeSeen) {
  const std::string Path = Dir.File("car.dff"), Other = Dir.File("other.dff"), Img = Dir.File("cars.img");
  WriteFile(Path, Model(Car()));
  WriteFile(Other, Model(OneFrame(Square(0.5f, 0, 0.3f, ""), "other")));
  WriteV1With(Img, {{"car.dff", Model(Car())}});
  // One tick: the frames shown so far and whether the timer still runs.
  auto Tick = [](int Frames, bool Running) {
    GLWindow->DrawTimerTimer();
    return GLWindow->FramesShown == Frames && GLWindow->DrawTimer->isActive() == Running;
  };
  Open(Path);
  TTabSheet* ModelTab = F->ActiveSheet();
  GLWindow->RotCB->click();
  ASSERT_FALSE(GLWindow->AutoRotate);
  GLWindow->DrawTimerTimer();
  const int Still = GLWindow->FramesShown;
  EXPECT_TRUE(Tick(Still, false));
  // A new model drawn in the same view, rotation off: one frame.
  Open(Other);
  F->PageCtrl->setCurrentWidget(ModelTab);
  QApplication::processEvents();
  EXPECT_TRUE(GLWindow->DrawTimer->isActive());
  EXPECT_TRUE(Tick(Still + 1, false));
  EXPECT_TRUE(Tick(Still + 1, false));
  // Turning, but behind another tab, and with the main window minimised.
  GLWindow->RotCB->click();
  ASSERT_TRUE(GLWindow->AutoRotate);
  Open(Img);
  EXPECT_TRUE(Tick(Still + 1, false));
  F->PageCtrl->setCurrentWidget(ModelTab);
  EXPECT_TRUE(Tick(Still + 2, true));
  F->showMinimized();
  EXPECT_TRUE(Tick(Still + 2, false));
  F->showNormal();
  EXPECT_TRUE(Tick(Still + 3, true));
  // An entry drawn in the view window; then the window closed.
  F->PageCtrl->setCurrentIndex(F->TabCount() - 1);
  Select({0});
  ASSERT_EQ(GLWindow->ViewDC->parentWidget(), GLWindow);
  const int Entry = GLWindow->FramesShown;
  EXPECT_TRUE(Tick(Entry + 1, true));
  GLWindow->close();
  EXPECT_TRUE(Tick(Entry + 1, false));
  EXPECT_EQ(Messages(), 0);
}

// An archive the user may not write previews its model and dictionary
// entries like any other, and nothing is written beside it or into it.
TEST_F(Setup, AReadOnlyArchivePreviewsAndWritesNothing) {
  const std::string Disc = Sub("disc"), Img = Disc + "/disc.img";
  WriteV1With(Img, {{"car.dff", Model(Car())}, {"car.txd", Paint(255, 0, 0)}});
  ::chmod(Img.c_str(), 0444);
  ::chmod(ImgDirPath(Img).c_str(), 0444);
  const Bytes Before = ReadFile(Img), DirBefore = ReadFile(ImgDirPath(Img));
  const auto Files = fx::Listing(Disc);
  Open(Img);
  ASSERT_TRUE(F->ActiveSheet()->ReadOnly);
  Select({0});
  ASSERT_TRUE(F->Model);
  EXPECT_TRUE(F->ModelTextured);
  EXPECT_TRUE(Red(Frame()));
  Select({1});
  ASSERT_TRUE(F->TxdDocs[F->ActiveSlot()]);
  EXPECT_EQ(F->ItemBox->count(), 1);
  EXPECT_EQ(Messages(), 0) << Prompts.Messages().join("|").toStdString();
  F->actCloseExecute();
  EXPECT_EQ(ReadFile(Img), Before);
  EXPECT_EQ(ReadFile(ImgDirPath(Img)), DirBefore);
  EXPECT_EQ(fx::Listing(Disc), Files);
  ::chmod(Img.c_str(), 0644);
  ::chmod(ImgDirPath(Img).c_str(), 0644);
}

// Cut and bit-flipped models and dictionaries through both set-ups: a clear
// status or message each time, never a crash or a read outside a buffer.
TEST_F(Setup, DamagedModelsAndDictionariesThroughBothSetUps) {
  TModel M = Car();
  M.Geometries.push_back(Square(0, 0, 1, "body"));
  M.Geometries[1].Strips = true;
  M.Geometries[1].Splits = {{0, {0, 1, 3, 2}}};
  M.Atomics.push_back({1, 1});
  const Bytes GoodModel = Model(M);
  const Bytes GoodTxd = Dictionary({Texture8("body", 8, 8, 1, 2, 3), SolidDxt1("other", 4, 5, 6, 8, 8),
                                    Texture32("t", 2, 2, Bytes(16, 9))});
  std::mt19937 Rng(7);
  auto Damage = [&Rng](Bytes B) {
    if (Rng() % 3 == 0) {
      B.resize(Rng() % B.size());
    } else {
      for (int I = 0, N = 1 + int(Rng() % 4); I < N; ++I) B[Rng() % B.size()] ^= uint8_t(1u << (Rng() % 8));
    }
    return B;
  };
  constexpr int kRounds = 30;
  std::vector<TNamed> Entries;
  for (int I = 0; I < kRounds; ++I) {
    Entries.push_back({"m" + std::to_string(I) + ".dff", I % 2 ? Damage(GoodModel) : GoodModel});
    Entries.push_back({"m" + std::to_string(I) + ".txd", I % 2 ? GoodTxd : Damage(GoodTxd)});
  }
  const std::string Img = Dir.File("damaged.img");
  WriteV1With(Img, Entries);
  Open(Img);
  for (int I = 0; I < kRounds; ++I) {
    F->SetStatusText(QString());
    Select({2 * I});
    EXPECT_TRUE(F->Model ? F->StatusText().isEmpty() : F->StatusText() == "Failed load model ...") << I;
    F->BuildModelList();
    Frame();
  }
  EXPECT_EQ(Messages(), 0);
  for (int I = 0; I < kRounds; ++I) {
    const std::string Path = Dir.File("f" + std::to_string(I) + ".dff");
    WriteFile(Path, I % 2 ? Damage(GoodModel) : GoodModel);
    WriteFile(Dir.File("f" + std::to_string(I) + ".txd"), I % 2 ? GoodTxd : Damage(GoodTxd));
    const int Before = Messages();
    Open(Path);
    if (Messages() > Before) {
      EXPECT_TRUE(Prompts.Messages().last().contains(QString::fromStdString(Path))) << I;
      EXPECT_FALSE(F->Model) << I;
    } else {
      EXPECT_TRUE(F->Model) << I;
    }
    Frame();
  }
}

}  // namespace
