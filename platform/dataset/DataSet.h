// DataSet: the in-memory dataset the windows work on. It holds rows loaded from a data packet
// (or appended), shows them through a cursor in index order, filtered and limited to the current
// master row, edits them through the Edit/Insert/Post states, and logs every change so that the
// changes can be sent back as a delta packet.
//
// A dataset and its fields belong to one thread at a time (the GUI thread for those the models show).
//
// Typical use:
//   DataSet ds;                                  // server side: build a reply
//   ds.createDataSet({{"ID", FieldType::Integer, 0, true}, {"NAME", FieldType::String, 40}});
//   ds.appendRecord({1, "first"});
//   QByteArray packet = ds.data();
//   DataSet client; client.setData(packet);      // client side
//   client.edit(); client.fieldByName("NAME").setValue("changed"); client.post();
//   QByteArray delta = client.delta();           // deltaChanges(readPacket(delta)) walks it
#pragma once

#include "dataset/Field.h"
#include "dataset/FieldNameIndex.h"
#include "dataset/Packet.h"

#include <memory>
#include <optional>
#include <vector>

namespace vk {

class FilterExpr;
struct DataSetShared;

// Errors of the dataset: wrong state, a required field left empty, unknown fields, bad filters.
class DataSetError : public std::runtime_error {
public:
    explicit DataSetError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// A silent stop (a handler refusing an action, or OnPostError answering Abort): callers
// catch it and show nothing.
class AbortError : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

enum class DataSetState : quint8 { Inactive, Browse, Edit, Insert, CalcFields };
enum class DataAction : quint8 { Fail, Abort, Retry };
enum class UpdateStatus : quint8 { Unmodified, Modified, Inserted, Deleted };

// A row of the dataset, valid as long as the row lives (filters and index changes keep it).
struct Bookmark {
    quint32 row = 0xFFFFFFFFu;
    bool isValid() const { return row != 0xFFFFFFFFu; }
    friend bool operator==(Bookmark, Bookmark) = default;
};

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false; // texts match when they begin with the key
};

struct IndexDef {
    QString name;
    QString fields;               // "A;B"
    QString descFields;           // fields of `fields` sorted descending
    QString caseInsFields;        // fields of `fields` compared case-insensitively
    bool descending = false;      // all fields descending
    bool caseInsensitive = false; // all fields case-insensitive
};

// What a view of the dataset hears about (the Qt models listen).
class DataSetObserver {
public:
    // A row insert or removal is told twice: before the visible rows change (AboutTo...) and
    // after, as Qt models need.
    enum class Change {
        Reset,
        RowAboutToBeInserted,
        RowInserted,
        RowAboutToBeRemoved,
        RowRemoved,
        RowChanged,
        CurrentChanged,
        StateChanged,
    };
    virtual ~DataSetObserver() = default;
    // position: 0-based row in the dataset's visible order (row changes).
    virtual void dataSetChanged(DataSet &ds, Change change, int position) = 0;
    // The dataset is going away; the observer must forget it.
    virtual void dataSetDestroyed(DataSet &ds) { (void)ds; }
};

class DataSet {
public:
    using Handler = std::function<void(DataSet &)>;
    using PostErrorHandler = std::function<void(DataSet &, const DataSetError &, DataAction &)>;

    DataSet();
    ~DataSet();
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;

    QString name; // the run-time name windows find it by
    int tag = 0;

    // ---- structure (DataSet.cpp)
    FieldDefs &fieldDefs() { return fieldDefs_; }
    // Makes an empty active dataset from fieldDefs() (or from defs).
    void createDataSet();
    void createDataSet(const FieldDefs &defs);
    void close();
    bool active() const { return state_ != DataSetState::Inactive; }
    // Calculated and lookup fields can be added to an open dataset too.
    Field &addCalculatedField(const QString &name, FieldType type, int size = 0);
    Field &addLookupField(const QString &name, FieldType type, int size, const QString &keyFields,
                          DataSet *lookupDataSet, const QString &lookupKeyFields, const QString &resultField);
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    Field &field(int index) const { return *fields_.at(index); }
    Field *findField(const QString &name) const;   // case-insensitive
    Field &fieldByName(const QString &name) const; // DataSetError "Field 'X' not found"
    // "A;B" -> the fields, DataSetError for an unknown name.
    std::vector<Field *> fieldList(const QString &names) const;

