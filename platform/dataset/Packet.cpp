// Packet helpers shared by both byte forms (see Packet.h).
#include "dataset/Packet.h"

namespace vk {

PacketError::PacketError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

int Packet::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Variant Packet::param(const QString &name) const
{
    for (const auto &p : params)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    return Variant();
}

bool looksLikeXmlPacket(const QByteArray &bytes)
{
    qsizetype i = 0;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return i < bytes.size() && bytes[i] == '<';
}

Packet readPacket(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        throw PacketError(QStringLiteral("Data packet is empty"));
    return looksLikeXmlPacket(bytes) ? readXmlPacket(bytes) : readBinaryPacket(bytes);
}

qsizetype packetRowCount(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        throw PacketError(QStringLiteral("Data packet is empty"));
    return looksLikeXmlPacket(bytes) ? readXmlPacket(bytes).rows.size() : scanBinaryPacket(bytes).rowCount;
}

QList<DeltaChange> deltaChanges(const Packet &delta)
{
    QList<DeltaChange> out;
    for (qsizetype i = 0; i < delta.rows.size(); ++i) {
        const PacketRow &r = delta.rows[i];
        DeltaChange c;
        switch (r.state) {
        case RowState::Inserted:
            c.kind = RowState::Inserted;
            c.newValues = r.values;
            break;
        case RowState::Deleted:
            c.kind = RowState::Deleted;
            c.oldValues = r.values;
            break;
        case RowState::Original:
            if (i + 1 >= delta.rows.size() || delta.rows[i + 1].state != RowState::Modified)
                throw PacketError(QStringLiteral("Delta packet is damaged: row %1 has no modified values").arg(i + 1));
            c.kind = RowState::Modified;
            c.oldValues = r.values;
            c.newValues = delta.rows[++i].values;
            break;
        case RowState::Modified:
            throw PacketError(QStringLiteral("Delta packet is damaged: row %1 has no original values").arg(i + 1));
        case RowState::Unmodified: continue;
        }
        out.append(std::move(c));
    }
    return out;
}

} // namespace vk
