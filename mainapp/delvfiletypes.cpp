// The seven file types delv associates with itself on the desktop.
#include <QCoreApplication>

#include "delvfiletypes.h"
#include "delvres.h"
#include "delvunit.h"
#include "exceptions.h"
#include "filetypes.h"

namespace {

// Ext is upper case and only matched by Find; TypeOf lowercases it for the MIME type and glob, and
// IconIndex is the icon group handed to IconImage.
struct TTypeDef {
  const char* Ext;
  const char* Comment;
  int IconIndex;
};

// The icon group each association shows; MAINICON (6) is none of them.
const TTypeDef TypeDefs[] = {
    {"COL", "COL collision archive", COL_ICON},   {"DFF", "DFF model", DFF_ICON},
    {"GXT", "GXT text table", GXT_ICON},          {"IFP", "IFP animation package", IFP_ICON},
    {"IMG", "IMG archive", IMG_ICON},             {"RAW", "Sound bank", SFX_ICON},
    {"TXD", "TXD texture dictionary", TXD_ICON},
};

QList<QImage> Icons(int Index) {
  QList<QImage> L;
  for (int S : TDesktopStore::IconSizes) L << IconImage(Index, S);
  return L;
}

TDesktopProgram Program(bool WithIcons) {
  TDesktopProgram P;
  P.Id = QStringLiteral("delv");
  P.Name = QStringLiteral("Delvane");
  P.Path = QCoreApplication::applicationFilePath();
  if (WithIcons) P.Icons = Icons(APPICON);
  return P;
}

// The match is exact and case-sensitive, so "dff" finds nothing and both callers then do nothing
// or answer false.
const TTypeDef* Find(const QString& Ext) {
  for (const auto& D : TypeDefs)
    if (Ext == QLatin1String(D.Ext)) return &D;
  return nullptr;
}

// For "DFF" this gives the MIME type application/x-delv-dff and the glob *.dff.
TDesktopFileType TypeOf(const TTypeDef& D, bool WithIcons) {
  const QString Lower = QString::fromLatin1(D.Ext).toLower();
  TDesktopFileType T;
  T.MimeType = QStringLiteral("application/x-delv-") + Lower;
  T.Comment = QString::fromLatin1(D.Comment);
  T.Glob = QStringLiteral("*.") + Lower;
  if (WithIcons) T.Icons = Icons(D.IconIndex);
  return T;
}

// BatchDepth counts the live TFileTypeBatch objects; RefreshPending records a change made while at
// least one lived.
int BatchDepth = 0;
bool RefreshPending = false;

}  // namespace

TFileTypeBatch::TFileTypeBatch() { ++BatchDepth; }

TFileTypeBatch::~TFileTypeBatch() {
  // Only the outermost batch clears the flag, so a rebuild that Finish never ran is dropped here.
  if (--BatchDepth == 0) RefreshPending = false;
}

void TFileTypeBatch::Finish() {
  // A nested batch's Finish does nothing; only the outermost one, at depth 1, rebuilds.
  if (BatchDepth != 1 || !RefreshPending) return;
  RefreshPending = false;
  TDesktopStore().Refresh();
}

void TAppForm::RegisterFileType(const QString& Ext, bool Register) {
  const TTypeDef* D = Find(Ext);
  if (!D) return;
  TDesktopStore Store;
  const TDesktopProgram P = Program(true);
  const TDesktopFileType T = TypeOf(*D, true);
  bool Changed = Register ? Store.Register(P, T) : Store.Unregister(P, T);
  if (!Changed) return;
  // Inside a batch the rebuild waits for Finish instead of running once per type.
  if (BatchDepth > 0) RefreshPending = true;
  else Store.Refresh();
}

bool TAppForm::FileTypeRegistered(const QString& Ext) const {
  const TTypeDef* D = Find(Ext);
  if (!D) return false;
  // The query builds the program and type without icons, as a lookup needs none.
  return TDesktopStore().IsRegistered(Program(false), TypeOf(*D, false));
}
