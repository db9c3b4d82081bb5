// The user's font as one text, as stored in UseSeting and project: colour,
// height, size, pixels per inch, pitch, character set, style bits, name
// length (in GB18030 bytes) and name, each field lower-case hex.
#pragma once

#include <QFont>
#include <QString>

// A font with the fields the text carries; character set and pixels per inch
// mean nothing to Qt and are only kept so that texts round-trip unchanged.
struct SettingFontSpec {
    quint32 color = 0xff000008; // clWindowText; BGR otherwise
    int height = -12;
    int size = 9;
    int ppi = 96;
    int pitch = 0;
    int charset = 134;
    int style = 0; // 1 bold, 2 italic, 4 underline, 8 strike-out
    QString name = QStringLiteral(u"宋体");

    QFont toQFont() const;
    // Takes family, size and style of a chosen font (colour, pitch, charset and
    // ppi stay).
    void assign(const QFont &font);
};

// The user's font; windows created later scale to it.
extern SettingFontSpec SettingFont;

QString FontToString(const SettingFontSpec &font);
// Does nothing for a text of 32 characters or fewer; false (font unchanged)
// when a field is not hexadecimal.
bool FontFromString(const QString &text, SettingFontSpec &font);
