// The call-text grammar shared by the proxy and the application server:
// Name(Key:value;;Key:value;;); with plain names and numbers and hex-encoded
// SQL texts, packets and files. Also the quoting of values put into SQL texts
// and the locale-free number text of dates on the wire.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

// Builds one call text. Plain QString values travel as GB18030 bytes.
class CallText {
public:
    explicit CallText(QByteArrayView name);
    CallText &arg(QByteArrayView key, QByteArrayView value);
    CallText &arg(QByteArrayView key, const QByteArray &value) { return arg(key, QByteArrayView(value)); }
    CallText &arg(QByteArrayView key, const QString &value);
    // Appended unchanged: callers' own key:value texts and the fixed oddities
    // some calls carry (" ;;" after array values, ");" inside OpenDataArrany).
    CallText &raw(QByteArrayView text);
    // Appended by writer(text), which adds to the text in place: a large value is not built apart first.
    template <class Writer>
    CallText &write(Writer &&writer)
    {
        writer(text_);
        return *this;
    }
    // The finished text, closed by ");".
    QByteArray text() const;
    // The same, taken out without a copy (a large call's text is built once).
    QByteArray take() &&;

private:
    QByteArray text_;
};

// A received call text taken apart: the name before "(" and the arguments up
// to the closing ");".
struct ParsedCall {
    QByteArray name;
    QByteArray args;

    // The value of key: the text after key + ":" up to the next ";;". The key
    // counts only at the start of the arguments or right after a ";", so a key
    // name inside another key's plain value is not taken. Empty when absent.
    QByteArray value(QByteArrayView key) const;
    // The same, without a copy: valid while args is unchanged.
    QByteArrayView view(QByteArrayView key) const;
    bool has(QByteArrayView key) const;
    // value() as text (GB18030), trimmed.
    QString text(QByteArrayView key) const;

    // The keys' places, noted once by ParseCallText so that each look-up does not scan the
    // whole (often large) arguments again.
    struct Key {
        qsizetype At;
        qsizetype Size;
        qsizetype ValueAt;
        qsizetype ValueEnd;
    };

private:
    friend bool ParseCallText(QByteArrayView text, ParsedCall &out);
    friend bool ParseCallTextInPlace(QByteArray &&text, ParsedCall &out);
    void noteKeys();
    // Where key's value starts and ends; false when absent.
    bool find(QByteArrayView key, qsizetype &start, qsizetype &end) const;

    std::vector<Key> keys_;
    // The arguments the keys were noted in: others (args set by hand) are scanned.
    const char *notedData_ = nullptr;
    qsizetype notedSize_ = -1;
};

// Whether a text travels whole as a plain value: the reader takes a value up to
// the next ";;", so one holding ";;" or ending in ";" would be read shorter, and
// what followed taken for further keys.
bool FitsPlainValue(const QString &text);

// False when the text has no "(": then it is no call text at all.
bool ParseCallText(QByteArrayView text, ParsedCall &out);
// The same, the arguments kept in text's own buffer rather than copied.
bool ParseCallTextInPlace(QByteArray &&text, ParsedCall &out);

// A floating-point number (an OLE date-time, a file time) as text with "." as
// the decimal separator whatever the locale; 15 significant digits.
QByteArray FloatText(double value);
// Reads such a text; false when it is no number.
bool ParseFloatText(QByteArrayView text, double &value);
