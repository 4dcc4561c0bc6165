// The pictures of the program file: the bitmaps DELV_NEW and LOGO and the
// nine icon groups, drawn here at first use.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

// The icon groups in their stored order.
enum TIconGroup {
  APPICON = 0, COL_ICON, DFF_ICON, GXT_ICON, IFP_ICON, IMG_ICON, MAINICON, SFX_ICON, TXD_ICON,
  IconGroupCount
};

// The colour keys the shaped windows make see-through.
inline const QColor NewFileKeyColor{255, 198, 209};  // 0xD1C6FF as a window colour
inline const QColor LogoKeyColor{129, 86, 201};

// "DELV_NEW" (260 x 220) or "LOGO" (400 x 200), 24 bits per pixel; a null
// image for any other name.
QImage LoadBitmapResource(const QString& Name);

// The icon at Index in the stored order (16, 32 and 48 pixels); a null icon
// past the last one.
QIcon ExtractIcon(int Index);
QImage IconImage(int Index, int Size);

// The part of a picture that is not of the key colour.
QRegion OpaqueRegion(const QImage& Picture, const QColor& Key);
