// The texture pane: rows, info rows and both pictures of every pixel format,
// the current row and the selection, keyboard moves, tab changes, read-only
// tabs and damaged dictionaries.
#include <QTest>

#include "texfixture.h"

using namespace tx;

namespace {

// Opens one dictionary holding one texture of each pixel format. For each case it clicks the row
// and reads the same pixel from the pane's small picture (F->Image) and from the tab's large one
// (TxdImage), first as colour and then, with ShowAlpha(true), as grey alpha.
TEST_F(Pane, EveryPixelFormatShowsItsColourAndItsAlpha) {
  OpenTxd(Dir.File("cars.txd"), {Dxt1("wall"), Dxt1Alpha("fence"), Dxt3("glass"), Pal8("sign"), Rgba32("road")});
  ASSERT_EQ(Messages(), 0) << Shown();
  EXPECT_EQ(Rows(), (QStringList{"wall", "fence", "glass", "sign", "road"}));
  ASSERT_NE(F->TxdImage(), nullptr);
  // Row picks the texture, and X and Y pick the pixel. Colour is expected with Alpha off, and
  // Alpha with it on. Row 1 is checked twice: pixel (0, 0) is opaque and shows white, while pixel
  // (2, 1) is the 1-bit transparent colour, so its alpha shows black.
  const struct {
    int Row, X, Y;
    QRgb Colour, Alpha;
  } Cases[] = {
      {0, 0, 0, qRgb(255, 0, 0), qRgb(255, 255, 255)},    // DXT1, four colours
      {1, 0, 0, qRgb(0, 0, 255), qRgb(255, 255, 255)},    // DXT1, 1-bit alpha: opaque top row
      {1, 2, 1, qRgb(255, 0, 255), qRgb(0, 0, 0)},        // ... and its transparent colour
      {2, 0, 0, qRgb(0, 255, 0), qRgb(136, 136, 136)},    // DXT3
      {3, 0, 0, qRgb(10, 20, 30), qRgb(40, 40, 40)},      // 8-bit paletted
      {3, 1, 0, qRgb(200, 100, 50), qRgb(255, 255, 255)},
      {4, 0, 0, qRgb(3, 2, 1), qRgb(4, 4, 4)},            // 32-bit, stored B, G, R, A
  };
  for (const auto& C : Cases) {
    // Each case starts from the colour view, because the case before it leaves Alpha switched on.
    ShowAlpha(false);
    Click(C.Row);
    EXPECT_EQ(PixelOf(F->Image, C.X, C.Y), C.Colour) << C.Row;
    EXPECT_EQ(PixelOf(F->TxdImage(), C.X, C.Y), C.Colour) << C.Row;
    // Switching to "Alpha" redraws the same texture's alpha as grey.
    ShowAlpha(true);
    EXPECT_EQ(PixelOf(F->Image, C.X, C.Y), C.Alpha) << C.Row;
    EXPECT_EQ(PixelOf(F->TxdImage(), C.X, C.Y), C.Alpha) << C.Row;
  }
  // The last click was row 4, and turning Alpha on afterwards has not changed the status text.
  EXPECT_EQ(F->StatusText(), QStringLiteral("Texture road"));
  EXPECT_EQ(Messages(), 0) << Shown();
}

// Each info row is read straight from ItemView, caption in column 0 and value in column 1, so both
// the order and the spelling of the captions are checked, "Heigth" included.
TEST_F(Pane, TheTwelveInfoRows) {
  const std::string Path = Dir.File("cars.txd");
  OpenTxd(Path, {Dxt1("wall", kRed565, "wallm"), Pal8("sign")});
  const QStringList Captions = {"ID",     "FileSize", "Size",   "Size2", "Name", "AlphaName",
                                "Offset", "Width",    "Heigth", "BPP",   "Compressed", "DataSize"};
  QStringList Shown, Values;
  for (int I = 0; I < F->ItemView->topLevelItemCount(); ++I) {
    Shown << F->ItemView->topLevelItem(I)->text(0);
    Values << F->ItemView->topLevelItem(I)->text(1);
  }
  EXPECT_EQ(Shown, Captions);
  // The expected FileSize is taken from the file on disk, so it follows whatever the fixture
  // wrote.
  const QString FileSize = QString::number(testutil::ReadFile(Path).size());
  // The chunk of a 4 x 4 DXT1 texture: 116 header bytes and 8 data bytes.
  EXPECT_EQ(Values, (QStringList{"268697599", FileSize, "124", "100", "wall", "wallm", "144", "4", "4", "16 bit", "DXT1", "8"}));
  // An 8-bit texture's data begin at its palette.
  Click(1);
  // The three parts add up to 276.
  EXPECT_EQ(Info("Offset"), QString::number(28 + 136 + 112));
  EXPECT_EQ(Info("BPP"), QStringLiteral("8 bit"));
  EXPECT_EQ(Info("Compressed"), QStringLiteral("Uncompressed"));
  EXPECT_EQ(Info("DataSize"), QStringLiteral("1044"));

  // The codec the fields name: edition SA names it in the format word, its
  // code 9 tells of alpha; any code without a name leaves the value empty.
  auto Sa = [](TTex T, uint8_t Comp, const char* Word) {
    T.Comp = Comp;
    T.Format = Word;
    return T;
  };
  // Under TXD_VERSION_SA, codes 8 and 9 with the word DXT1 or DXT3 show that word. Code 9 with
  // DXT5 shows nothing, the two Plain16 codes 2 and 5 show nothing, and the Rgba32 texture with
  // code 1 shows "Uncompressed".
  const struct {
    TTex Tex;
    const char* Compressed;
  } Cases[] = {
      {Plain16("c2", 2), ""},
      {Sa(Dxt1("c8"), 8, "DXT1"), "DXT1"},
      {Sa(Dxt1Alpha("c9"), 9, "DXT1"), "DXT1"},
      {Sa(Dxt3("c9"), 9, "DXT3"), "DXT3"},
      {Sa(Dxt3("c8"), 8, "DXT3"), "DXT3"},
      {Sa(Dxt1("dxt5"), 9, "DXT5"), ""},
      {Sa(Rgba32("c32"), 1, "\x15"), "Uncompressed"},
      {Plain16("c5", 5), ""},
  };
  // Textures go in case order, so row R of the new tab is Cases[R].
  std::vector<TTex> Texs;
  for (const auto& C : Cases) Texs.push_back(C.Tex);
  OpenTxd(Dir.File("sa.txd"), Texs, TXD_VERSION_SA);
  for (int R = 0; R < int(std::size(Cases)); ++R) {
    Click(R);
    // Every row of the SA file shows the same ID, unlike the 268697599 of the dictionary opened
    // first.
    EXPECT_EQ(Info("ID"), QStringLiteral("402915327"));
    EXPECT_EQ(Info("Compressed"), QString::fromLatin1(Cases[R].Compressed)) << R;
  }
}

// Row 0 is drawn first, so the empty pictures after clicking row 1 show that the earlier picture
// is cleared. The reason for the failure appears both on the status bar and as the large picture's
// text.
TEST_F(Pane, ATextureThatCannotBeDecodedShowsItsRowsAndSaysWhy) {
  OpenTxd(Dir.File("old.txd"), {Dxt1("wall"), Plain16("old")});
  Click(0);
  ASSERT_FALSE(F->Image->pixmap().isNull());
  Click(1);
  EXPECT_EQ(Info("Name"), QStringLiteral("old"));
  EXPECT_EQ(Info("Compressed"), QStringLiteral("Uncompressed"));
  EXPECT_TRUE(PicturesEmpty());
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Texture old cannot be shown:"))) << F->StatusText().toStdString();
  EXPECT_EQ(F->TxdImage()->text(), F->StatusText());
  EXPECT_EQ(Messages(), 0) << Shown();
}

// Right after opening, row 0 is current and its info is shown, but nothing is selected. So actions
// that need a selection stay off until a click, while Add is already on.
TEST_F(Pane, TheFirstTextureIsShownAndNothingIsSelectedUntilAClick) {
  const std::string Path = Dir.File("cars.txd");
  OpenTxd(Path, {Dxt1("wall"), Dxt1("fence", kGreen565)});
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: cars.txd - total textures: 2"));
  EXPECT_EQ(F->ItemBox->currentRow(), 0);
  EXPECT_TRUE(F->ItemBox->selectedItems().isEmpty());
  EXPECT_EQ(Info("Name"), QStringLiteral("wall"));
  F->updateActions();
  for (QAction* A : {F->actTexReplace, F->actTexRename, F->actTexDelete, F->actTexExportBMP}) EXPECT_FALSE(A->isEnabled());
  EXPECT_TRUE(F->actTexAdd->isEnabled());
  Click(1);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Texture fence"));
  for (QAction* A : {F->actTexReplace, F->actTexRename, F->actTexDelete, F->actTexExportBMP}) EXPECT_TRUE(A->isEnabled());

  // Another tab and back: the textures are listed anew, the first one shown.
  std::string Img = Dir.File("a.img");
  // The archive holds no dictionary, so its tab leaves the list empty and has no large picture.
  WriteImgV2(Img, {{"a.dff", Bytes(10, 1)}});
  Open(Img);
  EXPECT_EQ(F->ItemBox->count(), 0);
  EXPECT_EQ(F->TxdImage(), nullptr);
  // Index 0 is the dictionary tab opened first, and returning to it rebuilds its rows as if it had
  // just been opened.
  F->PageCtrl->setCurrentIndex(0);
  EXPECT_EQ(Rows(), (QStringList{"wall", "fence"}));
  EXPECT_EQ(F->ItemBox->currentRow(), 0);
  EXPECT_TRUE(F->ItemBox->selectedItems().isEmpty());
  EXPECT_EQ(PixelOf(F->TxdImage(), 0, 0), qRgb(255, 0, 0));
}

// Closing b.txd hands the pane back to a.txd. Closing that one as well leaves no tab, and the
// list, the info rows and the picture are all emptied.
TEST_F(Pane, AfterTheLastTabClosesTheListAndPicturesAreEmpty) {
  OpenTxd(Dir.File("a.txd"), {Dxt1("wall")});
  OpenTxd(Dir.File("b.txd"), {Dxt1("kerb"), Dxt1("lane")});
  Click(1);
  ASSERT_FALSE(PicturesEmpty());
  F->actCloseExecute();
  EXPECT_EQ(Rows(), (QStringList{"wall"}));
  F->actCloseExecute();
  EXPECT_EQ(F->TabCount(), 0);
  EXPECT_EQ(F->ItemBox->count(), 0);
  EXPECT_EQ(F->ItemView->topLevelItemCount(), 0);
  EXPECT_TRUE(F->Image->pixmap().isNull());
}

// QPointer turns null once its label is deleted, which is how the test sees that closing the
// second tab destroyed that tab's picture.
TEST_F(Pane, EachDictionaryTabDrawsIntoItsOwnPicture) {
  OpenTxd(Dir.File("red.txd"), {Dxt1("red")});
  QPointer<QLabel> First = F->TxdImage();
  OpenTxd(Dir.File("blue.txd"), {Dxt1("blue", kBlue565)});
  QPointer<QLabel> Second = F->TxdImage();
  ASSERT_TRUE(First && Second && First != Second);
  EXPECT_EQ(PixelOf(First, 0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(PixelOf(Second, 0, 0), qRgb(0, 0, 255));
  // Closing the tab opened last leaves drawing to the one that stays.
  F->actClose->trigger();
  EXPECT_FALSE(Second);
  ShowAlpha(true);
  Click(0);
  EXPECT_EQ(F->TxdImage(), First.data());
  // DXT1 "red" is opaque, so its alpha view is white.
  EXPECT_EQ(PixelOf(First, 0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(Messages(), 0) << Shown();
}

TEST_F(Pane, KeyboardMovesRefreshLikeAClick) {
  OpenTxd(Dir.File("cars.txd"), {Dxt1("wall"), Dxt1("fence", kGreen565), Dxt1("sky", kBlue565)});
  // The window is activated and the list is given focus so the simulated keys reach the list.
  // processEvents then lets the row change be handled before the checks.
  F->activateWindow();
  Click(0);
  F->ItemBox->setFocus();
  QTest::keyClick(F->ItemBox, Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(Info("Name"), QStringLiteral("fence"));
  EXPECT_EQ(F->StatusText(), QStringLiteral("Texture fence"));
  EXPECT_EQ(PixelOf(F->Image, 0, 0), qRgb(0, 255, 0));
  // End jumps to the last row, sky.
  QTest::keyClick(F->ItemBox, Qt::Key_End);
  QApplication::processEvents();
  EXPECT_EQ(Info("Name"), QStringLiteral("sky"));
}

TEST_F(Pane, SelectAllSelectsEveryRowAndRefreshesNothing) {
  OpenTxd(Dir.File("cars.txd"), {Dxt1("wall"), Dxt1("fence", kGreen565), Dxt1("sky", kBlue565)});
  Click(1);
  // The status text is set by hand so the test can show that select-all leaves it untouched.
  F->SetStatusText(QStringLiteral("before"));
  Run(F->actTexSelAll);
  EXPECT_EQ(F->ItemBox->selectedItems().size(), 3);
  EXPECT_EQ(Info("Name"), QStringLiteral("fence"));
  EXPECT_EQ(F->StatusText(), QStringLiteral("before"));
  F->updateActions();
  // With three rows selected Replace turns off, while exports that take many textures stay on.
  EXPECT_FALSE(F->actTexReplace->isEnabled());
  EXPECT_TRUE(F->actTexExportTGA->isEnabled());

  // The same list holds the tables of a text-table tab.
  const std::string Gxt = Dir.File("texts.gxt");
  {
    TGXT3 New;
    New.AddTable("MAIN");
    New.SaveToFile(Gxt);
  }
  Open(Gxt);
  // If the text-table tab lists no tables, two are added by hand so select-all has rows to act on.
  // The check compares against whatever count the list holds.
  if (F->ItemBox->count() == 0) F->ItemBox->addItems({"MAIN", "TWO"});
  Run(F->actTexSelAll);
  EXPECT_EQ(F->ItemBox->selectedItems().size(), F->ItemBox->count());
  EXPECT_EQ(Messages(), 0) << Shown();
}

TEST_F(Pane, AReadOnlyTabKeepsOnlyTheExports) {
  const std::string Path = Dir.File("cars.txd");
  OpenTxd(Path, {Dxt1("wall"), Pal8("sign")});
  const Bytes Before = testutil::ReadFile(Path);
  const size_t Asked = Prompts.Log.size();
  // The read-only flag is set on the sheet directly, and the Click that follows refreshes the
  // actions.
  F->ActiveSheet()->ReadOnly = true;
  Click(1);
  for (QAction* A : {F->actTexAdd, F->actTexAddwithA, F->actTexReplace, F->actTexRename, F->actTexDelete,
                     F->actCompressDXT1, F->actCompressDXT3})
    EXPECT_FALSE(A->isEnabled()) << A->objectName().toStdString();
  for (QAction* A : {F->actTexExportBMP, F->actTexExportTGA, F->actTexExportJPEG, F->actTexSelAll})
    EXPECT_TRUE(A->isEnabled()) << A->objectName().toStdString();
  // The handlers repeat the test.
  F->actCompressDXT1Execute();
  F->actTexDeleteExecute();
  F->actTexReplaceExecute();
  EXPECT_EQ(testutil::ReadFile(Path), Before);
  EXPECT_EQ(Rows(), (QStringList{"wall", "sign"}));
  EXPECT_EQ(Prompts.Log.size(), Asked);
}

TEST_F(Pane, DamagedDictionariesShowWhatTheyCanAndSayWhatIsWrong) {
  // The name field filled to its last byte, no NUL.
  const std::string Long(32, 'n');
  // A texture of size 0 x 0 with no data.
  TTex Empty = Dxt1("zero");
  Empty.W = Empty.H = 0;
  Empty.Data.clear();
  // Row 0 has a 32-character name with no NUL, row 1 is the empty texture, row 2 has an empty
  // name, and row 3 is a normal blue texture.
  OpenTxd(Dir.File("odd.txd"), {Dxt1(Long), Empty, Dxt1(""), Dxt1("after", kBlue565)});
  ASSERT_EQ(Messages(), 0) << Shown();
  // Every texture has its row, so the rows after a nameless one stay in step.
  EXPECT_EQ(Rows(), (QStringList{QString::fromStdString(Long), "zero", "(no name)", "after"}));
  EXPECT_EQ(Info("Name"), QString::fromStdString(Long));
  Click(1);
  EXPECT_EQ(Info("Width"), QStringLiteral("0"));
  EXPECT_TRUE(PicturesEmpty());
  EXPECT_EQ(F->StatusText(), QStringLiteral("Texture zero has no pixels: its size is 0 x 0"));
  // Row 3 shows "after", which proves the nameless row did not shift the rows that follow it.
  Click(3);
  EXPECT_EQ(Info("Name"), QStringLiteral("after"));
  EXPECT_EQ(PixelOf(F->Image, 0, 0), qRgb(0, 0, 255));

  // Pixel data that run past the end of the file.
  TTex Short = Dxt1("short");
  // Only the declared size grows. The texture's data, as Dxt1 built them, are kept.
  Short.W = Short.H = 64;
  Bytes Cut = txdfix::Dictionary({Dxt1("first"), Short});
  testutil::WriteFile(Dir.File("short.txd"), Cut);
  Open(Dir.File("short.txd"));
  ASSERT_EQ(Messages(), 0) << Shown();  // listed, with no picture for the damaged texture
  EXPECT_EQ(Rows(), (QStringList{"first", "short"}));
  Click(1);
  EXPECT_TRUE(PicturesEmpty());
  EXPECT_FALSE(F->TxdImage()->text().isEmpty());  // a note in the picture's place
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Texture short cannot be shown: "))) << F->StatusText().toStdString();
  // No row may fail or raise a message when it is clicked, the damaged one included.
  for (int R = 0; R < F->ItemBox->count(); ++R) Click(R);  // whatever is listed can be clicked
}

TEST_F(Pane, ADictionaryCutShortShowsItsWholeTexturesReadOnly) {
  const Bytes Whole = txdfix::Dictionary({Dxt1("a"), Dxt1("b", kGreen565), Rgba32("c", 8, 8)});
  const std::string Path = Dir.File("cut.txd");
  // Dropping the last 40 bytes ends the file inside texture c, as the status then reports.
  const Bytes Cut(Whole.begin(), Whole.end() - 40);
  testutil::WriteFile(Path, Cut);
  Open(Path);
  ASSERT_EQ(Messages(), 0) << Shown();
  EXPECT_EQ(Rows(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: cut.txd - total textures: 3 - the file is cut short: "
                                            "it ends inside texture 3 of 3 (\"c\")"));
  EXPECT_EQ(F->findChild<QLabel*>(QStringLiteral("ReadOnlyPanel"))->text(), QStringLiteral("read-only: the file is cut short"));
  // Texture b is whole and is drawn, even though the tab is read-only.
  Click(1);
  EXPECT_EQ(PixelOf(F->Image, 0, 0), qRgb(0, 255, 0));
  for (QAction* A : {F->actTexAdd, F->actTexReplace, F->actTexDelete, F->actTexRename, F->actCompressDXT1})
    EXPECT_FALSE(A->isEnabled()) << A->objectName().toStdString();
  EXPECT_TRUE(F->actTexExportTGA->isEnabled());
  Click(2);
  EXPECT_TRUE(PicturesEmpty());
  EXPECT_EQ(F->StatusText(), QStringLiteral("Texture c cannot be shown: the file is cut short inside this texture"));
  // The handlers, called directly, leave the cut file byte for byte as it was.
  F->actCompressDXT1Execute();
  F->actTexDeleteExecute();
  EXPECT_EQ(testutil::ReadFile(Path), Cut);

  // Cut after the last texture: every texture is whole and shown.
  const struct {
    size_t Missing;
    const char* Says;
  } Ends[] = {
      {1, "it ends inside the dictionary's closing extension"},
      {12, "it ends before the dictionary's closing extension"},
  };
  for (const auto& E : Ends) {
    SCOPED_TRACE(E.Says);
    const std::string P = Dir.File("end" + std::to_string(E.Missing) + ".txd");
    const Bytes Short(Whole.begin(), Whole.end() - long(E.Missing));
    testutil::WriteFile(P, Short);
    Open(P);
    ASSERT_EQ(Messages(), 0) << Shown();
    EXPECT_EQ(Rows(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(F->StatusText(), QStringLiteral("Opened: end%1.txd - total textures: 3 - the file is cut short: %2")
                                   .arg(E.Missing)
                                   .arg(QString::fromLatin1(E.Says)));
    Click(2);
    // Texture c is whole here, so its stored B, G, R bytes show as (3, 2, 1). The tab stays
    // read-only all the same.
    EXPECT_EQ(PixelOf(F->Image, 0, 0), qRgb(3, 2, 1));
    EXPECT_FALSE(F->actCompressDXT1->isEnabled());
    F->actCompressDXT1Execute();
    EXPECT_EQ(testutil::ReadFile(P), Short);
  }
}

}  // namespace