    // ---- packets (DataSetPacket.cpp)
    // The whole dataset in the binary form: the current rows in their natural order, pending
    // changes applied; the change log itself is not included (delta() gives it).
    QByteArray data() const;
    // Loads a packet in either form; the dataset becomes active with those rows, no pending
    // changes, the cursor on the first row. PacketError on damaged bytes.
    void setData(const QByteArray &packet);
    QByteArray xmlData() const;
    Packet toPacket() const;
    void loadPacket(const Packet &packet);
    // ".xml" names use the XML form, others the binary form. DataSetError on file errors.
    void saveToFile(const QString &fileName) const;
    void loadFromFile(const QString &fileName);
    // Copies the other dataset's data and structure (Data := other.Data).
    void copyDataFrom(const DataSet &other);
    // Becomes a second cursor over the source's rows: edits show in both.
    void cloneCursor(DataSet &source);
    void appendRecord(const VariantList &values); // Append, set values by position, Post
    void insertRecord(const VariantList &values);
    void emptyDataSet(); // deletes every row (logged)

    // ---- cursor (DataSetCursor.cpp)
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance); // returns the distance moved
    int recNo() const;        // 1-based; 0 when empty
    void setRecNo(int recNo);
    int recordCount() const; // visible rows
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    bool isEmpty() const { return recordCount() == 0; }
    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark b) const; // the row lives and is visible
    void gotoBookmark(Bookmark b);        // DataSetError when not visible
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disableCount_ > 0; }
    // True while the observers hear a Reset or StateChanged that a CurrentChanged of this dataset
    // follows (a load, a new order, a post): what shows only the current row may wait for that.
    bool currentChangeFollows() const { return currentChangeFollows_; }
    // Every live row in natural order, whatever the filter, range or index; values by field index.
    std::vector<Bookmark> allRows() const;
    Variant valueAt(Bookmark row, int fieldIndex) const;
    // valueAt(row, fieldIndex).toDouble() into out where it is had without a Variant (a stored
    // number, or a decimal that converts exactly); false otherwise, Null included, out untouched.
    // For totals over all rows.
    bool quickNumberAt(Bookmark row, int fieldIndex, double &out) const;
    // The bookmark of the row at a visible position.
    Bookmark rowAt(int position) const;
    int positionOf(Bookmark b) const; // -1 when not visible

    // ---- editing (DataSetEdit.cpp)
    DataSetState state() const { return state_; }
    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    bool modified() const { return modified_; } // the edit buffer holds changes
    // A read-only dataset refuses Append, Insert, Edit and Delete (DataSetError); loading and
    // moving stay allowed.
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool on) { readOnly_ = on; }
    // Insert state: the visible position the new row goes before; recordCount() for Append.
    int insertPosition() const { return insertPosition_ < 0 ? recordCount() : insertPosition_; }

    // beforeScroll: the cursor is about to move to another row (in browse state).
    Handler beforePost, afterPost, onNewRecord, beforeScroll, afterScroll, beforeDelete, afterDelete, beforeEdit,
        beforeInsert, afterCancel, onCalcFields;
    PostErrorHandler onPostError;

    // ---- finding and ordering (DataSetFind.cpp, DataSetIndex.cpp)
    // values: one Variant, or an array with one value per field of keyFields ("A;B").
    bool locate(const QString &keyFields, const Variant &values, LocateOptions options = {});
    // The resultFields ("X" or "X;Y" giving an array) of the first matching row, without moving
    // the cursor; Null when no row matches.
    Variant lookup(const QString &keyFields, const Variant &values, const QString &resultFields) const;
    void setIndexFieldNames(const QString &fields);
    const QString &indexFieldNames() const { return indexFieldNames_; }
    void addIndex(const IndexDef &index);
    void deleteIndex(const QString &name);
    // "" or "DEFAULT_ORDER": the natural order.
    void setIndexName(const QString &name);
    const QString &indexName() const { return indexName_; }
    const QList<IndexDef> &indexDefs() const { return indexDefs_; }

    // ---- filters (DataSetFilter.cpp)
    // The text is kept as is; it is parsed when filtering is (or gets) switched on, and a bad
    // text then raises FilterError and leaves the previous filtering in place.
    void setFilter(const QString &text);
    const QString &filter() const { return filterText_; }
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }

    // ---- master and detail (DataSetMaster.cpp)
    // The detail shows the rows whose first index fields (without an index: its fields named like
    // the master fields) equal the master's masterFields, and follows the master's scrolling.
    void setMasterSource(DataSet *master);
    DataSet *masterSource() const { return master_; }
    void setMasterFields(const QString &fields);
    const QString &masterFields() const { return masterFields_; }

    // ---- change log (DataSetChanges.cpp)
    int changeCount() const;
    // A field's value on every row the store held when the log was last merged (or the rows
    // loaded), whatever the view shows: deleted rows and edited ones by their first values, new
    // rows left out. A save checks the stored rows are still these.
    VariantList storedValues(const Field &field) const;
    // Whether the log holds a row added or deleted since it was last merged.
    bool rowsAddedOrDeleted() const;
    QByteArray delta() const; // binary delta packet; empty packet rows when nothing changed
    Packet deltaPacket() const;
    void mergeChangeLog();
    void cancelUpdates();
    bool revertRecord(); // undoes the current row's changes; false when it had none
    UpdateStatus updateStatus() const;
    bool logChanges() const;
    void setLogChanges(bool on);

    // ---- aggregates over the visible rows (DataSetFind.cpp)
    Variant sum(const QString &field) const; // 0 when empty; exact for integers and currency
    int count(const QString &field) const;   // rows where it is not Null
    Variant min(const QString &field) const; // Null when no value
    Variant max(const QString &field) const;

    void addObserver(DataSetObserver *o);
    void removeObserver(DataSetObserver *o);
    // Grows on every change of rows or visible order, for caches.
    quint64 changeVersion() const { return version_; }
    // Changes whenever the field list does: a field found by name stays good while it holds.
    quint64 fieldsGeneration() const { return fieldNames_.generation(); }
    // While observers hear of a field's value set in the edit buffer: that field, else null. The
    // other data fields of the row are as they were.
    const Field *fieldBeingSet() const { return fieldBeingSet_; }
    std::size_t memoryBytes() const;

