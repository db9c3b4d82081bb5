// The data walk of a report (see ReportWalker.h).
#include "report/ReportWalker.h"

#include "report/BandItems.h"
#include "report/ReportError.h"
#include "report/ReportPipelines.h"
#include "report/ReportTemplate.h"

#include "format/FormatCache.h"

#include <QDir>

namespace vk {

namespace {
// Group i opens and closes section i and sub-report j section 1000 + j, so the ids stay apart
// while a report has fewer than 1000 groups.
constexpr int kSubSection = 1000; // section ids of sub-reports follow those of groups

// Returns the named pipeline, or throws ReportError when it is unbound or not active; used for the
// pipelines the report needs up front and again for each object that names a pipeline.
DataSet *required(const ReportPipelines &pipelines, const QString &name)
{
    DataSet *ds = pipelines.find(name);
    if (!ds || !ds->active())
        throw ReportError(QStringLiteral(u"报表的数据管道“%1”没有数据").arg(name));
    return ds;
}
} // namespace

// main_ stays null when the report names no pipeline, and walk then prints the detail band once
// without data. Every active pipeline's bookmark is saved so the destructor can put it back. The
// scope vectors are sized so index i matches group i and sub-report j.
ReportWalker::ReportWalker(const Report &report, const ReportPipelines &pipelines, QString templateFolder)
    : report_(report)
    , folder_(std::move(templateFolder))
{
    if (!report.pipeline.isEmpty())
        main_ = required(pipelines, report.pipeline);
    for (const SubReport &s : report.subReports)
        subs_.push_back(required(pipelines, s.pipeline));
    // Pipelines that only fields name are looked up when used; every cursor is put back.
    for (const QString &name : pipelines.names())
        if (DataSet *ds = pipelines.find(name); ds && ds->active())
            saved_.emplace_back(ds, ds->bookmark());
    pipelines_ = &pipelines;
    groupScopes_.resize(report.groups.size());
    subScopes_.resize(report.subReports.size());
}

// A bookmark whose row is no longer valid is skipped, and that cursor stays where the walk left
// it.
ReportWalker::~ReportWalker()
{
    // Masters first, so that details come back to their own rows afterwards.
    for (auto &[ds, row] : saved_)
        if (!ds->masterSource() && ds->bookmarkValid(row))
            ds->gotoBookmark(row);
    for (auto &[ds, row] : saved_)
        if (ds->masterSource() && ds->bookmarkValid(row))
            ds->gotoBookmark(row);
}

// An object without its own pipeline reads the band's pipeline; own is null for a band printed
// without data, so its fields throw here.
DataSet *ReportWalker::pipelineOf(const ReportObject &o, DataSet *own) const
{
    if (o.pipeline.isEmpty()) {
        if (!own)
            throw ReportError(QStringLiteral(u"字段“%1”没有可读的数据管道").arg(o.field));
        return own;
    }
    return required(*pipelines_, o.pipeline);
}

Field &ReportWalker::fieldOf(const ReportObject &o, DataSet *own) const
{
    DataSet *ds = pipelineOf(o, own);
    Field *f = ds->findField(o.field);
    if (!f)
        throw ReportError(QStringLiteral(u"报表的数据中没有字段“%1”").arg(o.field));
    return *f;
}

// Field pictures are decoded from the blob's bytes on every call. File pictures must be a single
// template file name, are loaded from the template folder once and kept in files_ by name; a file
// that fails to load is kept too, as a null image.
QImage ReportWalker::picture(const ReportObject &o, DataSet *own)
{
    if (!o.field.isEmpty()) {
        const Field &f = fieldOf(o, own);
        if (!isBlobFieldType(f.dataType()))
            throw ReportError(QStringLiteral(u"字段“%1”不是图片字段，不能作图片").arg(o.field));
        return QImage::fromData(f.asBytes());
    }
    if (!validTemplateFileName(o.file))
        throw ReportError(QStringLiteral(u"图片“%1”不是模板所在文件夹中的文件名").arg(o.file));
    auto it = files_.find(o.file);
    if (it == files_.end())
        it = files_.insert(o.file, QImage(QDir(folder_).filePath(o.file)));
    return *it;
}

// Sum objects read their total from scope; with no scope, or no entry for the object, a zero
// DecimalSum is formatted, which is what detail rows show. Other objects format their field with
// the object's format, else the field's display format. masterRow is invalid when there is no main
// pipeline or it has no rows.
BandInstance ReportWalker::make(const Band &band, DataSet *own, const SumScope *scope, bool pageBand)
{
    BandValues values;
    values.text = [&](const ReportObject &o) {
        if (o.kind == ReportObjectKind::Sum) {
            return scope ? scope->sums.value(&o).format(o.format) : DecimalSum().format(o.format);
        }
        const Field &f = fieldOf(o, own);
        return formatDisplayValue(f.dataType(), f.value(), o.format.isEmpty() ? f.displayFormat() : o.format);
    };
    values.picture = [&](const ReportObject &o) { return picture(o, own); };
    BandInstance b;
    b.band = &band;
    b.items = bandItems(band, values);
    if (band.stretch && !pageBand)
        b.stretched = stretchBandItems(band, b.items);
    b.masterRow = main_ && !main_->isEmpty() ? main_->bookmark() : Bookmark();
    b.keepId = keepId_;
    return b;
}

// A section without its band still gets a band-less end instance when it closes something, so the
// pages learn where it ends; with neither, nothing is added.
void ReportWalker::put(const std::optional<Band> &band, DataSet *own, const SumScope *scope, int opens, int closes)
{
    if (band) {
        BandInstance b = make(*band, own, scope);
        b.opens = opens;
        b.closes = closes;
        out_.push_back(std::move(b));
    } else if (closes >= 0) {
        BandInstance end;
        end.closes = closes;
        end.keepId = keepId_;
        out_.push_back(std::move(end));
    }
}

// Clears the scope's sums; it joins open_ only when it has a band to print them, and at most once.
void ReportWalker::openScope(SumScope &scope, const std::optional<Band> &band, DataSet *pipeline)
{
    scope.band = band ? &*band : nullptr;
    scope.pipeline = pipeline;
    scope.sums.clear();
    if (scope.band && std::find(open_.begin(), open_.end(), &scope) == open_.end())
        open_.push_back(&scope);
}

// Only Sum objects whose pipeline resolves to the row's pipeline count, so a sub-report's rows do
// not add to a master-pipeline sum; null values add nothing.
void ReportWalker::addTo(SumScope &scope, DataSet *pipeline, Sums &into) const
{
    for (const ReportObject &o : scope.band->objects) {
        if (o.kind != ReportObjectKind::Sum || pipelineOf(o, scope.pipeline) != pipeline)
            continue;
        const Field &f = fieldOf(o, scope.pipeline);
        if (!isNumericFieldType(f.dataType()))
            throw ReportError(QStringLiteral(u"字段“%1”不是数字字段，不能合计").arg(o.field));
        if (f.isNull())
            continue;
        // Exact decimals (currency, BCD) count as they are, doubles with their shown digits.
        DecimalDigits exact;
        // Example: a currency value whose text parses as exact decimal digits is added exactly; a
        // Double, or any value whose text does not parse, is added through asFloat.
        if (f.value().type() != VariantType::Double && DecimalDigits::fromText(f.value().toString(), exact))
            into[&o].add(exact);
        else
            into[&o].add(f.asFloat());
    }
}

void ReportWalker::addRow(DataSet *pipeline)
{
    for (SumScope *scope : open_)
        addTo(*scope, pipeline, scope->sums);
}

// The row adds to every open scope and is formatted without a scope; its page-footer share goes
// into row.pageSums, since pageScope_ is never in open_ and the pages sum those per page.
void ReportWalker::putRow(const Band &band, DataSet *pipeline)
{
    addRow(pipeline);
    BandInstance row = make(band, pipeline, nullptr);
    row.detailRow = true;
    if (pageScope_.band)
        addTo(pageScope_, pipeline, row.pageSums);
    out_.push_back(std::move(row));
}

// Opens groups from outer to inner. The first keep-together group met while none is open takes a
// new keepId_, which nested groups share until it closes.
void ReportWalker::groupHeaders(int from)
{
    for (int i = from; i < report_.groups.size(); ++i) {
        const ReportGroup &g = report_.groups[i];
        if (g.keepTogether && keepOwner_ < 0) {
            keepOwner_ = i;
            keepId_ = ++nextKeepId_;
        }
        openScope(groupScopes_[i], g.footer, main_);
        put(g.header, main_, nullptr, i);
    }
}

// Closes from the innermost group out to from, each footer with its scope's sums before the scope
// leaves open_. Example: with three groups and a change at index 1, footers 2 and 1 print, then
// walk opens headers 1 and 2.
void ReportWalker::groupFooters(int from)
{
    for (int i = static_cast<int>(report_.groups.size()) - 1; i >= from; --i) {
        put(report_.groups[i].footer, main_, &groupScopes_[i], -1, i);
        std::erase(open_, &groupScopes_[i]);
        if (keepOwner_ == i) {
            keepOwner_ = -1;
            keepId_ = 0;
        }
    }
}

// Runs once per master row, or once without a main pipeline; each run walks the whole sub-report
// pipeline and restarts its sums, so sub-report totals are per run.
void ReportWalker::walkSubReports()
{
    for (std::size_t j = 0; j < subs_.size(); ++j) {
        const SubReport &s = report_.subReports[j];
        DataSet *ds = subs_[j];
        const int section = kSubSection + static_cast<int>(j);
        openScope(subScopes_[j], s.footer, ds);
        put(s.header, ds, nullptr, section);
        for (ds->first(); !ds->eof(); ds->next())
            putRow(s.detail, ds);
        put(s.footer, ds, &subScopes_[j], -1, section);
        std::erase(open_, &subScopes_[j]);
    }
}

// Each master row's group keys are compared with the previous row's; changed is the first index
// that differs, the group count when none does, and 0 on the first row so that all headers open.
std::vector<BandInstance> ReportWalker::walk()
{
    out_.clear();
    openScope(reportScope_, report_.summary, main_);
    pageScope_.band = report_.pageFooter ? &*report_.pageFooter : nullptr;
    pageScope_.pipeline = main_;
    if (main_)
        main_->first();
    put(report_.title, main_, nullptr);
    if (!main_) {
        if (report_.detail)
            putRow(*report_.detail, nullptr);
        walkSubReports();
    } else {
        VariantList keys;
        ReportObject groupField;
        groupField.kind = ReportObjectKind::Field;
        for (bool first = true; !main_->eof(); main_->next(), first = false) {
            VariantList now;
            for (const ReportGroup &g : report_.groups) {
                groupField.field = g.field;
                now.append(fieldOf(groupField, main_).value());
            }
            // Example: keys (A, X) then (A, Y) give changed 1: the footer of group 1 closes and
            // its header opens again, group 0 stays open.
            int changed = first ? 0 : static_cast<int>(now.size());
            for (int i = 0; !first && i < now.size(); ++i)
                if (!(now[i] == keys[i])) {
                    changed = i;
                    break;
                }
            if (!first && changed < now.size()) {
                // Footers show the group's last row.
                main_->prior();
                groupFooters(changed);
                main_->next();
            }
            if (first || changed < now.size())
                groupHeaders(changed);
            keys = now;
            if (report_.detail)
                putRow(*report_.detail, main_);
            else
                addRow(main_);
            walkSubReports();
        }
        // After the loop the cursor is past the end; last() lets the final footers show the last
        // row, and an empty pipeline prints no footers.
        if (!main_->isEmpty()) {
            main_->last();
            groupFooters(0);
        }
    }
    put(report_.summary, main_, &reportScope_);
    return std::move(out_);
}

// Moves the main cursor to the row the band belongs to when that row is still valid and leaves it
// there; the sums given are the page's, not a scope's.
QList<PageItem> ReportWalker::pageBand(const Band &band, Bookmark masterRow, const Sums &sums)
{
    if (main_ && masterRow.isValid() && main_->bookmarkValid(masterRow))
        main_->gotoBookmark(masterRow);
    SumScope scope;
    scope.sums = sums;
    return make(band, main_, &scope, true).items;
}

} // namespace vk
