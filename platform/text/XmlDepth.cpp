#include "text/XmlDepth.h"

namespace vk {

namespace {

// The position just after the first "end" at or after from; -1 when none.
qsizetype after(QByteArrayView xml, qsizetype from, QByteArrayView end)
{
    const qsizetype at = xml.indexOf(end, from);
    return at < 0 ? -1 : at + end.size();
}

// The position just after the ">" that ends a tag or declaration opened before from: quoted texts
// hide their ">", and a document type's internal subset ("[...]") is passed over whole.
qsizetype afterTag(QByteArrayView xml, qsizetype from, bool declaration, bool &selfClosing)
{
    char quote = 0;
    int subset = 0;
    char last = 0;
    for (qsizetype i = from; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[' && declaration) {
            ++subset;
        } else if (c == ']' && declaration) {
            --subset;
        } else if (c == '>' && subset <= 0) {
            selfClosing = last == '/';
            return i + 1;
        }
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            last = c;
    }
    return -1;
}

} // namespace

int xmlElementDepth(QByteArrayView xml, int limit)
{
    int depth = 0, deepest = 0;
    qsizetype i = 0;
    while (i >= 0 && i < xml.size()) {
        i = xml.indexOf('<', i);
        if (i < 0 || i + 1 >= xml.size())
            break;
        const char next = xml[i + 1];
        bool selfClosing = false;
        if (next == '/') {
            --depth;
            i = afterTag(xml, i + 2, false, selfClosing);
        } else if (next == '?') {
            i = after(xml, i + 2, "?>");
        } else if (next == '!') {
            const QByteArrayView rest = xml.sliced(i);
            if (rest.startsWith("<!--"))
                i = after(xml, i + 4, "-->");
            else if (rest.startsWith("<![CDATA["))
                i = after(xml, i + 9, "]]>");
            else
                i = afterTag(xml, i + 2, true, selfClosing);
        } else {
            i = afterTag(xml, i + 1, false, selfClosing);
            if (i >= 0 && !selfClosing && ++depth > deepest) {
                deepest = depth;
                if (deepest > limit)
                    break;
            }
        }
    }
    return deepest;
}

} // namespace vk
