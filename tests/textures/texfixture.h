// Texture dictionaries of every pixel format, pictures and archives built in
// code, and the main window with its texture pane.
#pragma once

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QTabBar>
#include <QTreeWidget>

#include "fixtures.h"
#include "img.h"
#include "texio.h"
#include "txd.h"
#include "txdfixture.h"

namespace tx {

using fx::Bytes;
using fx::Q;
using txdfix::TTex;

// An 8-byte DXT1 colour block: two RGB565 colours and four rows of indexes.
inline Bytes ColourBlock(uint16_t C0, uint16_t C1, std::array<uint8_t, 4> Rows) {
  Bytes B;
  txdfix::Put16(B, C0);
  txdfix::Put16(B, C1);
  B.insert(B.end(), Rows.begin(), Rows.end());
  return B;
}

inline Bytes Times(const Bytes& Block, size_t N) {
  Bytes B;
  for (size_t I = 0; I < N; ++I) B.insert(B.end(), Block.begin(), Block.end());
  return B;
}

constexpr uint16_t kRed565 = 0xF800, kGreen565 = 0x07E0, kBlue565 = 0x001F;

// 4 x 4 textures of each format the pane draws, with the colour and alpha
// of their top-left pixel as decoded.
inline TTex Dxt1(const std::string& Name, uint16_t Colour = kRed565, const std::string& Mask = "") {
  TTex T;
  T.Name = Name;
  T.Mask = Mask;
  T.Depth = 16;
  T.Comp = 1;
  T.Data = ColourBlock(Colour, 0, {0, 0, 0, 0});  // four-colour mode, every pixel colour0
  return T;
}

// Three-colour mode: the top row blue and opaque, the rest transparent magenta.
inline TTex Dxt1Alpha(const std::string& Name) {
  TTex T = Dxt1(Name);
  T.Mask = Name + "m";
  T.Data = ColourBlock(kBlue565, kRed565, {0x00, 0xFF, 0xFF, 0xFF});
  return T;
}

// Green, every alpha nibble 8 (alpha 136).
inline TTex Dxt3(const std::string& Name) {
  TTex T;
  T.Name = Name;
  T.Depth = 16;
  T.Comp = 3;
  T.Data = Times({0x88, 0x88}, 4);
  Bytes C = ColourBlock(kGreen565, kBlue565, {0, 0, 0, 0});
  T.Data.insert(T.Data.end(), C.begin(), C.end());
  return T;
}

// Palette entry 0 (10, 20, 30, 40) and entry 1 (200, 100, 50, 255), alternating.
inline TTex Pal8(const std::string& Name) {
  TTex T;
  T.Name = Name;
  T.Depth = 8;
  T.Comp = 0;
  T.Data.assign(1024, 0);
  const uint8_t P0[4] = {10, 20, 30, 40}, P1[4] = {200, 100, 50, 255};
  std::copy(P0, P0 + 4, T.Data.begin());
  std::copy(P1, P1 + 4, T.Data.begin() + 4);
  txdfix::Put32(T.Data, 16);
  for (int I = 0; I < 16; ++I) T.Data.push_back(uint8_t(I % 2));
  return T;
}

// Stored B, G, R, A = 1, 2, 3, 4 everywhere.
inline TTex Rgba32(const std::string& Name, int W = 4, int H = 4) {
  TTex T;
  T.Name = Name;
  T.W = uint16_t(W);
  T.H = uint16_t(H);
  T.Depth = 32;
  T.Comp = 0;
  T.Data = Times({1, 2, 3, 4}, size_t(W) * H);
  return T;
}

// Uncompressed 16-bit: listed, never decoded.
inline TTex Plain16(const std::string& Name, uint8_t Comp = 0) {
  TTex T;
  T.Name = Name;
  T.Depth = 16;
  T.Comp = Comp;
  T.Data = Bytes(32, 0x5A);
  return T;
}

inline void WriteTxd(const std::string& Path, const std::vector<TTex>& Texs, uint32_t V = TXD_VERSION_III_VC) {
  testutil::WriteFile(Path, txdfix::Dictionary(Texs, V));
}

// A BMP picture of one colour, written by the program's own writer.
inline std::string SolidBmp(const std::string& Path, int W, int H, QRgb Colour) {
  QImage Img(W, H, QImage::Format_RGB888);
  Img.fill(Colour);
  SaveBitmapBMP(Img, Path);
  return Path;
}

inline QRgb PixelOf(const QLabel* L, int X, int Y) { return L->pixmap().toImage().pixel(X, Y); }

class Pane : public fx::Window {
 protected:
  // Opens a dictionary file through the Open command.
  void OpenTxd(const std::string& Path, const std::vector<TTex>& Texs, uint32_t V = TXD_VERSION_III_VC) {
    WriteTxd(Path, Texs, V);
    Open(Path);
  }
  TTXDArchive& Txd() const { return *F->ActiveTxd(); }
  // The value of an info row by its caption; "<none>" when it is missing.
  QString Info(const char* Caption) const {
    for (int I = 0; I < F->ItemView->topLevelItemCount(); ++I)
      if (F->ItemView->topLevelItem(I)->text(0) == QLatin1String(Caption)) return F->ItemView->topLevelItem(I)->text(1);
    return QStringLiteral("<none>");
  }
  // Clicks row R as the user does: it becomes the current and only selected row.
  void Click(int R) {
    F->ItemBox->setCurrentRow(R, QItemSelectionModel::ClearAndSelect);
    F->ItemBoxClick();
    F->updateActions();
  }
  void ShowAlpha(bool On) { F->DrawControl->setCurrentIndex(On ? 1 : 0); }
  bool PicturesEmpty() const { return F->Image->pixmap().isNull() && (!F->TxdImage() || F->TxdImage()->pixmap().isNull()); }
  // Errors and messages shown, joined for a failure's text.
  std::string Shown() const { return Prompts.Messages().join(" | ").toStdString(); }
};

// The name of radar tile N: radar00.txd to radar143.txd.
inline std::string TileName(int N) { return (N < 10 ? "radar0" : "radar") + std::to_string(N) + ".txd"; }

// An IMG archive made by the program's own archive classes; each entry gets
// the given bytes.
inline void WriteImgV2(const std::string& Path, const std::vector<std::pair<std::string, Bytes>>& Entries) {
  TIMGV2Archive A(Path, true);
  for (const auto& [Name, Data] : Entries) {
    TMemoryStream S(Data);
    A.AddFile(Name, S);
  }
}

inline void WriteImgV1(const std::string& Path, const std::vector<std::pair<std::string, Bytes>>& Entries) {
  TIMGArchive A(Path, true);
  for (const auto& [Name, Data] : Entries) {
    TMemoryStream S(Data);
    A.AddFile(Name, S);
  }
}

}  // namespace tx
