// Reading a resident identity card into the fields of a record: the reader
// library writes the card's text record and photo as files, which are parsed
// into the fields a map names and deleted again.
#pragma once

#include <QDate>
#include <QString>

#include <functional>

namespace vk {
class DataSet;
}

// The status panels of the window (0 and 1) receive the progress texts.
using CardStatus = std::function<void(int panel, const QString &text)>;

enum class CardOutcome { NoLibrary, PortFailed, Cancelled, TimedOut, ReadFailed, Read };

struct CardReadOptions {
    QString folder;             // where the library writes its card files
    QString iniFile;            // "ICINIT.INI" (GB18030, section PEOPLE)
    std::function<bool()> stop; // Esc: ends the wait for a card
    int timeoutMs = 10000;
    int pollMs = 200;
};

// The card files the library leaves in the folder.
inline const char *const CardFiles[] = {"wz.txt", "zp.bmp", "xp.wlt", "fp.dat"};

// Reads one card into the dataset (in edit or insert state) by the map
// ("Name:FName,ID:FIDNo,…"). A failure while the values are stored raises,
// after the card files are deleted; the library is unloaded on every path.
CardOutcome ReadIDCard(vk::DataSet &dataSet, const CardStatus &status, const QString &map,
                       const CardReadOptions &options);

// "yyyymmdd" as a date (invalid numbers raise).
QDate YmdToDate(const QString &text);
// Two such dates as "yyyy.mm.dd-yyyy.mm.dd", cut by byte positions of the
// double-byte code page (a Chinese word in place of the end date keeps its place).
QString FormatValidPeriod(const QString &text);
// The nation name of a two-character code from the INI file's section PEOPLE
// (at most 32 characters; empty when missing).
QString NationName(const QString &iniFile, const QString &code);