private:
    friend class Field;
    friend class FilterExpr;
    struct SortKey {
        int column;
        bool descending;
        bool caseInsensitive;
    };

    // DataSet.cpp
    void attachShared(std::shared_ptr<DataSetShared> shared);
    // A load: fill puts the rows in before they are first shown, so the view is built once and
    // the details follow once. dropShared and bindShared are close and attachShared less the
    // details and the view.
    void createDataSet(const FieldDefs &defs, const std::function<void(DataSetShared &)> &fill);
    void dropShared();
    void bindShared(std::shared_ptr<DataSetShared> shared);
    void requireActive() const;
    void requireBrowse(const char *action) const;
    void requireWritable() const;
    // Posts a modified edit (cancels an untouched one) before the cursor moves.
    void checkBrowseMode();
    void notify(DataSetObserver::Change change, int position = -1, bool currentFollows = false);
    void touch();
    std::vector<Field *> lookupUsersOfOthers() const; // this dataset's own lookup fields
    FieldDefs packetFields() const;
    // DataSetCursor.cpp
    quint32 currentRow() const;
    void setCursor(int position, bool fireScroll = true);
    void scrolled();
    // DataSetEdit.cpp
    Variant fieldValue(const Field &f) const;
    Variant rowFieldValue(quint32 row, const Field &f) const;
    void setFieldValue(Field &f, const Variant &v);
    void storeFieldValue(Field &f, Variant &&coerced); // the rest of setFieldValue, the value fitted
    void checkRequired() const;
    void writeBuffer();
    void computeCalcFields(quint32 row);
    void computeAllCalcFields();
    void startEditBuffer(bool blank);
    void newRecord();
    void postValues(const VariantList &values);
    // DataSetIndex.cpp
    void applyOrder(const QString &fields, const QString &indexName);
    void updateSortKeys();
    bool rowLess(quint32 a, quint32 b) const;
    int compareRows(quint32 a, quint32 b) const;
    // view upkeep (DataSetCursor.cpp)
    // A walk over the rows in the master's range (see inMasterRange): the first row found in
    // range, and whether every row found since holds the same stored key.
    struct MasterWalk {
        quint32 first = ~0u;
        bool alike = true;
    };
    bool rowVisible(quint32 row, MasterWalk *walk = nullptr) const;
    std::vector<quint32> visibleRows() const; // in the order the view shows them
    void rebuildView(bool keepCurrent = true);
    void showRows(std::vector<quint32> rows, bool keepCurrent);
    void placeRow(quint32 row, int preferredPosition, bool isNew);
    void dataChangedElsewhere();
    // DataSetMaster.cpp
    void masterChanged();
    bool linksByMasterField(const QString &name) const; // the field is one of masterFields
    void loadMasterKeys();
    bool inMasterRange(quint32 row, MasterWalk *walk = nullptr) const;
    void fillMasterKeys(); // new rows get the master's key
    // DataSetFind.cpp
    bool rowMatches(quint32 row, const std::vector<Field *> &fields, const VariantList &keys, LocateOptions o) const;
    static VariantList keyList(const std::vector<Field *> &fields, const Variant &values);

    FieldDefs fieldDefs_;
    std::vector<std::unique_ptr<Field>> fields_;
    FieldNameIndex fieldNames_; // told of every change to fields_
    std::shared_ptr<DataSetShared> shared_;
    std::vector<quint32> view_; // visible rows in order
    int cur_ = -1;
    bool bof_ = true, eof_ = true;
    DataSetState state_ = DataSetState::Inactive;
    VariantList buffer_;        // edit buffer, by field index
    std::vector<bool> touched_; // fields set since the edit began: a post of an edit stores only these
    bool modified_ = false;
    bool readOnly_ = false;
    int insertPosition_ = -1; // Insert: before this visible position; -1 for Append
    quint32 calcRow_ = 0;
    int disableCount_ = 0;
    bool pendingReset_ = false;
    bool currentChangeFollows_ = false;
    const Field *fieldBeingSet_ = nullptr;
    quint64 version_ = 0;

    QString filterText_;
    bool filtered_ = false;
    std::shared_ptr<FilterExpr> filterExpr_;

    QString indexFieldNames_, indexName_;
    QList<IndexDef> indexDefs_;
    std::vector<SortKey> sortKeys_;

    DataSet *master_ = nullptr;
    QString masterFields_;
    std::vector<DataSet *> details_;
    VariantList masterKeys_;          // the master's key values the view is limited to
    std::vector<Field *> detailKeys_; // the detail fields matched against them
    bool masterEmpty_ = false;
    // The fields loadMasterKeys found by name, kept while the names and both field lists hold
    // (a detail follows its master on every row).
    struct MasterLinkFields {
        QString masterNames, detailNames;
        const DataSet *source = nullptr;
        quint64 masterGeneration = 0, ownGeneration = 0;
        std::vector<Field *> master, detail;
    } masterLink_;

    std::vector<DataSetObserver *> observers_;
    std::vector<Field *> lookupUsers_; // lookup fields of other datasets that read this one
};

} // namespace vk
