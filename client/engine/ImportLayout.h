// The application's import layouts of fixed-layout text files: a layout is the hint of an import
// action, and a file read by it gives rows and texts for the upper record. Files are GB18030 byte
// texts (a UTF-8 or UTF-16 file is made one first); every position a layout gives counts bytes,
// as the files were laid out by byte. The
// reader reads the whole file before anything is stored; it throws ExchangeError with what is
// wrong.
#pragma once

#include "exchange/TextImport.h"

namespace vk {

// An import layout as the action's hint carries it: "InportFormAllTxt(" + items key:value,
// each ended by "," + ");". ExchangeError when the numbers it needs are no whole numbers.
struct TextImportSpec {
    QString fileFilter;
    QStringList names;
    int modListRow = 0;
    int beginRow = 0;
    int findStAl = 0;
    QString endRowStr;
    QString numberFormats;    // "[name|format]..."
    QString masterFieldItems; // "[line/field/kind/start/kind/end]..."
    bool findStrMode = false;
    QByteArray findStr;
    QList<int> ends; // from the fixed lengths (ListLongs) when not in FindStr mode

    static TextImportSpec parse(const QString &hint);
};

// The value of key in a parameter text: what follows the first "key:" up to the next ","; empty
// when the key is missing or no "," ends the value.
QString paramValue(const QString &text, const QString &key);

// A fixed-layout file read by a layout.
TextImportData readSpecText(const QByteArray &bytes, const TextImportSpec &layout);

} // namespace vk
