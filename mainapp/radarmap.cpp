// "Fold map": the radar tiles of an IMG archive, one texture dictionary per
// tile, stitched into one BMP picture.
#include <QAction>
#include <QImage>
#include <QPainter>
#include <QProgressBar>

#include "bmpfile.h"
#include "delvunit.h"
#include "savefile.h"
#include "texio.h"

namespace {

constexpr int kCell = 128;  // grid step in pixels

struct TRadarGrid {
  int Tiles;
  int PerRow;
};

constexpr TRadarGrid kVersion2{144, 12};
constexpr TRadarGrid kVersion1{64, 8};

// radar00.txd .. radar09.txd, then radar10.txd .. radar143.txd.
std::string TileName(int N) { return (N < 10 ? "radar0" : "radar") + std::to_string(N) + ".txd"; }

// A view of a stream that someone else owns: every tile's dictionary reads
// the one shared stream without taking it over.
class TBorrowedStream : public TStream {
 public:
  explicit TBorrowedStream(TStream& S) : S_(S) {}
  int64_t Read(void* Buffer, int64_t Count) override { return S_.Read(Buffer, Count); }
  int64_t Write(const void* Buffer, int64_t Count) override { return S_.Write(Buffer, Count); }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override { return S_.Seek(Offset, Origin); }
  int64_t GetSize() override { return S_.GetSize(); }
  void SetSize(int64_t NewSize) override { S_.SetSize(NewSize); }

 private:
  TStream& S_;
};

}  // namespace

void TAppForm::actFoldmapUpdate(QAction* Sender) {
  bool On = false;
  if (TabCount() > 0) {
    const int S = ActiveSlot();
    if (ImgDocs[S]) On = FindEntryNamed(ImgDocs[S]->Entries, TileName(0)) >= 0;
    else if (ImgV2Docs[S]) On = FindEntryNamed(ImgV2Docs[S]->Entries, TileName(100)) >= 0;
  }
  Sender->setEnabled(On);
}

void TAppForm::actFoldmapExecute() {
  if (TabCount() == 0) return;
  const int Slot = ActiveSlot();
  TIMGV2Archive* V2 = ImgV2Docs[Slot].get();
  TIMGArchive* V1 = V2 ? nullptr : ImgDocs[Slot].get();
  if (!V2 && !V1) return;
  const std::vector<TIMGEntry>& Entries = V2 ? V2->Entries : V1->Entries;
  const TRadarGrid Grid = V2 ? kVersion2 : kVersion1;

  SaveDlg.FileName = QStringLiteral("radar.bmp");
  SaveDlg.Filter = QStringLiteral("*.bmp|*.bmp");
  if (!SaveDlg.Execute()) return;
  const QString Target = SaveDlg.FileName;
  const std::string Path = PathBytes(Target);

  const int Side = Grid.PerRow * kCell;
  int Undrawn = 0;
  // Whatever stops the map, the status says it was not saved.
  Reporting(*this, QStringLiteral("Not saved"), [&] {
    // Every tile is found before anything is built; a missing one writes nothing.
    std::vector<int> Rows(size_t(Grid.Tiles));
    for (int N = 0; N < Grid.Tiles; ++N) {
      Rows[size_t(N)] = FindEntryNamed(Entries, TileName(N));
      if (Rows[size_t(N)] < 0)
        throw Exception("The radar map was not made: the archive holds no tile " + TileName(N) + ".");
    }
    CheckNotHeld(Path);

    QImage Picture(Side, Side, QImage::Format_RGB888);
    Picture.fill(Qt::black);  // what no tile covers
    TMemoryStream Shared;     // serves every tile; cut back, never reallocated
    ProgressBar->setRange(0, Grid.Tiles - 1);
    ProgressBar->setValue(0);
    {
      QPainter Painter(&Picture);
      for (int N = 0; N < Grid.Tiles; ++N) {
        Shared.SetSize(0);
        Shared.SetPosition(0);
        if (V2) V2->ExtractToStream(Rows[size_t(N)], Shared);
        else V1->ExtractToStream(Rows[size_t(N)], Shared);
        std::unique_ptr<TTXDArchive> Tile;
        try {
          Tile = std::make_unique<TTXDArchive>(std::make_unique<TBorrowedStream>(Shared), false, TXD_VERSION_III_VC);
        } catch (const Exception& E) {
          throw Exception("The radar map was not made: tile " + TileName(N) + " is no texture dictionary the program can read. " +
                          E.Message());
        }
        // A tile that gives no picture leaves its cell as it was.
        QImage Bitmap;
        if (Tile->GetCount() > 0) {
          // Version-1 tiles with a mask name show their alpha channel.
          const bool AlphaOnly = V1 && !Tile->Texture(0).MaskStr().empty();
          TextureToBitmap(*Tile, 0, AlphaOnly, Bitmap);
        }
        if (Bitmap.isNull()) ++Undrawn;
        else Painter.drawImage(kCell * (N % Grid.PerRow), kCell * (N / Grid.PerRow), Bitmap);
        StepProgress();
        ProgressBar->repaint();
      }
    }

    const std::vector<uint8_t> Bmp = EncodeBmp24(Picture.constBits(), Side, Side, size_t(Picture.bytesPerLine()));
    SaveFileWhole(Path, Bmp.data(), int64_t(Bmp.size()));
  });
  QString Status = QStringLiteral("Radar map saved: ") + Target + QStringLiteral(" - ") + QString::number(Grid.Tiles) +
                   QStringLiteral(" tiles, ") + QString::number(Side) + QStringLiteral(" x ") + QString::number(Side);
  if (Undrawn > 0)
    Status += QStringLiteral(" - ") + QString::number(Undrawn) + QStringLiteral(" tiles could not be decoded");
  SetStatusText(Status);
}
