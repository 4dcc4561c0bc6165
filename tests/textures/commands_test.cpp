// The Texture commands: replace, delete, to DXT1 (also on a dictionary
// previewed from an archive) and the three exports.
#include <sys/stat.h>
#include <unistd.h>

#include "filelimit.h"
#include "texfixture.h"

using namespace tx;

namespace {

// Decodes texture Index of T into four bytes a pixel, which these tests read as red, green, blue,
// then alpha. A failed decode is recorded as a test failure without stopping the test, and the
// vector is still returned.
Bytes Decode(TTXDArchive& T, int Index) {
  Bytes Rgba;
  EXPECT_TRUE(T.DecodeTexture(Index, Rgba));
  return Rgba;
}

// Row R selected alone while the focus row is another one.
void SelectOnly(QListWidget* Box, int Selected, int Focus) {
  // Clearing first leaves Selected as the only selected row. NoUpdate moves the focus row to Focus
  // without touching the selection, so a command passes only if it acts on the selected row rather
  // than the current one.
  Box->clearSelection();
  Box->setCurrentRow(Focus, QItemSelectionModel::NoUpdate);
  Box->item(Selected)->setSelected(true);
}

// Commands adds nothing to Pane; it only gives these tests their own suite name.
class Commands : public Pane {};

// Replace asks for a picture and then for an alpha picture. The colour picture here is 4 x 4, the
// size of "road". With the alpha picker cancelled, the alpha byte reads 0.
TEST_F(Commands, ReplaceWithAndWithoutAlpha) {
  const std::string Path = Dir.File("cars.txd");
  OpenTxd(Path, {Rgba32("road"), Rgba32("lane"), Rgba32("kerb"), Plain16("old")});
  const std::string Colour = SolidBmp(Dir.File("c.bmp"), 4, 4, qRgb(10, 20, 30));
  const std::string Grey = SolidBmp(Dir.File("g.bmp"), 8, 8, qRgb(128, 128, 128));  // resampled to 4 x 4
  const Bytes Lane = Decode(Txd(), 1);

  Click(0);
  // Answers are used in the order the pickers open: the picture first, then the cancel for the
  // alpha picker.
  Prompts.AnswerFile(Q(Colour));
  Prompts.CancelFile();  // no alpha picture
  Run(F->actTexReplace);
  ASSERT_EQ(Messages(), 0) << Shown();
  Bytes Road = Decode(Txd(), 0);
  EXPECT_EQ((std::vector<int>{Road[0], Road[1], Road[2], Road[3]}), (std::vector<int>{10, 20, 30, 0}));
  // The replace touches only its own texture: row 1 decodes to the same bytes as before.
  EXPECT_EQ(Decode(Txd(), 1), Lane);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Replaced texture: road"));
  EXPECT_EQ(PixelOf(F->Image, 0, 0), qRgb(10, 20, 30));  // the pane shows the new pixels
  // Log[1] and Log[2] are the two pickers of this replace, as their captions show.
  ASSERT_EQ(Prompts.Log.size(), 3u);
  EXPECT_EQ(Prompts.Log[1].Caption, QStringLiteral("Browse Texture"));
  EXPECT_EQ(Prompts.Log[2].Caption, QStringLiteral("Browse alpha"));
  EXPECT_EQ(Prompts.Log[2].Text, QStringLiteral("*.bmp (*.bmp)"));
  EXPECT_TRUE(F->OpenDlg.Title.isEmpty());  // the other users of the picker keep their title

  // Replaced again, this time with the solid grey picture as alpha. Its 128 survives the
  // resampling and becomes the alpha byte, and with alpha shown the pane draws that alpha as a
  // grey pixel.
  Prompts.AnswerFile(Q(Colour));
  Prompts.AnswerFile(Q(Grey));
  Run(F->actTexReplace);
  Road = Decode(Txd(), 0);
  EXPECT_EQ(Road[3], 128);
  ShowAlpha(true);
  EXPECT_EQ(PixelOf(F->Image, 0, 0), qRgb(128, 128, 128));

  // One row selected, the focus on another: the selected row is replaced.
  SelectOnly(F->ItemBox, 1, 2);
  // Row 2 holds the focus, so its bytes are kept to show that the replace leaves it alone.
  const Bytes Kerb = Decode(Txd(), 2);
  Prompts.AnswerFile(Q(Colour));
  Prompts.CancelFile();
  Run(F->actTexReplace);
  // Row 1 now starts with the colour picture's red byte, 10.
  EXPECT_EQ(Decode(Txd(), 1)[0], 10);
  EXPECT_EQ(Decode(Txd(), 2), Kerb);

  // Cancelled at the first picker, a format without an encoder, a file that
  // is no picture: the dictionary stays as it was.
  const Bytes Before = testutil::ReadFile(Path);
  Click(0);
  Prompts.CancelFile();
  Run(F->actTexReplace);
  // Row 3 is the Plain16 texture "old". This refusal goes only to the status line: the single
  // message counted below comes from the junk file.
  Click(3);
  Prompts.AnswerFile(Q(Colour));
  Prompts.CancelFile();
  Run(F->actTexReplace);
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Texture old was not replaced:"))) << F->StatusText().toStdString();
  const std::string Junk = Dir.File("junk.bmp");
  // A hundred bytes of value 7 make a file that no picture reader accepts.
  testutil::WriteFile(Junk, Bytes(100, 7));
  Click(0);
  Prompts.AnswerFile(Q(Junk));
  Prompts.CancelFile();
  Run(F->actTexReplace);
  // Only the junk file raised a message box, and that message contains its full path.
  ASSERT_EQ(Messages(), 1);
  EXPECT_NE(Prompts.Messages()[0].indexOf(Q(Junk)), -1) << Shown();
  EXPECT_EQ(testutil::ReadFile(Path), Before);
}

TEST_F(Commands, DeleteActsOnTheSelectedRowAndTheLastOneEmptiesThePane) {
  OpenTxd(Dir.File("cars.txd"), {Dxt1("a"), Dxt1("b", kGreen565), Dxt1("c", kBlue565)});
  // "b" is selected and "c" holds the focus, so the delete must remove "b".
  SelectOnly(F->ItemBox, 1, 2);
  Run(F->actTexDelete);
  EXPECT_EQ(Rows(), (QStringList{"a", "c"}));
  EXPECT_EQ(F->StatusText(), QStringLiteral("Deleted texture: b"));
  // After the delete the first row is current, and the info pane describes "a".
  EXPECT_EQ(F->ItemBox->currentRow(), 0);
  EXPECT_EQ(Info("Name"), QStringLiteral("a"));

  const std::string Only = Dir.File("only.txd");
  // A second dictionary holding a single texture, to delete down to nothing.
  OpenTxd(Only, {Dxt1("wall")});
  Click(0);
  // The pane shows a picture before the delete, so the emptiness checked afterwards is caused by
  // the delete.
  ASSERT_FALSE(PicturesEmpty());
  Run(F->actTexDelete);
  EXPECT_EQ(F->ItemBox->count(), 0);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Deleted texture: wall"));
  // Nothing of the deleted texture stays on screen.
  EXPECT_EQ(F->ItemView->topLevelItemCount(), 0);
  EXPECT_TRUE(PicturesEmpty());
  // The emptied dictionary is written at once, and the file shrinks to 40 bytes.
  EXPECT_EQ(testutil::ReadFile(Only).size(), 40u);
  // The enabled states are refreshed directly; with no rows left, delete is disabled.
  F->updateActions();
  EXPECT_FALSE(F->actTexDelete->isEnabled());
  EXPECT_EQ(Messages(), 0) << Shown();
}

TEST_F(Commands, ToDxt1OnAPreviewedCopyLeavesTheArchiveAsItWas) {
  // The entry bytes are built once and written as the second entry of the archive. The final check
  // extracts that entry and compares it with these bytes.
  const Bytes Entry = txdfix::Dictionary({Pal8("sign"), Plain16("old"), Rgba32("road")});
  const std::string Img = Dir.File("models.img");
  WriteImgV2(Img, {{"a.dff", Bytes(100, 1)}, {"cars.txd", Entry}});
  const Bytes Before = testutil::ReadFile(Img);
  Open(Img);
  // What the selection preview does with a .txd entry: a copy in memory.
  const int Slot = F->ActiveSlot();
  // The active slot now holds an archive over a copy of the entry in memory, with nothing tied to
  // the file on disk. That separation is why the archive can be checked as unchanged at the end.
  F->TxdDocs[Slot] = std::make_unique<TTXDArchive>(std::make_unique<TMemoryStream>(Entry), false, TXD_VERSION_III_VC);
  // Clearing first means the list holds only the copy's three textures once ListTextures has run.
  F->ItemBox->clear();
  F->ListTextures();
  EXPECT_EQ(Rows(), (QStringList{"sign", "old", "road"}));
  EXPECT_EQ(PixelOf(F->Image, 1, 0), qRgb(200, 100, 50));
  Click(0);
  // On a previewed copy, export and convert are enabled but replace is not.
  EXPECT_TRUE(F->actTexExportBMP->isEnabled());
  EXPECT_FALSE(F->actTexReplace->isEnabled());
  EXPECT_TRUE(F->actCompressDXT1->isEnabled());

  // Converts row 0, the 8-bit paletted "sign". It becomes 16-bit with compression 1, and its data
  // size of 8 is one DXT1 block of 4 x 4 texels.
  Run(F->actCompressDXT1);
  TTexture T;
  Txd().GetTexture(0, T);
  EXPECT_EQ(T.Depth, 16);
  EXPECT_EQ(T.Compression, 1);
  // The pane shows the converted texture.
  EXPECT_EQ(Info("BPP"), QStringLiteral("16 bit"));
  EXPECT_EQ(Info("Compressed"), QStringLiteral("DXT1"));
  EXPECT_EQ(Info("DataSize"), QStringLiteral("8"));
  EXPECT_EQ(F->StatusText(), QStringLiteral("Converted texture sign to DXT1"));
  // DXT1 keeps colours only approximately, so each channel may differ from the source by up to 12.
  const QRgb P = PixelOf(F->Image, 1, 0);
  EXPECT_NEAR(qRed(P), 200, 12);
  EXPECT_NEAR(qGreen(P), 100, 12);
  EXPECT_NEAR(qBlue(P), 50, 12);

  // The focus on the last row, the undecodable one selected.
  SelectOnly(F->ItemBox, 1, 2);
  // "old" is selected while "road" holds the focus. The status names "old", and "road" stays
  // 32-bit, so neither was converted.
  Run(F->actCompressDXT1);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Texture old was not converted: its pixel format cannot be decoded"));
  Txd().GetTexture(2, T);
  EXPECT_EQ(T.Depth, 32);

  EXPECT_EQ(testutil::ReadFile(Img), Before);
  // Answering No to the save question on close drops the converted copy.
  Prompts.MessageAnswers.push_back(mrNo);  // the converted copy is dropped
  F->actCloseExecute();
  Open(Img);
  // The archive is reopened from disk, and entry 1 is extracted to compare against the bytes it
  // was built from.
  TIMGV2Archive A(Img, false);
  TMemoryStream Out;
  A.ExtractToStream(1, Out);
  // std::equal reads Entry.size() bytes from the extract, so only that prefix of Out is compared.
  EXPECT_TRUE(std::equal(Entry.begin(), Entry.end(), Out.Bytes().begin()));
  // Across the whole test, the only message was the save question asked on close.
  EXPECT_EQ(Prompts.Messages(), QStringList{QStringLiteral("Save changes to models.img?")}) << Shown();
}

TEST_F(Commands, ToDxt1SaysWhatItDidAndTheResultStaysVisible) {
  // A 4-bit paletted texture as III and VC dictionaries hold them: 16
  // colours in a 32-entry palette region, one index a byte.
  TTex Pal4{.Name = "pal4", .Raster = 0x4500, .W = 4, .H = 4, .Depth = 4, .Comp = 0};
  // Thirty-two palette entries of four bytes each, 128 bytes in all: K * 8, 255 - K * 8, 40, 255.
  // For K = 3 that gives 24, 231, 40, 255.
  for (int K = 0; K < 32; ++K)
    for (uint8_t V : {uint8_t(K * 8), uint8_t(255 - K * 8), uint8_t(40), uint8_t(255)}) Pal4.Data.push_back(V);
  // Put32 adds the value 16, which matches the count of index bytes pushed next.
  txdfix::Put32(Pal4.Data, 16);
  // Index I / 4 gives each run of four texels one palette entry: texels 0 to 3 use entry 0, and
  // texels 12 to 15 use entry 3.
  for (int I = 0; I < 16; ++I) Pal4.Data.push_back(uint8_t(I / 4));
  // An RGBA texture 6 pixels wide, a width that is not a multiple of 4.
  TTex Odd = Rgba32("odd", 6, 4);
  const std::string Path = Dir.File("old.txd");
  OpenTxd(Path, {Pal4, Odd, Plain16("u16")});
  Click(0);
  // Taken before the conversion, so the pixel can be compared with the same spot after it.
  const QRgb Was = PixelOf(F->Image, 0, 3);
  Run(F->actCompressDXT1);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Converted texture pal4 to DXT1"));
  // In memory, the raster format of row 0 changes from the fixture's 0x4500 to 0x0200.
  EXPECT_EQ(Txd().Texture(0).RasterFormat, 0x0200u);
  EXPECT_EQ(txdfix::Get32(testutil::ReadFile(Path), 28 + 96), 0x0200u);  // in the file at once
  // Shown as before, up to the DXT1 approximation.
  ASSERT_FALSE(PicturesEmpty());
  const QRgb Now = PixelOf(F->Image, 0, 3);
  EXPECT_NEAR(qRed(Now), qRed(Was), 8);
  EXPECT_NEAR(qGreen(Now), qGreen(Was), 8);

  // Textures that cannot be converted say why and leave the file as it was.
  const Bytes Before = testutil::ReadFile(Path);
  const struct {
    int Row;
    const char* Says;
  } Refusals[] = {
      {1, "Texture odd was not converted: DXT1 stores blocks of 4 x 4 pixels, and its size 6 x 4 is not a multiple of 4"},
      {2, "Texture u16 was not converted: its pixel format cannot be decoded"},
  };
  // Each refusal is clicked on its own row. The status must match exactly, and the file bytes must
  // not change.
  for (const auto& R : Refusals) {
    Click(R.Row);
    Run(F->actCompressDXT1);
    EXPECT_EQ(F->StatusText(), QString::fromLatin1(R.Says));
    EXPECT_EQ(testutil::ReadFile(Path), Before);
  }
  // Refusals report only on the status line and raise no message box.
  EXPECT_EQ(Messages(), 0) << Shown();
}

TEST_F(Commands, ToDxt1KeepsTheTransparentTexelsOfAnEightBitTextureWithoutMask) {
  // Palette entry 0 has alpha 40, below the 128 of 1-bit alpha; no mask name.
  const std::string Path = Dir.File("fence.txd");
  OpenTxd(Path, {Pal8("fence")});
  Click(0);
  Run(F->actCompressDXT1);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Converted texture fence to DXT1"));
  // A fresh archive over the bytes on disk, so the checks below test what was written rather than
  // the open document.
  TTXDArchive Written(std::make_unique<TMemoryStream>(testutil::ReadFile(Path)), false, 0);
  // Only the pixel-format bits are compared. The result must be the 1555 form, whose one alpha bit
  // keeps the transparent texels.
  EXPECT_EQ(Written.Texture(0).RasterFormat & TXD_RASTER_PIXELS, TXD_RASTER_1555);
  const Bytes Rgba = Decode(Written, 0);
  // Sixty-four bytes is 16 texels of four bytes, a 4 x 4 texture.
  ASSERT_EQ(Rgba.size(), 64u);
  // The alpha alternates from texel to texel: even texels are 0 and odd texels are 255.
  for (int I = 0; I < 16; ++I) EXPECT_EQ(Rgba[size_t(I) * 4 + 3], I % 2 ? 255 : 0) << I;
  EXPECT_EQ(Messages(), 0) << Shown();
}

TEST_F(Commands, EditsOfADamagedDictionaryNameItsFileAndSayTheyFailed) {
  Bytes Damaged = txdfix::Dictionary({Dxt1("a"), Dxt1("b")});
  Damaged[4] = 40;  // the dictionary size ends inside the first texture
  const std::string Path = Dir.File("damaged.txd");
  testutil::WriteFile(Path, Damaged);
  Open(Path);
  // Each edit is held as a pointer to a QAction member of the form, so one loop runs both commands
  // against row 1.
  const struct {
    QAction* TAppForm::*Action;
    const char* Status;
  } Edits[] = {
      {&TAppForm::actTexDelete, "Texture b was not deleted: "},
      {&TAppForm::actCompressDXT1, "Texture b was not converted: "},
  };
  int Errors = 0;
  for (const auto& E : Edits) {
    Click(1);
    // An earlier success is put on the status line first, to show that the failure replaces it.
    F->SetStatusText(QStringLiteral("Saved: earlier.txd"));
    Run(F.get()->*E.Action);
    // Each failed edit adds exactly one message, and the message begins with the dictionary's
    // path.
    ASSERT_EQ(Messages(), ++Errors);
    EXPECT_TRUE(Prompts.Messages().back().startsWith(QStringLiteral("Texture dictionary \"") + Q(Path) + QStringLiteral("\": ")))
        << Prompts.Messages().back().toStdString();
    EXPECT_TRUE(F->StatusText().startsWith(QString::fromLatin1(E.Status))) << F->StatusText().toStdString();
  }
  // Neither failed edit wrote the file, and both rows are still listed.
  EXPECT_EQ(testutil::ReadFile(Path), Damaged);
  EXPECT_EQ(Rows(), (QStringList{"a", "b"}));

  // A dictionary entry cut short, previewed from an archive: named by the archive.
  const Bytes Whole = txdfix::Dictionary({Dxt1("a"), Dxt1("b")});
  // Dropping the last four bytes makes the dictionary end before its data does.
  const Bytes Cut(Whole.begin(), Whole.end() - 4);
  const std::string Img = Dir.File("a.img");
  WriteImgV2(Img, {{"cut.txd", Cut}});
  Open(Img);
  // The same in-memory preview as in the DXT1 test above, this time over the cut bytes.
  F->TxdDocs[F->ActiveSlot()] = std::make_unique<TTXDArchive>(std::make_unique<TMemoryStream>(Cut), false, TXD_VERSION_III_VC);
  F->ItemBox->clear();
  F->ListTextures();
  Click(0);
  Run(F->actCompressDXT1);
  ASSERT_EQ(Messages(), ++Errors);
  // The cut dictionary has no file of its own, so the message names the archive path followed by
  // "(the dictionary entry shown)".
  EXPECT_TRUE(Prompts.Messages().back().startsWith(QStringLiteral("Texture dictionary \"") + Q(Img) +
                                                   QStringLiteral("\" (the dictionary entry shown): The texture dictionary is cut short")))
      << Prompts.Messages().back().toStdString();
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Texture a was not converted: "))) << F->StatusText().toStdString();
}

TEST_F(Commands, ReplacingAn8BitTextureWithMoreThan256ColoursSaysSo) {
  const std::string Path = Dir.File("sign.txd");
  // A 32 x 32 8-bit texture: 1024 bytes of 0x40, then the value 1024 from Put32, then 1024 zero
  // index bytes from the resize.
  TTex Sign{.Name = "sign", .W = 32, .H = 32, .Depth = 8, .Comp = 0, .Data = Bytes(1024, 0x40)};
  txdfix::Put32(Sign.Data, 32 * 32);
  Sign.Data.resize(Sign.Data.size() + 32 * 32, 0);
  OpenTxd(Path, {Sign});
  // X * 8 and Y * 8 each take 32 values, giving 32 x 32 = 1024 distinct colours, more than an
  // 8-bit texture can hold.
  QImage Many(32, 32, QImage::Format_RGB888);
  for (int Y = 0; Y < 32; ++Y)
    for (int X = 0; X < 32; ++X) Many.setPixel(X, Y, qRgb(X * 8, Y * 8, 0));
  const std::string Pic = Dir.File("many.bmp");
  SaveBitmapBMP(Many, Pic);
  const Bytes Before = testutil::ReadFile(Path);
  Click(0);
  Prompts.AnswerFile(Q(Pic));
  Prompts.CancelFile();
  Run(F->actTexReplace);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Texture sign was not replaced: the picture has more than 256 colours (alpha "
                                            "counted), and an 8-bit texture holds at most 256"));
  // The refusal leaves the file as it was and is reported only on the status line.
  EXPECT_EQ(testutil::ReadFile(Path), Before);
  EXPECT_EQ(Messages(), 0) << Shown();
}

