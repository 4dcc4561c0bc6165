// The program's own pictures, drawn in code so that no artwork comes from
// elsewhere. The shaped pictures are drawn smooth on a clear canvas and then
// cut to a hard outline: a pixel is either the key colour or a colour of the
// picture, never a blend of the two, so the window shows no fringe.
#include "delvres.h"

#include <QLinearGradient>
#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegion>
#include <array>

namespace {

struct TKindLook {
  QColor Band;
  const char* Label;
};

// Band colour and label of the document icons, by icon group.
const TKindLook KindLooks[IconGroupCount] = {
    {QColor(96, 60, 170), ""},    // APPICON
    {QColor(150, 90, 30), "COL"},  // COL_ICON
    {QColor(30, 110, 190), "DFF"},
    {QColor(0, 128, 128), "GXT"},
    {QColor(140, 50, 160), "IFP"},
    {QColor(170, 40, 40), "IMG"},
    {QColor(200, 120, 0), ""},     // MAINICON
    {QColor(210, 120, 0), "SFX"},
    {QColor(40, 150, 60), "TXD"},
};

// Every pixel whose alpha is below half becomes Key, every other one takes
// its own colour at full strength; a picture pixel that happens to equal the
// key is moved off it by one step of blue.
QImage CutToKey(const QImage& Smooth, const QColor& Key) {
  QImage A = Smooth.convertToFormat(QImage::Format_ARGB32);
  const QRgb K = Key.rgb() | 0xFF000000u;
  for (int Y = 0; Y < A.height(); ++Y) {
    auto* Line = reinterpret_cast<QRgb*>(A.scanLine(Y));
    for (int X = 0; X < A.width(); ++X) {
      QRgb P = Line[X];
      if (qAlpha(P) < 128) {
        Line[X] = K;
        continue;
      }
      P |= 0xFF000000u;
      if (P == K) P = qRgb(qRed(P), qGreen(P), qBlue(P) ^ 1);
      Line[X] = P;
    }
  }
  return A.convertToFormat(QImage::Format_RGB888);
}

QImage Canvas(int W, int H) {
  QImage I(W, H, QImage::Format_ARGB32_Premultiplied);
  I.fill(Qt::transparent);
  return I;
}

QFont Font(int Pixels, bool Bold) {
  QFont F(QStringLiteral("Sans Serif"));
  F.setPixelSize(Pixels);
  F.setBold(Bold);
  return F;
}

// The program's emblem: a rounded square with a "D" cut by a spade's blade.
void DrawEmblem(QPainter& P, const QRectF& R, const QColor& Base) {
  QLinearGradient G(R.topLeft(), R.bottomRight());
  G.setColorAt(0, Base.lighter(150));
  G.setColorAt(1, Base.darker(130));
  P.setPen(QPen(Base.darker(220), std::max(1.0, R.width() / 24)));
  P.setBrush(G);
  P.drawRoundedRect(R.adjusted(0.5, 0.5, -0.5, -0.5), R.width() / 5, R.width() / 5);
  const qreal U = R.width() / 16;
  QPainterPath D;
  D.moveTo(R.left() + 4 * U, R.top() + 3 * U);
  D.lineTo(R.left() + 8 * U, R.top() + 3 * U);
  D.cubicTo(R.left() + 14 * U, R.top() + 3 * U, R.left() + 14 * U, R.top() + 13 * U, R.left() + 8 * U,
            R.top() + 13 * U);
  D.lineTo(R.left() + 4 * U, R.top() + 13 * U);
  D.closeSubpath();
  QPainterPath Hole;
  Hole.addEllipse(QRectF(R.left() + 6.5 * U, R.top() + 5.5 * U, 3.5 * U, 5 * U));
  P.setPen(Qt::NoPen);
  P.setBrush(QColor(255, 255, 255, 235));
  P.drawPath(D.subtracted(Hole));
}

// A page with a folded corner and a coloured band carrying the kind's label.
void DrawDocument(QPainter& P, int S, const TKindLook& Look) {
  const qreal M = S / 8.0;
  const qreal Fold = S / 4.0;
  QRectF Page(M, 0.5, S - 2 * M, S - 1.0);
  QPainterPath Outline;
  Outline.moveTo(Page.topLeft());
  Outline.lineTo(Page.right() - Fold, Page.top());
  Outline.lineTo(Page.right(), Page.top() + Fold);
  Outline.lineTo(Page.bottomRight());
  Outline.lineTo(Page.bottomLeft());
  Outline.closeSubpath();
  P.setPen(QPen(QColor(80, 80, 90), 1));
  P.setBrush(Qt::white);
  P.drawPath(Outline);
  QPainterPath Corner;
  Corner.moveTo(Page.right() - Fold, Page.top());
  Corner.lineTo(Page.right() - Fold, Page.top() + Fold);
  Corner.lineTo(Page.right(), Page.top() + Fold);
  P.setBrush(QColor(215, 215, 225));
  P.drawPath(Corner);
  // Lines of "text" above the band.
  P.setPen(QPen(QColor(170, 170, 185), std::max(1, S / 24)));
  for (int L = 0; L < 2; ++L) {
    qreal Y = Page.top() + Fold + (L + 0.6) * S / 10.0;
    P.drawLine(QPointF(Page.left() + M * 0.8, Y), QPointF(Page.right() - M * 0.8, Y));
  }
  QRectF Band(Page.left(), S * 0.56, Page.width(), S * 0.34);
  P.fillRect(Band, Look.Band);
  if (S >= 32 && *Look.Label) {
    P.setFont(Font(S * 9 / 32, true));
    P.setPen(Qt::white);
    P.drawText(Band, Qt::AlignCenter, QString::fromLatin1(Look.Label));
  }
}

QImage DrawIcon(int Index, int S) {
  QImage I = Canvas(S, S);
  QPainter P(&I);
  P.setRenderHint(QPainter::Antialiasing);
  P.setRenderHint(QPainter::TextAntialiasing);
  if (Index == APPICON || Index == MAINICON) DrawEmblem(P, QRectF(0, 0, S, S), KindLooks[Index].Band);
  else DrawDocument(P, S, KindLooks[Index]);
  P.end();
  return I;
}

// The new-file window's picture: a rounded panel with a heading band; the
// six picture buttons and their labels are placed on it by the window.
QImage DrawNewFile() {
  QImage I = Canvas(260, 220);
  QPainter P(&I);
  P.setRenderHint(QPainter::Antialiasing);
  P.setRenderHint(QPainter::TextAntialiasing);
  const QRectF Panel(3, 3, 249, 209);  // inside the 255 x 215 the window shows
  QLinearGradient Body(Panel.topLeft(), Panel.bottomLeft());
  Body.setColorAt(0, QColor(246, 244, 252));
  Body.setColorAt(1, QColor(214, 208, 234));
  P.setPen(QPen(QColor(58, 44, 104), 2));
  P.setBrush(Body);
  P.drawRoundedRect(Panel, 16, 16);

  QPainterPath Head;
  Head.addRoundedRect(Panel.adjusted(5, 5, -5, 0).adjusted(0, 0, 0, -Panel.height() + 58), 11, 11);
  QLinearGradient HeadFill(0, Panel.top(), 0, Panel.top() + 58);
  HeadFill.setColorAt(0, QColor(112, 84, 190));
  HeadFill.setColorAt(1, QColor(70, 50, 140));
  P.setPen(Qt::NoPen);
  P.setBrush(HeadFill);
  P.drawPath(Head);
  DrawEmblem(P, QRectF(16, 15, 36, 36), QColor(150, 120, 220));
  P.setPen(Qt::white);
  P.setFont(Font(19, true));
  P.drawText(QRectF(60, 12, 180, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("New file"));
  P.setFont(Font(11, false));
  P.setPen(QColor(228, 222, 250));
  P.drawText(QRectF(61, 36, 180, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Delvane"));

  P.setPen(QColor(70, 60, 110));
  P.setFont(Font(11, false));
  P.drawText(QRectF(14, 72, 227, 18), Qt::AlignCenter, QStringLiteral("Pick the kind of file to create"));
  P.setPen(QPen(QColor(160, 150, 200), 1));
  P.drawLine(QPointF(30, 94.5), QPointF(225, 94.5));
  P.end();
  return CutToKey(I, NewFileKeyColor);
}

// The about box's picture: a wide rounded badge with the emblem and the name.
QImage DrawLogo() {
  QImage I = Canvas(400, 200);
  QPainter P(&I);
  P.setRenderHint(QPainter::Antialiasing);
  P.setRenderHint(QPainter::TextAntialiasing);
  QPainterPath Badge;
  Badge.addRoundedRect(QRectF(6, 22, 388, 156), 78, 78);
  Badge.addEllipse(QRectF(20, 6, 188, 188));
  Badge.setFillRule(Qt::WindingFill);
  Badge = Badge.simplified();
  QLinearGradient Fill(0, 6, 0, 194);
  Fill.setColorAt(0, QColor(60, 70, 150));
  Fill.setColorAt(1, QColor(24, 26, 70));
  P.setPen(QPen(QColor(12, 12, 36), 3));
  P.setBrush(Fill);
  P.drawPath(Badge);
  QRadialGradient Glow(QPointF(114, 100), 90);
  Glow.setColorAt(0, QColor(255, 220, 120));
  Glow.setColorAt(1, QColor(220, 120, 40));
  P.setPen(QPen(QColor(120, 60, 10), 3));
  P.setBrush(Glow);
  P.drawEllipse(QRectF(36, 22, 156, 156));
  DrawEmblem(P, QRectF(74, 60, 80, 80), QColor(96, 60, 170));
  P.setPen(Qt::white);
  P.setFont(Font(40, true));
  P.drawText(QRectF(200, 48, 190, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Delvane"));
  P.setFont(Font(12, false));
  P.setPen(QColor(210, 215, 250));
  P.drawText(QRectF(202, 96, 180, 50), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             QStringLiteral("Archives, textures, texts and animations of the Vask games"));
  P.setFont(Font(10, false));
  P.setPen(QColor(170, 175, 220));
  P.drawText(QRectF(202, 148, 170, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Double-click to close"));
  P.end();
  return CutToKey(I, LogoKeyColor);
}

}  // namespace

QImage LoadBitmapResource(const QString& Name) {
  if (Name == QLatin1String("DELV_NEW")) {
    static const QImage Picture = DrawNewFile();
    return Picture;
  }
  if (Name == QLatin1String("LOGO")) {
    static const QImage Picture = DrawLogo();
    return Picture;
  }
  return QImage();
}

QImage IconImage(int Index, int Size) {
  if (Index < 0 || Index >= IconGroupCount || Size <= 0) return QImage();
  return DrawIcon(Index, Size);
}

QIcon ExtractIcon(int Index) {
  if (Index < 0 || Index >= IconGroupCount) return QIcon();
  static std::array<QIcon, IconGroupCount> Icons;
  if (Icons[Index].isNull())
    for (int S : {16, 32, 48}) Icons[Index].addPixmap(QPixmap::fromImage(DrawIcon(Index, S)));
  return Icons[Index];
}

QRegion OpaqueRegion(const QImage& Picture, const QColor& Key) {
  const QImage I = Picture.convertToFormat(QImage::Format_RGB32);
  const QRgb K = Key.rgb() | 0xFF000000u;
  QRegion R;
  for (int Y = 0; Y < I.height(); ++Y) {
    const auto* Line = reinterpret_cast<const QRgb*>(I.constScanLine(Y));
    int X = 0;
    while (X < I.width()) {
      while (X < I.width() && (Line[X] | 0xFF000000u) == K) ++X;
      int Start = X;
      while (X < I.width() && (Line[X] | 0xFF000000u) != K) ++X;
      if (X > Start) R += QRect(Start, Y, X - Start, 1);
    }
  }
  return R;
}
