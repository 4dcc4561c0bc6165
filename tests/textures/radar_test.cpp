// "Fold map": radar tiles of version-1 and version-2 archives stitched into
// one BMP picture.
#include <QProgressBar>

#include "bytebuilder.h"
#include "texfixture.h"
#include "txdprocess.h"

using namespace tx;

namespace {

// A distinct opaque colour per tile, above colour1 0 so the block is in
// four-colour mode.
uint16_t TileColour(int N) { return uint16_t(0x8000 | (N * 211 + 7)); }

QRgb Decoded(uint16_t C) {
  uint8_t P[4];
  TXDProcess::Decode565(C, P);
  return qRgb(P[0], P[1], P[2]);
}

// A dictionary of one DXT1 texture of one colour.
Bytes SolidTile(uint16_t Colour, int Side = 128) {
  TTex T = Dxt1("tile", Colour);
  T.W = T.H = uint16_t(Side);
  T.Data = Times(ColourBlock(Colour, 0, {0, 0, 0, 0}), size_t(Side / 4) * (Side / 4));
  return txdfix::Dictionary({T});
}

// The alpha of every pixel 136, with a mask name.
Bytes MaskedTile() {
  TTex T = Dxt3("tile");
  T.Mask = "tilem";
  T.W = T.H = 128;
  Bytes Block = Times({0x88, 0x88}, 4);
  Bytes C = ColourBlock(kRed565, 0, {0, 0, 0, 0});
  Block.insert(Block.end(), C.begin(), C.end());
  T.Data = Times(Block, 32 * 32);
  return txdfix::Dictionary({T});
}

class Radar : public Pane {
 protected:
  QImage Fold(const std::string& Out) {
    Prompts.AnswerFile(Q(Out));
    Run(F->actFoldmap);
    return QImage(Q(Out));
  }
  static QRgb Cell(const QImage& Map, int N, int PerRow, int Dx = 5, int Dy = 5) {
    return Map.pixel(128 * (N % PerRow) + Dx, 128 * (N / PerRow) + Dy);
  }
};

TEST_F(Radar, Version2Gives1536SquareWithTile13At128) {
  std::vector<std::pair<std::string, Bytes>> Entries;
  for (int N = 0; N < 144; ++N) Entries.push_back({TileName(N), SolidTile(TileColour(N))});
  const std::string Img = Dir.File("models.img");
  WriteImgV2(Img, Entries);
  Open(Img);
  F->updateActions();
  EXPECT_TRUE(F->actFoldmap->isEnabled());
  const std::string Out = Dir.File("map.bmp");
  const QImage Map = Fold(Out);
  ASSERT_EQ(Messages(), 0) << Shown();
  EXPECT_EQ(Prompts.Log.back().File.FileName, QStringLiteral("radar.bmp"));
  EXPECT_EQ(Prompts.Log.back().Text, QStringLiteral("*.bmp (*.bmp)"));
  ASSERT_EQ(Map.size(), QSize(1536, 1536));
  EXPECT_EQ(Map.pixel(128, 128), Decoded(TileColour(13)));
  EXPECT_EQ(Map.pixel(127, 127), Decoded(TileColour(0)));
  for (int N : {0, 11, 12, 77, 143}) EXPECT_EQ(Cell(Map, N, 12, 64, 64), Decoded(TileColour(N))) << N;
  // A 24-bit BMP of no resolution and no colour table; its bottom-up rows
  // of B, G, R decode back to the picture.
  const Bytes File = testutil::ReadFile(Out);
  const uint32_t Pixels = 1536 * 1536 * 3;
  ASSERT_EQ(File.size(), 54u + Pixels);
  EXPECT_EQ(Bytes(File.begin(), File.begin() + 54),
            testutil::TBuilder().Str("BM").U32(54 + Pixels).U32(0).U32(54)
                .U32(40).U32(1536).U32(1536).U16(1).U16(24).U32(0).U32(Pixels).Zeros(16).B);
  for (const QPoint P : {QPoint(0, 0), QPoint(128, 128), QPoint(1535, 0), QPoint(700, 1535), QPoint(1535, 1535)}) {
    const uint8_t* Px = File.data() + 54 + size_t(1535 - P.y()) * 1536 * 3 + size_t(P.x()) * 3;
    EXPECT_EQ(qRgb(Px[2], Px[1], Px[0]), Map.pixel(P)) << P.x() << ", " << P.y();
  }
  EXPECT_EQ(Progress.Max, 143);  // the bar's peak during the command: it is empty again afterwards
  EXPECT_EQ(Progress.Peak, 143);
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Radar map saved: "))) << F->StatusText().toStdString();
  // The dialog proposes radar.bmp again; a second map is the same picture.
  const QImage Again = Fold(Dir.File("again.bmp"));
  EXPECT_EQ(Prompts.Log.back().File.FileName, QStringLiteral("radar.bmp"));
  EXPECT_EQ(Again, Map);
}

TEST_F(Radar, Version1TilesByExactNameMaskedAsAlphaUndecodableLeftBlank) {
  std::vector<std::pair<std::string, Bytes>> Entries;
  Entries.push_back({"xradar07.txd", SolidTile(TileColour(99))});  // a prefix: never a tile
  for (int N = 0; N < 64; ++N) {
    Bytes Tile = SolidTile(TileColour(N));
    if (N == 3) Tile = SolidTile(TileColour(N), 64);
    if (N == 5) Tile = MaskedTile();
    if (N == 9) Tile = txdfix::Dictionary({Plain16("tile")});
    Entries.push_back({N == 20 ? "RADAR20.TXD" : TileName(N), Tile});
  }
  const std::string Img = Dir.File("models.img");
  WriteImgV1(Img, Entries);
  Open(Img);
  const QImage Map = Fold(Dir.File("map.bmp"));
  ASSERT_EQ(Messages(), 0) << Shown();
  ASSERT_EQ(Map.size(), QSize(1024, 1024));
  EXPECT_EQ(Cell(Map, 7, 8), Decoded(TileColour(7)));
  EXPECT_EQ(Cell(Map, 20, 8), Decoded(TileColour(20)));
  EXPECT_EQ(Cell(Map, 5, 8), qRgb(136, 136, 136));
  // A small tile covers the top-left of its cell; an undecodable one leaves
  // its cell as it was, not as the tile before it.
  EXPECT_EQ(Cell(Map, 3, 8, 10, 10), Decoded(TileColour(3)));
  EXPECT_EQ(Cell(Map, 3, 8, 100, 100), qRgb(0, 0, 0));
  EXPECT_EQ(Cell(Map, 8, 8), Decoded(TileColour(8)));
  EXPECT_EQ(Cell(Map, 9, 8), qRgb(0, 0, 0));
  EXPECT_TRUE(F->StatusText().endsWith(QStringLiteral(" - 1 tiles could not be decoded"))) << F->StatusText().toStdString();
}

TEST_F(Radar, AMissingOrBrokenTileStopsBeforeAnythingIsWritten) {
  const std::string Out = Dir.File("map.bmp");
  // Tile 63 is there only with a prefix.
  std::vector<std::pair<std::string, Bytes>> Entries;
  for (int N = 0; N < 63; ++N) Entries.push_back({TileName(N), SolidTile(TileColour(N), 4)});
  Entries.push_back({"oldradar63.txd", SolidTile(1, 4)});
  WriteImgV1(Dir.File("a.img"), Entries);
  Open(Dir.File("a.img"));
  F->updateActions();
  EXPECT_TRUE(F->actFoldmap->isEnabled());
  Fold(Out);
  ASSERT_EQ(Messages(), 1);
  EXPECT_NE(Prompts.Messages()[0].indexOf(QStringLiteral("radar63.txd")), -1) << Shown();
  EXPECT_FALSE(FileExists(Out));
  // No earlier success stays on the bar.
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Not saved: The radar map was not made: the archive holds no tile radar63.txd")))
      << F->StatusText().toStdString();

  // Tile 2 is no texture dictionary.
  Entries.back() = {TileName(63), SolidTile(1, 4)};
  Entries[2].second = Bytes(30, 0xEE);
  WriteImgV1(Dir.File("b.img"), Entries);
  Open(Dir.File("b.img"));
  Fold(Out);
  ASSERT_EQ(Messages(), 2);
  EXPECT_NE(Prompts.Messages()[1].indexOf(QStringLiteral("radar02.txd")), -1) << Shown();
  EXPECT_FALSE(FileExists(Out));
  EXPECT_TRUE(F->StatusText().startsWith(QStringLiteral("Not saved: The radar map was not made: tile radar02.txd")))
      << F->StatusText().toStdString();

  // Cancelled: nothing is built.
  Prompts.CancelFile();
  Run(F->actFoldmap);
  EXPECT_FALSE(FileExists(Out));
  EXPECT_EQ(Messages(), 2);
}

TEST_F(Radar, OnlyAnArchiveThatHoldsTheTilesEnablesIt) {
  const struct {
    bool Version1;
    const char* Name;
    bool On;
  } Cases[] = {
      {true, "radar00.txd", true},   {true, "Radar00.TXD", true},  {true, "xradar00.txd", false},
      {true, "radar100.txd", false}, {false, "radar100.txd", true}, {false, "myradar100.txd", false},
      {false, "radar00.txd", false},
  };
  int I = 0;
  for (const auto& C : Cases) {
    const std::string Img = Dir.File("a" + std::to_string(I++) + ".img");
    if (C.Version1) WriteImgV1(Img, {{"b.dff", Bytes(4, 1)}, {C.Name, Bytes(4, 1)}});
    else WriteImgV2(Img, {{"b.dff", Bytes(4, 1)}, {C.Name, Bytes(4, 1)}});
    Open(Img);
    F->updateActions();
    EXPECT_EQ(F->actFoldmap->isEnabled(), C.On) << C.Name << " version " << (C.Version1 ? 1 : 2);
  }
  OpenTxd(Dir.File("t.txd"), {Dxt1("radar00")});
  F->updateActions();
  EXPECT_FALSE(F->actFoldmap->isEnabled());
}

}  // namespace
