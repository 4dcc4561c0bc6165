// The colour identifiers of the windowing library and their values. A colour
// is 0x00BBGGRR; the system colours are 0xFF000000 plus the system index and
// map onto palette roles.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <cstdint>

using TColor = int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF,
                 clMedGray = 0xA4A0A0;
constexpr TColor clBtnFace = clSystemColor | 15, clWindow = clSystemColor | 5,
                 clWindowText = clSystemColor | 8;
constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;

// Identifier to colour, names compared without regard to case.
bool IdentToColor(const QString& Ident, TColor& Color);
// The first identifier of Color; false when it has none.
bool ColorToIdent(TColor Color, QString& Ident);
// An identifier, else an integer (decimal, "$" or "0x" hexadecimal). Raises
// EConvertError "'<text>' is not a valid integer value" otherwise.
TColor StringToColor(const QString& S);
// The identifier, else "$" and eight hexadecimal digits.
QString ColorToString(TColor Color);

// The colour to draw: system colours from Palette's roles.
QColor ColorToQColor(TColor Color, const QPalette& Palette = QPalette());

// Every identifier in table order: standard, extended, system, then clNone
// and clDefault.
QStringList ColorIdents();
