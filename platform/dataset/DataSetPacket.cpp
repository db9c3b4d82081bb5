// DataSet packets and copies: Data, XML data, files, copying another dataset, clone cursors,
// appending rows by value.
#include "dataset/DataSet.h"

#include "dataset/DataSetShared.h"
#include "dataset/PacketLoad.h"

#include <QFile>
#include <QSaveFile>

#include <limits>

namespace vk {

// The stored fields, with the flags changed on the fields themselves (required removed,
// read-only set). Data fields come first in the field list.
FieldDefs DataSet::packetFields() const
{
    const DataSetShared &sh = *shared_;
    FieldDefs defs = sh.defs.mid(0, sh.dataFields);
    for (int i = 0; i < sh.dataFields && i < fieldCount(); ++i) {
        defs[i].required = fields_[i]->required();
        defs[i].readOnly = fields_[i]->readOnly();
    }
    return defs;
}

Packet DataSet::toPacket() const
{
    requireActive();
    const DataSetShared &sh = *shared_;
    Packet p;
    p.fields = packetFields();
    qsizetype live = 0;
    for (quint32 r : sh.order)
        live += sh.live(r);
    p.rows.reserve(live);
    for (quint32 r : sh.order) {
        if (!sh.live(r))
            continue;
        PacketRow row;
        row.values.reserve(sh.dataFields);
        for (int c = 0; c < sh.dataFields; ++c)
            row.values.append(sh.store.get(r, c));
        p.rows.append(std::move(row));
    }
    return p;
}

QByteArray DataSet::data() const
{
    // Row by row, so that saving a large dataset does not hold a second copy of its rows.
    requireActive();
    const DataSetShared &sh = *shared_;
    FieldDefs defs = packetFields();
    qsizetype live = 0;
    for (quint32 r : sh.order)
        live += sh.live(r);
    BinaryPacketWriter writer(defs, {}, false, live);
    VariantList row;
    row.resize(sh.dataFields);
    for (quint32 r : sh.order) {
        if (!sh.live(r))
            continue;
        for (int c = 0; c < sh.dataFields; ++c)
            row[c] = sh.store.get(r, c);
        writer.addRow(RowState::Unmodified, row);
    }
    return writer.finish();
}
QByteArray DataSet::xmlData() const
{
    return writeXmlPacket(toPacket());
}

void DataSet::setData(const QByteArray &packet)
{
    // A plain binary packet (no change rows) goes straight into a store: every byte is checked on
    // the way into a store of its own, so a damaged packet leaves the dataset as it was.
    if (packet.isEmpty() || looksLikeXmlPacket(packet)) {
        loadPacket(readPacket(packet));
        return;
    }
    std::optional<BinaryPacketLoad> load = loadPlainBinaryPacket(packet);
    if (!load) {
        loadPacket(readBinaryPacket(packet));
        return;
    }
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        cancel();
    disableControls();
    try {
        createDataSet(load->fields, [&load](DataSetShared &sh) {
            // The loaded rows take the place of the fresh empty store, with its calculated columns.
            for (qsizetype c = sh.dataFields; c < sh.defs.size(); ++c)
                load->store.addColumn(sh.defs[c].type);
            sh.store = std::move(load->store);
            const qint64 maxAutoInc = load->maxAutoInc;
            sh.status.resize(sh.store.rowCount(), RowStatus::Unmodified);
            sh.order.reserve(sh.store.rowCount());
            for (quint32 r = 0; r < sh.store.rowCount(); ++r)
                sh.order.push_back(r);
            if (maxAutoInc != std::numeric_limits<qint64>::min())
                sh.nextAutoInc = std::max(sh.nextAutoInc, maxAutoInc + 1);
            sh.store.squeeze();
        });
    } catch (...) {
        enableControls();
        throw;
    }
    enableControls();
}

void DataSet::loadPacket(const Packet &packet)
{
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        cancel();
    // Rows are checked against the fields before anything is replaced.
    for (qsizetype i = 0; i < packet.rows.size(); ++i)
        if (packet.rows[i].values.size() != packet.fields.size())
            throw PacketError(QStringLiteral("Data packet row %1 has %2 values for %3 fields")
                                  .arg(i + 1)
                                  .arg(packet.rows[i].values.size())
                                  .arg(packet.fields.size()));
    disableControls();
    try {
        createDataSet(packet.fields);
        DataSetShared &sh = *shared_;
        sh.store.reserve(static_cast<quint32>(packet.rows.size()));
        sh.order.reserve(packet.rows.size());
        const PacketRow *original = nullptr;
        for (const PacketRow &pr : packet.rows) {
            // A delta read as data shows the rows as they are after the changes.
            if (pr.state == RowState::Deleted || pr.state == RowState::Original) {
                original = pr.state == RowState::Original ? &pr : nullptr;
                continue;
            }
            const PacketRow *base = pr.state == RowState::Modified ? original : nullptr;
            original = nullptr;
            quint32 r = sh.addRow(RowStatus::Unmodified);
            for (int c = 0; c < sh.dataFields; ++c) {
                const Variant &v = pr.values[c].isUnassigned() && base ? base->values[c] : pr.values[c];
                if (v.isNullOrUnassigned())
                    continue;
                try {
                    sh.store.set(r, c, coerceToFieldType(sh.defs[c].type, v, 0));
                } catch (const VariantError &e) {
                    throw PacketError(QStringLiteral("Data packet field '%1': %2").arg(sh.defs[c].name, e.message()));
                }
                if (sh.defs[c].type == FieldType::AutoInc)
                    sh.nextAutoInc = std::max(sh.nextAutoInc, v.toInt64() + 1);
            }
            sh.order.push_back(r);
        }
        sh.store.squeeze();
        computeAllCalcFields();
        rebuildView(false);
    } catch (...) {
        enableControls();
        throw;
    }
    enableControls();
}

void DataSet::saveToFile(const QString &fileName) const
{
    QByteArray bytes = fileName.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ? xmlData() : data();
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw DataSetError(QStringLiteral("Cannot write file %1: %2").arg(fileName, f.errorString()));
}

void DataSet::loadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw DataSetError(QStringLiteral("Cannot open file %1: %2").arg(fileName, f.errorString()));
    QByteArray bytes = f.readAll();
    if (fileName.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        loadPacket(readXmlPacket(bytes));
    else
        setData(bytes);
}

void DataSet::copyDataFrom(const DataSet &other)
{
    other.requireActive();
    loadPacket(other.toPacket());
}

void DataSet::cloneCursor(DataSet &source)
{
    source.requireActive();
    if (&source == this)
        return;
    close();
    fieldDefs_ = source.fieldDefs_;
    fields_.clear();
    for (const auto &f : source.fields_) {
        auto copy = std::unique_ptr<Field>(new Field(this, f->def_, f->kind_, f->index_, f->column_));
        copy->visible_ = f->visible_;
        copy->displayLabel_ = f->displayLabel_;
        copy->displayWidth_ = f->displayWidth_;
        copy->displayFormat_ = f->displayFormat_;
        copy->tag_ = f->tag_;
        // A field without lookup settings has them as a new field has.
        if (f->lookupDataSet_ || !f->keyFields_.isNull() || !f->lookupKeyFields_.isNull() ||
            !f->lookupResultField_.isNull())
            copy->setLookup(f->lookupDataSet_, f->keyFields_, f->lookupKeyFields_, f->lookupResultField_);
        fields_.push_back(std::move(copy));
    }
    // The same names in the same places: the source's index serves.
    fieldNames_.share(source.fieldNames_);
    onCalcFields = source.onCalcFields;
    attachShared(source.shared_);
}

} // namespace vk
