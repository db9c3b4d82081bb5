// The order of texts under the Chinese_PRC collations: Latin letters first, case- and
// width-insensitive, accent-sensitive (Chinese_PRC_CS_AS: case tells apart what is otherwise
// equal), then Chinese characters in pinyin order.
#pragma once

namespace appserver::tsql {

// <0, 0 or >0 as UTF-8 text a sorts before, with or after b.
int compareChinese(const char *a, int na, const char *b, int nb, bool caseSensitive);

} // namespace appserver::tsql

namespace appserver::tsql {

// compareChinese(a, b, false) of the texts without their trailing blanks (the order of
// TSQL_CI), without the collator for the common printable ASCII texts, keys and GUIDs.
int compareCiTrimmed(const char *a, int na, const char *b, int nb);

} // namespace appserver::tsql
