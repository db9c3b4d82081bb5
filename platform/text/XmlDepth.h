// How deep the elements of an XML text nest, found by a quick scan of its
// bytes before a reader parses it. A stream reader keeps one entry per open
// element, so a small text of a few million nested elements would cost it
// gigabytes; readers refuse such texts up front.
#pragma once

#include <QByteArrayView>

namespace vk {

// The deepest nesting of elements, counted up to limit + 1 (the scan stops
// there). Comments, CDATA, processing instructions, the document type and
// quoted attribute values do not count. A damaged text gives what was counted
// so far; the reader reports the damage itself.
int xmlElementDepth(QByteArrayView xml, int limit);

} // namespace vk
