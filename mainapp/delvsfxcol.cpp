// Sound-bank and COL tabs: their open branches and their list rows.
#include <QFileInfo>
#include <QListWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>

#include "delvunit.h"

namespace {

// Built from the string's size rather than from a terminating zero, so every byte of the name is
// kept, a zero byte included.
QString Latin1(const std::string& S) { return QString::fromLatin1(S.data(), static_cast<qsizetype>(S.size())); }

QString FileNameOf(const QString& Path) {
  // The later of the last slash or backslash marks the name's start. With neither present,
  // lastIndexOf gives -1 and the whole path comes back; "a\b/c.col" gives "c.col".
  int P = std::max(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\')));
  return Path.mid(P + 1);
}

// The list's kind image of a "Type" text.
int TypeImage(const QString& Type) {
  // Lower-cased first, so ".COL" also gets image 0. Any other text, an empty one included, gets
  // image 8.
  QString T = Type.toLower();
  if (T == QLatin1String(".col")) return 0;
  if (T == QLatin1String(".dff")) return 1;
  if (T == QLatin1String(".ifp")) return 3;
  if (T == QLatin1String(".txd")) return 6;
  if (T == QLatin1String(".wav")) return 7;
  return 8;
}

}  // namespace

void TAppForm::OpenColDocument(const QString& Path) {
  const int Slot = ActiveSlot();
  CreateFileListView(ViewCounter);
  ColDocs[Slot] = std::make_unique<TCollArchive>(PathBytes(Path));
  const int Count = ColDocs[Slot]->GetCount();
  ActiveListView()->SetRowCount(Count);
  SetStatusText(QStringLiteral("Opened: ") + FileNameOf(Path) + QStringLiteral(" - version: ") +
                Latin1(ColDocs[Slot]->Version) + QStringLiteral(" - total files: ") + QString::number(Count));
}

void TAppForm::OpenSoundDocument(const QString& Path) {
  const int Slot = ActiveSlot();
  CreateFileListView(ViewCounter);
  ItemBox->hide();
  DrawControl->hide();
  Image->hide();
  SfxDocs[Slot] = std::make_unique<TSoundArchive>(PathBytes(Path), false);
  const int Count = SfxDocs[Slot]->GetCount();
  ActiveListView()->SetRowCount(Count);
  SetStatusText(QStringLiteral("Opened: ") + FileNameOf(Path) + QStringLiteral(" - total files: ") +
                QString::number(Count));
  EnsureSfxMemo();  // one memo for every bank of the run
}

void TAppForm::FillColRow(int Slot, int Row, TListItem& Item) {
  TCollEntry E;
  ColDocs[Slot]->GetEntry(Row, E);
  // The type column is always ".col", so every COL row gets image 0 whatever its name holds.
  Item.Caption = Latin1(E.TrimmedName()) + QStringLiteral(".col");
  Item.SubItems[0] = QStringLiteral(".col");
  Item.SubItems[1] = QString::number(E.Length()) + QStringLiteral(" b");
  Item.SubItems[2] = QString::number(E.Index);
  Item.ImageIndex = TypeImage(Item.SubItems[0]);
}

void TAppForm::FillSoundRow(int Slot, int Row, TListItem& Item) {
  TSoundEntry E;
  SfxDocs[Slot]->GetEntry(Row, E);
  Item.Caption = Latin1(E.Name);
  // The type comes from the caption's extension, so "door.wav" gets image 7.
  Item.SubItems[0] = ExtractFileExt(Item.Caption);
  // Integer division rounds down: 1500 bytes shows "1 kb", and anything under 1024 bytes shows "0
  // kb".
  Item.SubItems[1] = QString::number(E.Size / 1024) + QStringLiteral(" kb");
  Item.SubItems[2] = QString::number(E.Index);
  Item.ImageIndex = TypeImage(Item.SubItems[0]);
}
