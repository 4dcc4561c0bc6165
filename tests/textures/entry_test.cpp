// A dictionary entry of an archive, selected with Preview on, in the texture
// pane: listed, exported, converted and saved under a new name, while the
// archive keeps its bytes; and archives and dictionaries the user may not
// write.
#include <sys/stat.h>

#include "texfixture.h"

using namespace tx;

namespace {

class Entry : public Pane {
 protected:
  // The archive's files as they are on disk.
  Bytes Stored(const std::string& Img, bool Version1) {
    Bytes B = testutil::ReadFile(Img);
    if (Version1) {
      const Bytes D = testutil::ReadFile(ImgDirPath(Img));
      B.insert(B.end(), D.begin(), D.end());
    }
    return B;
  }
  void WriteArchive(const std::string& Img, bool Version1, const Bytes& Dictionary) {
    const std::vector<std::pair<std::string, Bytes>> Entries = {{"box.col", Bytes(64, 3)}, {"cars.txd", Dictionary}};
    if (Version1) WriteImgV1(Img, Entries);
    else WriteImgV2(Img, Entries);
  }
};

TEST_F(Entry, ADictionaryEntryIsExportedConvertedAndSavedWhileTheArchiveStaysAsItWas) {
  const Bytes Dictionary = txdfix::Dictionary({Pal8("sign"), Dxt1("fence", kBlue565)});
  for (bool Version1 : {true, false}) {
    SCOPED_TRACE(Version1 ? "version 1" : "version 2");
    const std::string Img = Dir.File(Version1 ? "one.img" : "two.img");
    WriteArchive(Img, Version1, Dictionary);
    const Bytes Before = Stored(Img, Version1);
    Open(Img);
    ASSERT_TRUE(F->PreviewEnabled);
    Select({1});
    ASSERT_EQ(Messages(), 0) << Shown();
    EXPECT_EQ(Rows(), (QStringList{"sign", "fence"}));
    EXPECT_EQ(PixelOf(F->Image, 1, 0), qRgb(200, 100, 50));
    EXPECT_EQ(Info("Name"), QStringLiteral("sign"));
    EXPECT_EQ(F->TxdImage(), nullptr);  // the archive tab has no large picture

    // Only what a copy allows: the exports and the conversion.
    Click(0);
    for (QAction* A : {F->actTexExportBMP, F->actTexExportTGA, F->actTexExportJPEG, F->actCompressDXT1, F->actSave})
      EXPECT_TRUE(A->isEnabled()) << A->objectName().toStdString();
    for (QAction* A : {F->actTexAdd, F->actTexAddwithA, F->actTexReplace, F->actTexRename, F->actTexDelete})
      EXPECT_FALSE(A->isEnabled()) << A->objectName().toStdString();

    const std::string Out = Sub(Version1 ? "out1" : "out2");
    ShowAlpha(true);
    Prompts.FolderAnswers.push_back(Q(Out));
    Run(F->actTexExportBMP);
    EXPECT_EQ(fx::Listing(Out), (std::set<std::string>{"sign.bmp", "signa.bmp"}));
    EXPECT_EQ(QImage(Q(Out + "/sign.bmp")).pixel(1, 0), qRgb(200, 100, 50));
    EXPECT_EQ(QImage(Q(Out + "/signa.bmp")).pixel(0, 0), qRgb(40, 40, 40));
    EXPECT_EQ(F->StatusText(), QStringLiteral("Exported 2 files to ") + Q(Out));
    ShowAlpha(false);

    Run(F->actCompressDXT1);
    EXPECT_EQ(F->StatusText(), QStringLiteral("Converted texture sign to DXT1"));
    EXPECT_EQ(Info("Compressed"), QStringLiteral("DXT1"));

    // Save writes the converted copy to the file the user names; the copy has no name of its own.
    const std::string Saved = Dir.File(Version1 ? "signs1.txd" : "signs2.txd");
    Prompts.AnswerFile(Q(Saved));
    Run(F->actSave);
    EXPECT_EQ(Prompts.Log.back().File.FileName, QString());
    EXPECT_EQ(Prompts.Log.back().File.Filter, QStringLiteral("*.txd (*.txd)"));
    EXPECT_EQ(F->StatusText(), QString::fromStdString("Saved: " + Saved.substr(Saved.rfind('/') + 1)));
    {
      TTXDArchive Back(std::make_unique<TFileStream>(Saved, fmOpenRead), false, TXD_VERSION_III_VC);
      ASSERT_EQ(Back.GetCount(), 2);
      EXPECT_EQ(Back.Texture(0).Depth, 16);
      EXPECT_EQ(Back.Texture(0).Compression, 1);
      EXPECT_EQ(Back.Texture(1).NameStr(), "fence");
    }
    EXPECT_EQ(Stored(Img, Version1), Before);

    // Selected again, the entry shows what the archive holds: the 8-bit texture.
    Select({1});
    EXPECT_EQ(Info("BPP"), QStringLiteral("8 bit"));
    EXPECT_EQ(Messages(), 0) << Shown();
    F->actCloseExecute();
    EXPECT_EQ(Stored(Img, Version1), Before);
  }
}

TEST_F(Entry, AnEntryCutShortShowsItsWholeTexturesAndSaysItIsCut) {
  // The large texture's data run on past the entry's last sector.
  const Bytes Whole = txdfix::Dictionary({Dxt1("a"), Rgba32("big", 32, 32)});
  const std::string Img = Dir.File("cut.img");
  WriteArchive(Img, false, Bytes(Whole.begin(), Whole.begin() + 1500));
  Open(Img);
  Select({1});
  ASSERT_EQ(Messages(), 0) << Shown();
  EXPECT_EQ(Rows(), (QStringList{"a", "big"}));
  EXPECT_EQ(F->StatusText(),
            QStringLiteral("Texture dictionary cars.txd is cut short: it ends inside texture 2 of 2 (\"big\")"));
  EXPECT_EQ(PixelOf(F->Image, 0, 0), qRgb(255, 0, 0));
  Click(1);
  EXPECT_TRUE(PicturesEmpty());
  EXPECT_EQ(F->StatusText(), QStringLiteral("Texture big cannot be shown: the file is cut short inside this texture"));
}

TEST_F(Entry, ReadOnlyArchivesPreviewAndReadOnlyDictionariesKeepTheirTextures) {
  const Bytes Dictionary = txdfix::Dictionary({Pal8("sign"), Dxt1("wall")});
  for (bool Version1 : {true, false}) {
    SCOPED_TRACE(Version1 ? "version 1" : "version 2");
    const std::string Img = Dir.File(Version1 ? "ro1.img" : "ro2.img");
    WriteArchive(Img, Version1, Dictionary);
    ::chmod(Img.c_str(), 0444);
    if (Version1) ::chmod(ImgDirPath(Img).c_str(), 0444);
    const Bytes Before = Stored(Img, Version1);
    Open(Img);
    ASSERT_TRUE(F->ActiveSheet()->ReadOnly);
    Select({1});
    ASSERT_EQ(Messages(), 0) << Shown();
    EXPECT_EQ(Rows(), (QStringList{"sign", "wall"}));
    Click(0);
    for (QAction* A : {F->actAdd, F->actRename, F->actDelete, F->actReplace, F->actRebuild, F->actPaste})
      EXPECT_FALSE(A->isEnabled()) << A->objectName().toStdString();
    // The copy in memory may still be converted and saved elsewhere.
    EXPECT_TRUE(F->actCompressDXT1->isEnabled());
    Run(F->actCompressDXT1);
    EXPECT_EQ(Info("Compressed"), QStringLiteral("DXT1"));
    const std::string Saved = Dir.File(Version1 ? "copy1.txd" : "copy2.txd");
    Prompts.AnswerFile(Q(Saved));
    Run(F->actSave);
    EXPECT_TRUE(FileExists(Saved));
    EXPECT_EQ(Messages(), 0) << Shown();
    EXPECT_EQ(Stored(Img, Version1), Before);
    F->actCloseExecute();
    ::chmod(Img.c_str(), 0644);
    if (Version1) ::chmod(ImgDirPath(Img).c_str(), 0644);
  }

  // A dictionary file the user may not write: shown and exported, never changed.
  const std::string Txd = Dir.File("ro.txd");
  testutil::WriteFile(Txd, Dictionary);
  ::chmod(Txd.c_str(), 0444);
  Open(Txd);
  ASSERT_TRUE(F->ActiveSheet()->ReadOnly);
  Click(0);
  for (QAction* A : {F->actTexAdd, F->actTexAddwithA, F->actTexReplace, F->actTexRename, F->actTexDelete,
                     F->actCompressDXT1})
    EXPECT_FALSE(A->isEnabled()) << A->objectName().toStdString();
  EXPECT_TRUE(F->actTexExportTGA->isEnabled());
  EXPECT_TRUE(F->actSave->isEnabled());  // a copy under another name
  F->actCompressDXT1Execute();
  F->actTexDeleteExecute();
  const std::string Out = Sub("out");
  Prompts.FolderAnswers.push_back(Q(Out));
  Run(F->actTexExportTGA);
  EXPECT_EQ(fx::Listing(Out), (std::set<std::string>{"sign.tga"}));
  EXPECT_EQ(Rows(), (QStringList{"sign", "wall"}));
  EXPECT_EQ(testutil::ReadFile(Txd), Dictionary);
  EXPECT_EQ(Messages(), 0) << Shown();
  ::chmod(Txd.c_str(), 0644);
}

}  // namespace
