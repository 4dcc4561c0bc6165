// The texture dialogs: Add (a format, then files), Add with alpha (one
// texture at a chosen size) and Rename.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "RenameFrm.h"
#include "addtex.h"
#include "seltexfmt.h"
#include "texfixture.h"

using namespace tx;

namespace {

// Dialogs adds a lookup for the dialogs the commands create as direct children of the main form.
class Dialogs : public Pane {
 protected:
  template <class TForm>
  TForm* Form() const {
    // Returns nullptr when the form has no direct child of that type, which the ASSERT_NE checks
    // rely on.
    return F->findChild<TForm*>(QString(), Qt::FindDirectChildrenOnly);
  }
};

TEST_F(Dialogs, AddTakesEachFileAtItsOwnSize) {
  const std::string Path = Dir.File("cars.txd");
  OpenTxd(Path, {Dxt1("wall")});
  // Three pictures of different sizes: 8 x 4, 4 x 4 and 16 x 8.
  const std::string Brick = SolidBmp(Dir.File("brick.bmp"), 8, 4, qRgb(200, 0, 0));
  const std::string Grass = SolidBmp(Dir.File("grass.bmp"), 4, 4, qRgb(0, 200, 0));
  const std::string Sky = SolidBmp(Dir.File("sky.bmp"), 16, 8, qRgb(0, 0, 200));
  Run(F->actTexAdd);
  auto* D = Form<TSelTextureFormat>();
  ASSERT_NE(D, nullptr);
  EXPECT_TRUE(D->isVisible());  // shown without blocking: the command has returned
  EXPECT_FALSE(D->isModal());
  EXPECT_EQ(D->windowTitle(), QStringLiteral("Select"));
  // No format is chosen when the dialog first opens, and four formats are offered.
  EXPECT_EQ(D->BitDepthBox->currentIndex(), -1);
  EXPECT_EQ(D->BitDepthBox->count(), 4);
  EXPECT_EQ(D->BitDepthBox->itemText(3), QStringLiteral("16-bit(DXT3)"));
  // The checks below show that entry 1 makes 32-bit textures.
  D->BitDepthBox->setCurrentIndex(1);
  // The files are queued before OK because the multi-file picker opens from the OK handler.
  Prompts.AnswerFiles({Q(Brick), Q(Grass), Q(Sky)});
  D->OKBtn->click();
  ASSERT_EQ(Messages(), 0) << Shown();
  EXPECT_FALSE(D->isVisible());
  EXPECT_TRUE(Prompts.Log.back().File.Multi);
  EXPECT_EQ(Prompts.Log.back().Text, QStringLiteral("*.bmp (*.bmp)"));
  EXPECT_EQ(Rows(), (QStringList{"wall", "brick", "grass", "sky"}));
  EXPECT_EQ(F->StatusText(), QStringLiteral("Selected: 3 added textures: 3"));
  // After the add, row 0 is current and no row is selected.
  EXPECT_EQ(F->ItemBox->currentRow(), 0);
  EXPECT_TRUE(F->ItemBox->selectedItems().isEmpty());
  // Each texture keeps the size of its own picture; none is resampled to a common size.
  const std::pair<int, int> Sizes[] = {{8, 4}, {4, 4}, {16, 8}};
  for (int I = 0; I < 3; ++I) {
    const TTexture& T = Txd().Texture(I + 1);
    EXPECT_EQ(std::make_pair(int(T.Width), int(T.Height)), Sizes[I]) << I;
    EXPECT_EQ(T.Depth, 32);
    EXPECT_EQ(T.MaskStr(), "");
  }

  // Cancelling the file picker closes the dialog and changes nothing; the
  // format stays chosen.
  const Bytes Before = testutil::ReadFile(Path);
  // Running Add again shows the same dialog object D, still holding index 1.
  Run(F->actTexAdd);
  EXPECT_EQ(D->BitDepthBox->currentIndex(), 1);
  Prompts.CancelFile();
  D->OKBtn->click();
  EXPECT_FALSE(D->isVisible());
  EXPECT_EQ(testutil::ReadFile(Path), Before);
}

TEST_F(Dialogs, AddWithoutAFormatSaysSoForEveryFile) {
  const std::string Path = Dir.File("cars.txd");
  OpenTxd(Path, {Dxt1("wall")});
  const Bytes Before = testutil::ReadFile(Path);
  const std::string A = SolidBmp(Dir.File("a.bmp"), 4, 4, qRgb(1, 2, 3));
  const std::string B = SolidBmp(Dir.File("b.bmp"), 4, 4, qRgb(1, 2, 3));
  // The format box is left at -1.
  Run(F->actTexAdd);
  Prompts.AnswerFiles({Q(A), Q(B)});
  Form<TSelTextureFormat>()->OKBtn->click();
  // The message repeats once for each file, and the status names both files with the reason.
  EXPECT_EQ(Prompts.Messages(), (QStringList{"Error!, change texture depth", "Error!, change texture depth"}));
  EXPECT_EQ(F->StatusText(), QStringLiteral("Added 0 of 2 textures - not added: a.bmp: no texture format was chosen; "
                                            "b.bmp: no texture format was chosen"));
  EXPECT_EQ(testutil::ReadFile(Path), Before);
  EXPECT_EQ(Rows(), (QStringList{"wall"}));
}

TEST_F(Dialogs, AddStopsAtAFileThatIsNoPictureAndKeepsWhatItAdded) {
  OpenTxd(Dir.File("cars.txd"), {Dxt1("wall")});
  const std::string Good = SolidBmp(Dir.File("good.bmp"), 4, 4, qRgb(1, 2, 3));
  const std::string Bad = Dir.File("bad.bmp");
  // Sixty bytes of value 9 make a file that no picture reader accepts.
  testutil::WriteFile(Bad, Bytes(60, 9));
  Run(F->actTexAdd);
  auto* D = Form<TSelTextureFormat>();
  D->BitDepthBox->setCurrentIndex(2);
  // The run stops at Bad, so the second Good is never tried and only one message appears.
  Prompts.AnswerFiles({Q(Good), Q(Bad), Q(Good)});
  D->OKBtn->click();
  ASSERT_EQ(Messages(), 1);
  EXPECT_NE(Prompts.Messages()[0].indexOf(Q(Bad)), -1) << Shown();
  // After the failure the dialog stays open.
  EXPECT_TRUE(D->isVisible());
  // The rows show what the dictionary holds.
  EXPECT_EQ(Rows(), (QStringList{"wall", "good"}));
  EXPECT_EQ(Txd().GetCount(), 2);
}

TEST_F(Dialogs, AFailedAddSaysSoInPlaceOfAnEarlierSuccess) {
  const std::string Path = Dir.File("cars.txd");
  OpenTxd(Path, {Dxt1("wall")});
  const std::string Pic = SolidBmp(Dir.File("brick.bmp"), 8, 4, qRgb(90, 60, 30));
  Run(F->actTexAddwithA);
  auto* D = Form<TAddTexForm>();
  // Taken before any attempt; nothing below may write the file.
  const Bytes Before = testutil::ReadFile(Path);
  // A size no texture can have: named with its limit before anything is made for it.
  const struct {
    const char* W;
    const char* H;
    const char* Says;
  } Sizes[] = {
      {"70000", "4", "A texture of 70000 x 4 pixels cannot be made: a texture dictionary stores sides of at most "
                     "65535 pixels."},
      {"65535", "65535", "A texture of 65535 x 65535 pixels cannot be made: Delvane holds textures of at most "
                         "268,435,456 pixels (16384 x 16384)."},
  };
  // 70000 is over the 65535 a side can store. 65535 x 65535 = 4,294,836,225 pixels, which is over
  // the 268,435,456 pixel limit.
  int Errors = 0;
  for (const auto& S : Sizes) {
    // A success text is set first, so the check shows that the failure replaces it.
    F->SetStatusText(QStringLiteral("Added texture: wall"));
    D->TextureEdit->setText(Q(Pic));
    D->WidthEdit->setText(QString::fromLatin1(S.W));
    D->HeightEdit->setText(QString::fromLatin1(S.H));
    D->OKBtn->click();
    ASSERT_EQ(Messages(), ++Errors);
    EXPECT_EQ(Prompts.Messages().back(), QString::fromLatin1(S.Says));
    EXPECT_EQ(F->StatusText(), QStringLiteral("No texture was added: ") + QString::fromLatin1(S.Says));
    EXPECT_TRUE(D->isVisible());  // with its entries, to be mended
  }
  // An encoder's refusal: its message, and the status says why.
  QImage Many(32, 32, QImage::Format_RGB888);
  for (int Y = 0; Y < 32; ++Y)
    for (int X = 0; X < 32; ++X) Many.setPixel(X, Y, qRgb(X * 8, Y * 8, 0));
  SaveBitmapBMP(Many, Dir.File("many.bmp"));
  D->BitDepthBox->setCurrentIndex(0);
  D->TextureEdit->setText(Q(Dir.File("many.bmp")));
  D->WidthEdit->setText(QStringLiteral("32"));
  D->HeightEdit->setText(QStringLiteral("32"));
  D->OKBtn->click();
  // The message box gives only the short depth error; the encoder's reason goes to the status
  // line.
  EXPECT_EQ(Prompts.Messages().back(), QStringLiteral("Error!, change texture depth"));
  EXPECT_EQ(F->StatusText(), QStringLiteral("No texture was added: the picture has more than 256 colours (alpha "
                                            "counted), and an 8-bit texture holds at most 256"));
  EXPECT_EQ(testutil::ReadFile(Path), Before);

  // A picture that declares 65535 x 65535 pixels in a few bytes.
  QImage Small(1, 1, QImage::Format_RGB888);
  SaveBitmapBMP(Small, Dir.File("huge.bmp"));
  Bytes Huge = testutil::ReadFile(Dir.File("huge.bmp"));
  txdfix::Put32(Huge, 18, 65535);
  txdfix::Put32(Huge, 22, 65535);
  testutil::WriteFile(Dir.File("huge.bmp"), Huge);
  // This goes through the Add dialog, where the limit is applied when the picture is read.
  Run(F->actTexAdd);
  Form<TSelTextureFormat>()->BitDepthBox->setCurrentIndex(1);
  Prompts.AnswerFiles({Q(Dir.File("huge.bmp"))});
  Form<TSelTextureFormat>()->OKBtn->click();
  EXPECT_EQ(Prompts.Messages().back(), QStringLiteral("\"") + Q(Dir.File("huge.bmp")) +
                                           QStringLiteral("\" is 65535 x 65535 pixels: Delvane reads pictures of at most "
                                                          "268,435,456 pixels (16384 x 16384)."));
  // The status counts what was added and names the file where the run stopped.
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Added 0 of 1 textures, stopped at huge.bmp: "))) << F->StatusText().toStdString();
  EXPECT_EQ(testutil::ReadFile(Path), Before);
}

TEST_F(Dialogs, AddWithAlphaAtHalfWidth) {
  OpenTxd(Dir.File("cars.txd"), {Dxt1("wall")});
  const std::string Pic = SolidBmp(Dir.File("brick.bmp"), 8, 4, qRgb(90, 60, 30));
  const std::string Grey = SolidBmp(Dir.File("brickm.bmp"), 8, 4, qRgb(128, 128, 128));
  Run(F->actTexAddwithA);
  auto* D = Form<TAddTexForm>();
  ASSERT_NE(D, nullptr);
  EXPECT_TRUE(D->isVisible());
  EXPECT_FALSE(D->isModal());
  EXPECT_EQ(D->windowTitle(), QStringLiteral("Add texture"));
  // The dialog opens with the 8-bit format chosen.
  EXPECT_EQ(D->BitDepthBox->currentText(), QStringLiteral("8-bit"));
  Prompts.AnswerFile(Q(Pic));
  // Picking the picture fills its path and takes the width and height from it: 8 and 4.
  D->TexBtn->click();
  EXPECT_EQ(D->TextureEdit->text(), Q(Pic));
  EXPECT_EQ(D->WidthEdit->text(), QStringLiteral("8"));
  EXPECT_EQ(D->HeightEdit->text(), QStringLiteral("4"));
  Prompts.AnswerFile(Q(Grey));
  D->AlphaBtn->click();
  EXPECT_EQ(D->AlphaEdit->text(), Q(Grey));
  // The width is halved to 4 while the height stays 4, so the texture is made at 4 x 4.
  D->WidthEdit->setText(QStringLiteral("4"));
  D->BitDepthBox->setCurrentIndex(1);
  D->OKBtn->click();
  ASSERT_EQ(Messages(), 0) << Shown();
  EXPECT_FALSE(D->isVisible());
  EXPECT_EQ(Rows(), (QStringList{"wall", "brick"}));
  EXPECT_EQ(F->StatusText(), QStringLiteral("Added texture: brick"));
  const TTexture& T = Txd().Texture(1);
  EXPECT_EQ(T.Width, 4);
  EXPECT_EQ(T.Height, 4);
  EXPECT_EQ(T.MaskStr(), "brickm");
  Bytes Rgba;
  ASSERT_TRUE(Txd().DecodeTexture(1, Rgba));
  // The colour 90, 60, 30 is kept, and the grey 128 of the alpha picture becomes the alpha byte.
  EXPECT_EQ((std::vector<int>{Rgba[0], Rgba[1], Rgba[2], Rgba[3]}), (std::vector<int>{90, 60, 30, 128}));

  // Shown again: the edits are empty, the format is kept; without an alpha
  // picture the mask name stays empty.
  Run(F->actTexAddwithA);
  EXPECT_TRUE(D->TextureEdit->text().isEmpty());
  EXPECT_TRUE(D->WidthEdit->text().isEmpty());
  EXPECT_EQ(D->BitDepthBox->currentIndex(), 1);
  Prompts.AnswerFile(Q(Pic));
  D->TexBtn->click();
  D->OKBtn->click();
  // With no alpha picture chosen, the alpha byte is 0.
  EXPECT_EQ(Txd().Texture(2).MaskStr(), "");
  ASSERT_TRUE(Txd().DecodeTexture(2, Rgba));
  EXPECT_EQ(Rgba[3], 0);

  // A size that is no number: the error, the dialog stays with its entries.
  Run(F->actTexAddwithA);
  Prompts.AnswerFile(Q(Pic));
  D->TexBtn->click();
  // A height that is no number brings the single message quoting it, and no third texture is
  // added.
  D->HeightEdit->setText(QStringLiteral("abc"));
  D->OKBtn->click();
  EXPECT_EQ(Prompts.Messages(), (QStringList{"'abc' is not a valid integer value"}));
  EXPECT_TRUE(D->isVisible());
  EXPECT_EQ(D->TextureEdit->text(), Q(Pic));
  EXPECT_EQ(Txd().GetCount(), 3);
}

TEST_F(Dialogs, RenameShowsTheNamesAndTakesAtMost31Characters) {
  const std::string Path = Dir.File("cars.txd");
  OpenTxd(Path, {Dxt1("wall", kRed565, "wallm"), Dxt1("fence")});
  Click(0);
  Run(F->actTexRename);
  auto* D = Form<TRenameForm>();
  ASSERT_NE(D, nullptr);
  EXPECT_TRUE(D->isVisible());
  // The main window takes no input while the dialog is open.
  EXPECT_EQ(D->windowModality(), Qt::WindowModal);
  EXPECT_EQ(D->windowTitle(), QStringLiteral("Rename texture"));
  EXPECT_EQ(D->NameEdit->text(), QStringLiteral("wall"));
  EXPECT_EQ(D->AlphaEdit->text(), QStringLiteral("wallm"));
  D->NameEdit->clear();
  // keyClicks types 40 characters, and the edit keeps the first 31.
  QTest::keyClicks(D->NameEdit, QString(40, QLatin1Char('x')));
  EXPECT_EQ(D->NameEdit->text(), QString(31, QLatin1Char('x')));
  D->AlphaEdit->setText(QStringLiteral("mask"));
  D->RenameBtn->click();
  EXPECT_FALSE(D->isVisible());
  EXPECT_EQ(Txd().Texture(0).NameStr(), std::string(31, 'x'));
  EXPECT_EQ(Txd().Texture(0).MaskStr(), "mask");
  EXPECT_EQ(Rows(), (QStringList{QString(31, QLatin1Char('x')), "fence"}));
  // After the rename, no row is selected.
  EXPECT_TRUE(F->ItemBox->selectedItems().isEmpty());
  EXPECT_EQ(F->StatusText(), QStringLiteral("Renamed texture: ") + QString(31, QLatin1Char('x')));

  // Closed by its title bar: nothing is renamed.
  const Bytes Before = testutil::ReadFile(Path);
  // Row 1, "fence", is opened for renaming and then closed without the Rename button.
  Click(1);
  Run(F->actTexRename);
  EXPECT_EQ(D->NameEdit->text(), QStringLiteral("fence"));
  D->NameEdit->setText(QStringLiteral("other"));
  // close() ends the dialog without a rename, and the file keeps its bytes.
  D->close();
  EXPECT_EQ(testutil::ReadFile(Path), Before);
  EXPECT_EQ(Messages(), 0) << Shown();
}

// The list is filled again after each of these; a first texture without a
// picture must not replace what the command says with why it shows nothing.
TEST_F(Dialogs, TheStatusSaysWhatTheCommandDidWhenTheFirstTextureHasNoPicture) {
  // "old" is first in the list and has no picture, so each refill of the list reaches it first.
  OpenTxd(Dir.File("old.txd"), {Plain16("old"), Dxt1("wall"), Dxt1("kerb")});
  const std::string Brick = SolidBmp(Dir.File("brick.bmp"), 4, 4, qRgb(200, 0, 0));
  // Deleting "kerb" refills the list, yet the status still reports the delete.
  Click(2);
  Run(F->actTexDelete);
  EXPECT_EQ(F->StatusText(), QStringLiteral("Deleted texture: kerb"));

  Run(F->actTexAdd);
  Form<TSelTextureFormat>()->BitDepthBox->setCurrentIndex(1);
  Prompts.AnswerFiles({Q(Brick)});
  Form<TSelTextureFormat>()->OKBtn->click();
  EXPECT_EQ(F->StatusText(), QStringLiteral("Selected: 1 added textures: 1"));

  // "wall" is renamed to "brick", which leaves two rows named "brick".
  Click(1);
  Run(F->actTexRename);
  Form<TRenameForm>()->NameEdit->setText(QStringLiteral("brick"));
  Form<TRenameForm>()->RenameBtn->click();
  EXPECT_EQ(F->StatusText(), QStringLiteral("Renamed texture: brick"));
  EXPECT_EQ(Rows(), (QStringList{"old", "brick", "brick"}));
  // A click on the texture itself still says why it shows nothing.
  Click(0);
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Texture old cannot be shown"))) << F->StatusText().toStdString();
  EXPECT_EQ(Messages(), 0) << Shown();
}

// Texture names are 8-bit and shown as Latin-1, file names are UTF-8: a
// picture's name becomes the texture's in Latin-1, an export writes the
// UTF-8 form, and a character Latin-1 cannot hold is refused, never a "?".
TEST_F(Dialogs, NamesAreLatin1InTheDictionaryAndUtf8OnDisk) {
  const std::string Path = Dir.File("cars.txd");
  // The mask name is stored as Latin-1 bytes; the export later writes its UTF-8 form.
  OpenTxd(Path, {Dxt1("wall", kRed565, "m\xE9lange")});
  const std::string Cafe = SolidBmp(Dir.File("caf\xC3\xA9.bmp"), 4, 4, qRgb(200, 0, 0));
  // This file name begins with a character Latin-1 cannot hold, so adding it is refused and the
  // run stops there.
  const std::string Euro = SolidBmp(Dir.File("\xE2\x82\xACuro.bmp"), 4, 4, qRgb(0, 200, 0));
  Run(F->actTexAdd);
  auto* D = Form<TSelTextureFormat>();
  D->BitDepthBox->setCurrentIndex(1);
  Prompts.AnswerFiles({Q(Cafe), Q(Euro)});
  D->OKBtn->click();
  // One message, naming the refused file.
  ASSERT_EQ(Messages(), 1) << Shown();
  EXPECT_TRUE(Prompts.Messages()[0].contains(Q(Euro))) << Shown();
  EXPECT_EQ(Rows(), (QStringList{"wall", QString::fromUtf8("caf\xC3\xA9")}));  // the one before the refused file stays
  // The stored name is the one-byte Latin-1 form of the UTF-8 file name.
  EXPECT_EQ(Txd().Texture(1).NameStr(), "caf\xE9");

  // Exported under the UTF-8 form of the names, the mask's too.
  const std::string Out = Sub("out");
  Run(F->actTexSelAll);
  Prompts.FolderAnswers.push_back(Q(Out));
  Run(F->actTexExportJPEG);
  // The texture names and the mask name appear on disk in their UTF-8 form.
  EXPECT_EQ(fx::Listing(Out), (std::set<std::string>{"wall.jpg", "m\xC3\xA9lange.jpg", "caf\xC3\xA9.jpg"}));

  // Rename: a character outside Latin-1 is refused and nothing changes.
  const Bytes Before = testutil::ReadFile(Path);
  Click(0);
  Run(F->actTexRename);
  auto* R = Form<TRenameForm>();
  // The refused name raises one more message, and the file keeps its bytes.
  R->NameEdit->setText(QString::fromUtf8("w\xE2\x82\xAC"));
  R->RenameBtn->click();
  ASSERT_EQ(Messages(), 2) << Shown();
  EXPECT_TRUE(Prompts.Messages()[1].startsWith(QStringLiteral("Not renamed."))) << Shown();
  EXPECT_EQ(testutil::ReadFile(Path), Before);
  // A name within Latin-1 is stored as one byte per character and shown again as UTF-8, and it
  // raises no further message.
  R->NameEdit->setText(QString::fromUtf8("w\xC3\xA4ll"));
  R->RenameBtn->click();
  EXPECT_EQ(Txd().Texture(0).NameStr(), "w\xE4ll");
  EXPECT_EQ(Rows().first(), QString::fromUtf8("w\xC3\xA4ll"));
  EXPECT_EQ(Messages(), 2) << Shown();
}

}  // namespace