TEST_F(Commands, ExportFileNamesAndContents) {
  // "wall" carries the mask name "wallm", "fence" has alpha, and "road" is plain RGBA.
  OpenTxd(Dir.File("cars.txd"), {Dxt1("wall", kRed565, "wallm"), Dxt1Alpha("fence"), Rgba32("road")});
  const struct {
    QAction* TAppForm::*Action;
    bool Alpha;
    std::vector<int> Rows;
    std::set<std::string> Files;
  } Cases[] = {
      {&TAppForm::actTexExportBMP, false, {0}, {"wall.bmp"}},
      {&TAppForm::actTexExportBMP, true, {0}, {"wall.bmp", "walla.bmp"}},
      {&TAppForm::actTexExportJPEG, false, {0, 2}, {"wall.jpg", "wallm.jpg", "road.jpg"}},
      {&TAppForm::actTexExportTGA, true, {0, 1}, {"wall.tga", "fence.tga"}},
  };
  // N numbers the output folders out0 to out3, which are read back by name after the loop.
  int N = 0;
  // The table shows how the file set depends on the case. BMP with alpha shown adds "walla.bmp".
  // JPEG of rows 0 and 2 adds "wallm.jpg" for the mask name even with alpha hidden.
  for (const auto& C : Cases) {
    const std::string Out = Sub("out" + std::to_string(N++));
    ShowAlpha(C.Alpha);
    F->ItemBox->clearSelection();
    for (int R : C.Rows) F->ItemBox->item(R)->setSelected(true);
    Prompts.FolderAnswers.push_back(Q(Out));
    Run(F.get()->*C.Action);
    EXPECT_EQ(fx::Listing(Out), C.Files) << N;
    // The status counts the files written and uses "file" only when the count is 1.
    EXPECT_EQ(F->StatusText(), QStringLiteral("Exported ") + QString::number(C.Files.size()) +
                                   (C.Files.size() == 1 ? QStringLiteral(" file to ") : QStringLiteral(" files to ")) +
                                   Q(Out));
  }
  const auto Pixel = [&](const std::string& File, int X, int Y) { return QImage(Q(Dir.File(File))).pixel(X, Y); };
  EXPECT_EQ(Pixel("out0/wall.bmp", 0, 0), qRgb(255, 0, 0));
  // "walla.bmp" holds wall's alpha as a picture the size of the texture, 4 x 4, and it is white at
  // (0, 0).
  EXPECT_EQ(Pixel("out1/walla.bmp", 0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(QImage(Q(Dir.File("out1/walla.bmp"))).size(), QSize(4, 4));
  // JPEG is lossy, so these checks use bounds rather than exact values.
  const QRgb Jpeg = Pixel("out2/wall.jpg", 1, 1), Mask = Pixel("out2/wallm.jpg", 1, 1);
  EXPECT_GT(qRed(Jpeg), 230);
  EXPECT_LT(qGreen(Jpeg), 30);
  EXPECT_GT(qGreen(Mask), 240);
  // TGA: the header, then B, G, R, A from the top row; the alpha is in the file.
  const Bytes Tga = testutil::ReadFile(Dir.File("out3/fence.tga"));
  // The 18-byte header plus 16 texels of four bytes each.
  ASSERT_EQ(Tga.size(), 18u + 64u);
  EXPECT_EQ(Bytes(Tga.begin(), Tga.begin() + 18),
            (Bytes{0, 0, 2, 0, 0, 0, 0, 32, 0, 0, 0, 0, 4, 0, 4, 0, 32, 0x28}));
  // Texel 0 ends in alpha 255. Sixteen bytes further on, at the start of the second row of four,
  // the alpha is 0.
  EXPECT_EQ(Bytes(Tga.begin() + 18, Tga.begin() + 22), (Bytes{255, 0, 0, 255}));
  EXPECT_EQ(Bytes(Tga.begin() + 18 + 16, Tga.begin() + 22 + 16), (Bytes{255, 0, 255, 0}));

  // Cancelling the folder picker writes nothing.
  F->SetStatusText(QStringLiteral("before"));
  Run(F->actTexExportBMP);
  EXPECT_EQ(F->StatusText(), QStringLiteral("before"));
  EXPECT_EQ(Messages(), 0) << Shown();
}

TEST_F(Commands, ExportSkipsNamesThatAreNoFileNamesAndTexturesWithoutAPicture) {
  // The names cover a path with "..", a slash, an empty name, "..", a mask name with "..", a
  // Plain16 texture with no decodable picture, and two textures both named "dup".
  OpenTxd(Dir.File("odd.txd"), {Dxt1("../evil"), Dxt1("a/b"), Dxt1(""), Dxt1(".."), Dxt1("ok", kRed565, "../mask"),
                                Plain16("old"), Dxt1("fine"), Dxt1("dup", kRed565), Dxt1("dup", kBlue565)});
  // The output folder is nested one level down, so listing "deep" shows whether any "../" name
  // escaped upward.
  const std::string Out = Sub("deep/out");
  Run(F->actTexSelAll);
  Prompts.FolderAnswers.push_back(Q(Out));
  Run(F->actTexExportJPEG);
  // Three files remain on disk, yet four were written: "dup.jpg" was written twice.
  EXPECT_EQ(fx::Listing(Out), (std::set<std::string>{"ok.jpg", "fine.jpg", "dup.jpg"}));
  EXPECT_EQ(fx::Listing(Dir.File("deep")), (std::set<std::string>{"out"}));
  // One message at the end names what was not written and why.
  ASSERT_EQ(Messages(), 1);
  const QString Said = Prompts.Messages()[0];
  EXPECT_TRUE(Said.startsWith(QStringLiteral("Exported 4 files from \"") + Q(Dir.File("odd.txd")) +
                              QStringLiteral("\" into \"") + Q(Out) + QStringLiteral("\".\n\nNot written:")))
      << Shown();
  // Each line is matched by its start only, so a shorter prefix is enough for the later names.
  for (const char* Line : {"../evil: its name cannot be used as a file name", "a/b: its name cannot be used",
                           "(no name): its name", "..: its name", "../mask: the mask name cannot be used"})
    EXPECT_NE(Said.indexOf(QString::fromLatin1(Line)), -1) << Line << "\n" << Shown();
  // The 5 not written are the four unusable texture names plus the unusable mask name. The one
  // texture not exported is "old".
  EXPECT_EQ(F->StatusText(), QStringLiteral("Exported 4 files to ") + Q(Out) +
                                 QStringLiteral(" - 5 not written - 1 texture not exported: no picture can be decoded from it"));
  // Two textures of one name write one file; the later row's stays.
  Prompts.FolderAnswers.push_back(Q(Out));
  Run(F->actTexExportBMP);
  // The second "dup" is blue, and its file is the one that remains.
  EXPECT_EQ(QImage(Q(Out + "/dup.bmp")).pixel(0, 0), qRgb(0, 0, 255));
}

// A disk that takes no whole picture: the files that were in the folder
// stay as they were, and no partial file is left.
TEST_F(Commands, AFailedExportLeavesTheFilesThatWereThere) {
  OpenTxd(Dir.File("wall.txd"), {Dxt1("wall"), Dxt1("next", kBlue565)});
  const std::string Out = Sub("out");
  testutil::WriteFile(Out + "/wall.bmp", Bytes{'o', 'l', 'd'});
  Run(F->actTexSelAll);
  Prompts.FolderAnswers.push_back(Q(Out));
  {
    // Full lasts only until the end of this block. The export runs under it, and the checks below
    // run after it is gone.
    testutil::TFileSizeLimit Full(60);
    ASSERT_TRUE(Full.Ok());
    Run(F->actTexExportBMP);
  }
  // Both targets failed: 0 written, 2 not written.
  EXPECT_EQ(F->StatusText(), QStringLiteral("Exported 0 files to ") + Q(Out) + QStringLiteral(" - 2 not written"));
  EXPECT_EQ(fx::Listing(Out), (std::set<std::string>{"wall.bmp"}));
  // The three old bytes survive, so the failed write did not truncate or replace the file already
  // there.
  EXPECT_EQ(testutil::ReadFile(Out + "/wall.bmp"), (Bytes{'o', 'l', 'd'}));
}

TEST_F(Commands, ExportNeverWritesThroughALinkNorOverAnOpenFileAndGoesOnPastThem) {
  const std::string Path = Dir.File("wall.txd");
  OpenTxd(Path, {Dxt1("wall"), Dxt1("next", kBlue565)});
  const Bytes Before = testutil::ReadFile(Path);
  const std::string Out = Sub("out");
  const std::string Victim = Dir.File("victim.txt");
  testutil::WriteFile(Victim, Bytes{'k', 'e', 'e', 'p'});
  // In the output folder, wall.bmp is a symbolic link to the victim file, and wall.tga is a hard
  // link to the open dictionary.
  ASSERT_EQ(symlink(Victim.c_str(), (Out + "/wall.bmp").c_str()), 0);
  ASSERT_EQ(link(Path.c_str(), (Out + "/wall.tga").c_str()), 0);
  Run(F->actTexSelAll);
  Prompts.FolderAnswers.push_back(Q(Out));
  Run(F->actTexExportBMP);
  // The BMP export refuses wall.bmp, writes next.bmp, and reports the count on the status line.
  EXPECT_EQ(F->StatusText(), QStringLiteral("Exported 1 file to ") + Q(Out) + QStringLiteral(" - 1 not written"));
  Prompts.FolderAnswers.push_back(Q(Out));
  Run(F->actTexExportTGA);
  // Each export raises one message, and each begins with the count and the dictionary path.
  ASSERT_EQ(Messages(), 2) << Shown();
  for (const QString& M : Prompts.Messages())
    EXPECT_TRUE(M.startsWith(QStringLiteral("Exported 1 file from \"") + Q(Path))) << M.toStdString();
  EXPECT_NE(Prompts.Messages()[0].indexOf(QStringLiteral("Not written:\n  wall.bmp: ")), -1) << Shown();
  // The first message also contains the link's full path.
  EXPECT_NE(Prompts.Messages()[0].indexOf(Q(Out + "/wall.bmp")), -1) << Shown();
  EXPECT_NE(Prompts.Messages()[1].indexOf(QStringLiteral("Not written:\n  wall.tga: ")), -1) << Shown();
  // The hard link shares the open dictionary's file, and the second message's reason says that it
  // is open.
  EXPECT_NE(Prompts.Messages()[1].indexOf(QStringLiteral("open in Delvane")), -1) << Shown();
  // The targets after them are written.
  EXPECT_EQ(QImage(Q(Out + "/next.bmp")).pixel(0, 0), qRgb(0, 0, 255));
  EXPECT_EQ(testutil::ReadFile(Out + "/next.tga").size(), 18u + 64u);
  // Neither the victim nor the dictionary changed through their links.
  EXPECT_EQ(testutil::ReadFile(Victim), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(testutil::ReadFile(Path), Before);
  // lstat reads the link itself rather than its target. The entry is still a symbolic link, so it
  // was not replaced by a regular file.
  struct stat St;
  ASSERT_EQ(lstat((Out + "/wall.bmp").c_str(), &St), 0);
  EXPECT_TRUE(S_ISLNK(St.st_mode));
}

}  // namespace
