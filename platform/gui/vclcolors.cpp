/*
 * Converts colour values to and from identifiers and text, and to QColor. A single table pairs
 * each named value with its identifier, and both directions scan it in order, so the first
 * matching entry wins. Values whose top byte is 0xFF select a system colour, which is resolved
 * against a QPalette. Any other value keeps red in its low byte, then green, then blue.
 */
#include "vclcolors.h"

#include <QApplication>

#include "exceptions.h"
#include "inifile.h"

namespace {

struct TColorName {
  TColor Value;
  const char* Name;
};

// Puts 0xFF in the top byte over a system index; e.g. SYS(15) is 0xFF00000F, which ColorToQColor
// maps to the palette's Button colour.
#define SYS(n) static_cast<TColor>(0xFF000000u | (n))

const TColorName Colors[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {SYS(10), "clActiveBorder"}, {SYS(2), "clActiveCaption"}, {SYS(12), "clAppWorkSpace"},
    {SYS(1), "clBackground"}, {SYS(15), "clBtnFace"}, {SYS(20), "clBtnHighlight"},
    {SYS(16), "clBtnShadow"}, {SYS(18), "clBtnText"}, {SYS(9), "clCaptionText"},
    {SYS(27), "clGradientActiveCaption"}, {SYS(28), "clGradientInactiveCaption"},
    {SYS(17), "clGrayText"}, {SYS(13), "clHighlight"}, {SYS(14), "clHighlightText"},
    {SYS(26), "clHotLight"}, {SYS(11), "clInactiveBorder"}, {SYS(3), "clInactiveCaption"},
    {SYS(19), "clInactiveCaptionText"}, {SYS(24), "clInfoBk"}, {SYS(23), "clInfoText"},
    {SYS(4), "clMenu"}, {SYS(30), "clMenuBar"}, {SYS(29), "clMenuHighlight"},
    {SYS(7), "clMenuText"}, {SYS(0), "clScrollBar"}, {SYS(21), "cl3DDkShadow"},
    {SYS(22), "cl3DLight"}, {SYS(5), "clWindow"}, {SYS(6), "clWindowFrame"},
    {SYS(8), "clWindowText"},
    {clNone, "clNone"}, {clDefault, "clDefault"},
};

#undef SYS

}  // namespace

bool IdentToColor(const QString& Ident, TColor& Color) {
  // The identifier is converted to Latin-1 before it is compared with each table name.
  std::string S = Ident.toLatin1().toStdString();
  for (const auto& C : Colors)
    if (ini::SameText(S, C.Name)) {
      Color = C.Value;
      return true;
    }
  return false;
}

bool ColorToIdent(TColor Color, QString& Ident) {
  for (const auto& C : Colors)
    if (C.Value == Color) {
      Ident = QString::fromLatin1(C.Name);
      return true;
    }
  return false;
}

TColor StringToColor(const QString& S) {
  TColor C;
  // Identifiers are tried first; any other text must parse as an integer, or EConvertError is
  // thrown with the text quoted.
  if (IdentToColor(S, C)) return C;
  int V;
  if (ini::TryStrToInt(S.toLatin1().toStdString(), V)) return V;
  throw EConvertError("'" + S.toLocal8Bit().toStdString() + "' is not a valid integer value");
}

QString ColorToString(TColor Color) {
  QString Ident;
  if (ColorToIdent(Color, Ident)) return Ident;
  // Unnamed values are written as "$" followed by eight upper-case hex digits; e.g. 0x00123ABC
  // becomes "$00123ABC".
  return QStringLiteral("$%1").arg(static_cast<uint32_t>(Color), 8, 16, QLatin1Char('0')).toUpper();
}

QColor ColorToQColor(TColor Color, const QPalette& P) {
  // A top byte of 0xFF selects a palette role by the low byte, and the bytes in between are
  // ignored; e.g. 0xFF000012 has low byte 18 and gives ButtonText.
  if ((static_cast<uint32_t>(Color) & 0xFF000000u) == 0xFF000000u) {
    switch (Color & 0xFF) {
      case 0: return P.color(QPalette::Mid);                 // scroll bar
      case 1: return P.color(QPalette::Dark);                // desktop
      case 2: case 13: case 27: case 29: return P.color(QPalette::Highlight);
      case 3: case 28: return P.color(QPalette::Mid);
      case 4: case 10: case 11: case 30: return P.color(QPalette::Window);
      case 5: return P.color(QPalette::Base);
      case 6: case 21: return P.color(QPalette::Shadow);
      case 7: return P.color(QPalette::WindowText);
      case 8: return P.color(QPalette::Text);
      case 9: case 14: return P.color(QPalette::HighlightedText);
      case 12: return P.color(QPalette::Mid);
      case 15: return P.color(QPalette::Button);
      case 16: return P.color(QPalette::Dark);
      case 17: return P.color(QPalette::Disabled, QPalette::Text);
      case 18: return P.color(QPalette::ButtonText);
      case 19: return P.color(QPalette::Disabled, QPalette::WindowText);
      case 20: return P.color(QPalette::Light);
      case 22: return P.color(QPalette::Midlight);
      case 23: return P.color(QPalette::ToolTipText);
      case 24: return P.color(QPalette::ToolTipBase);
      case 26: return P.color(QPalette::Link);
      // Indexes without a role of their own, such as 25, fall back to the window colour.
      default: return P.color(QPalette::Window);
    }
  }
  // These two values have no RGB of their own here, so they take the window colour.
  if (Color == clNone || Color == clDefault) return P.color(QPalette::Window);
  uint32_t V = static_cast<uint32_t>(Color);
  // E.g. 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
  return QColor(V & 0xFF, (V >> 8) & 0xFF, (V >> 16) & 0xFF);
}

QStringList ColorIdents() {
  QStringList L;
  for (const auto& C : Colors) L << QString::fromLatin1(C.Name);
  return L;
}
