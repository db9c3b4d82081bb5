// Fonts of the forms: the program's design font with its substitutes, and the
// scaling of a form to the user's font by the ratio of the font heights.
#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace vk {

// The design font family of the forms.
inline const QString SongTi = QStringLiteral(u"宋体");

// Makes "宋体" resolve to an installed CJK font. Safe to call often.
void installFontSubstitutes();

// The design font at the given pixel height.
QFont designFont(int pixelHeight, const QString &family = SongTi);

// The ratio in per cent: user font height x 100 div design height (100 when
// either height is unknown).
int fontRatio(int userFontHeight, int designFontHeight);

// A design size at that ratio: size x ratio div 100.
int scaleSize(int size, int ratio);

// Scales the form and every child widget (position, size, pixel font height)
// by the ratio, and gives the form the user's font family.
void scaleForm(QWidget *form, int ratio, const QString &family = QString());

// A text's length in bytes as the legacy code page counts it (a Chinese
// character counts two), for label widths.
int textByteLength(const QString &text);

} // namespace vk
