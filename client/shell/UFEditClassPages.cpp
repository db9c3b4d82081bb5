// The class designer's pages "设计", "费用项", "事件" and "TABSQL": data-aware
// editors over the current class row and the current field row, written into
// the datasets and stored with "保存".
#include "shell/UFEditClass.h"

#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/TextEditors.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

// Row picks the dataset in bindPages: Class binds to ClientDataSet1, Field to ClientDataSet2. Kind
// picks the editor widget in buildPages.
enum class Row { Class, Field };
enum class Kind { Line, ReadOnly, Check, Memo };

struct EditorSpec {
    Row row;
    QString field;
    QString label;
    Kind kind;
    bool breakBefore = false; // starts a new row of the page: the first editor of a group
};

struct PageSpec {
    QString caption;
    QString prefix; // editors are named prefix + ("Entry" for field-row editors) + field
    std::vector<EditorSpec> editors;
};

// Editors whose typed value the designer writes before it posts, as a save
// from the tool bar never takes the focus from them.
class Committing {
public:
    virtual ~Committing() = default;
    // commitEditors calls this on each page editor so a typed value reaches its field before
    // postPending posts.
    virtual void commit() = 0;
};

class PageLine : public vk::DbTextEdit, public Committing {
public:
    using vk::DbTextEdit::DbTextEdit;
    void commit() override
    {
        // The modified flag is cleared only after a successful write, so a failed write is tried
        // again by the next commit.
        if (isModified() && writeValue(text()))
            setModified(false);
    }
};

class PageMemo : public vk::DbMemo, public Committing {
public:
    explicit PageMemo(QWidget *parent)
        : vk::DbMemo(parent)
    {
        setLineWrapMode(QPlainTextEdit::NoWrap);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    // Stored texts keep their CR LF line ends.
    void commit() override
    {
        // The text "a\nb" is written to the field as "a\r\nb".
        if (document()->isModified() && writeValue(toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"))))
            document()->setModified(false);
    }

protected:
    // Leaving the memo writes its text at once, as well as before each post.
    void focusOutEvent(QFocusEvent *e) override
    {
        commit();
        vk::DbMemo::focusOutEvent(e);
    }
};

// C builds a class-row spec, F a field-row spec; both leave breakBefore false.
EditorSpec C(const char *field, const QString &label, Kind kind = Kind::Line)
{
    return {Row::Class, QString::fromLatin1(field), label, kind};
}

EditorSpec F(const char *field, const QString &label, Kind kind = Kind::Line)
{
    return {Row::Field, QString::fromLatin1(field), label, kind};
}

QString L(const char *text)
{
    return QString::fromLatin1(text);
}

// The link columns of details first..last: master, index fields, master fields,
// enabled, footer; and for the extra details their names, captions and texts.
void AddDetails(std::vector<EditorSpec> &out, int first, int last, bool extra)
{
    // n = 1 uses the prefix "FCdss", and any other n uses "FCdss" followed by n. Called with 4 to
    // 6 and extra set, this makes three groups, FCdss4 to FCdss6. Each group has the name line,
    // Name, Enabled, Footer, Master, IndexField, MasterField and an SQL memo.
    for (int n = first; n <= last; ++n) {
        const std::size_t group = out.size();
        const QString t = n == 1 ? QStringLiteral("FCdss") : QStringLiteral("FCdss%1").arg(n);
        if (extra) {
            out.push_back({Row::Class, t, t, Kind::Line});
            out.push_back({Row::Class, t + L("Name"), QStringLiteral("表名称："), Kind::Line});
        }
        out.push_back({Row::Class, t + L("Enabled"), t + L("Enabled"), Kind::Check});
        out.push_back({Row::Class, t + L("Footer"), t + L("Footer"), Kind::Check});
        out.push_back({Row::Class, t + L("Master"), L("Master"), Kind::Line});
        out.push_back({Row::Class, t + L("IndexField"), L("IndexField"), Kind::Line});
        out.push_back({Row::Class, t + L("MasterField"), L("MasterField"), Kind::Line});
        if (extra)
            out.push_back({Row::Class, t + L("SQL"), t + L("SQL"), Kind::Memo});
        // group is the index of the group's first spec. That spec is the FCdss line when extra is
        // set and the Enabled check box otherwise.
        out[group].breakBefore = true;
    }
}

// The field row's drop-down settings, shown on "设计" and "费用项".
void AddLookupList(std::vector<EditorSpec> &out)
{
    for (const EditorSpec &e : {F("FComboBoxKey", QStringLiteral("Key列表"), Kind::Memo),
                                F("FComboBoxStr", QStringLiteral("Str列表"), Kind::Memo), F("FMaster", L("Master")),
                                F("FIndexField", L("IndexField")), F("FMasterField", L("MasterField")),
                                F("FMasterFilter", QStringLiteral("下拉列表过滤")), F("FID", L("FID"), Kind::ReadOnly)})
        out.push_back(e);
    // The list adds seven specs, so size-5 is the third one, FMaster. The two memos before it go
    // to the memo grid, where breakBefore has no effect.
    out[out.size() - 5].breakBefore = true; // FMaster, the first one-line editor
}

std::vector<PageSpec> Pages()
{
    PageSpec design{QStringLiteral("设计"), L("Design"), {}};
    for (const EditorSpec &e :
         {C("FID", L("FID"), Kind::ReadOnly), C("FNumber", QStringLiteral("模块号")),
          C("FName", QStringLiteral("模块名称")), C("FBillType", QStringLiteral("单据类型")),
          C("FFunction", QStringLiteral("方案类型")), C("FLookUpFags", L("LookUpFags"), Kind::Check),
          C("FTableName", QStringLiteral("数据表")), C("FCdss", L("FCdss")), C("FCdss2", L("FCdss2")),
          C("FCdss3", L("FCdss3")), C("MRPFID", L("MRPFID")), C("FRedBlue", L("RedBlue"), Kind::Check),
          C("FRS", L("FRS"), Kind::Check), C("VFCdss3", L("VFCdss3"), Kind::Check)})
        design.editors.push_back(e);
    AddDetails(design.editors, 1, 3, false);
    for (const EditorSpec &e : {C("FVTableStr", L("FVTableStr")), C("FOrderByStr", L("Order By")),
                                C("FVTableListStr", L("FVTableListStr")), C("FOrderByListStr", L("Order By")),
                                C("FVTableRListStr", L("FVTableRListStr")), C("FOrderByRListStr", L("Order By"))})
        design.editors.push_back(e);
    // The last six specs are the ones just added, so size-6 is FVTableStr.
    design.editors[design.editors.size() - 6].breakBefore = true;
    AddLookupList(design.editors);

    PageSpec costs{QStringLiteral("费用项"), L("Cost"), {}};
    AddDetails(costs.editors, 4, 6, true);
    costs.editors.push_back(C("FCdssName", QStringLiteral("表名称：")));
    costs.editors.back().breakBefore = true;
    AddLookupList(costs.editors);
    costs.editors.push_back(F("DBLookupComboboxEhUpdateData", L("DBLookupComboboxEhUpdateData"), Kind::Memo));

    PageSpec events{QStringLiteral("事件"),
                    L("Event"),
                    {C("BeforeSave", L("BeforeSave"), Kind::Memo), C("AfterSave", L("AfterSave"), Kind::Memo),
                     F("DBLookupComboboxEhUpdateData", L("DBLookupComboboxEhUpdateData"), Kind::Memo)}};

    PageSpec tabSql{QStringLiteral("TABSQL"),
                    L("TabSql"),
                    {C("FTableNameSQL", L("FTableName"), Kind::Memo), C("FCdssSQL", L("FCdss"), Kind::Memo),
                     C("FCdss2SQL", L("FCdss2"), Kind::Memo), C("FCdss3SQL", L("FCdss3"), Kind::Memo),
                     C("ViewSQL", L("View"), Kind::Memo), C("MRPSQL", L("MRPSQL"), Kind::Memo)}};
    // This order is the tab order of PageControl1.
    return {design, costs, events, tabSql};
}

QString EditorName(const PageSpec &page, const EditorSpec &e)
{
    // For page prefix "Design", the field-row FMaster editor is "DesignEntryFMaster" and the
    // class-row FName editor is "DesignFName". A field that appears on two pages still gets two
    // distinct names.
    return page.prefix + (e.row == Row::Field ? L("Entry") : QString()) + e.field;
}

} // namespace

void TFEditClass::buildPages()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    for (const PageSpec &pageDef : Pages()) {
        auto *page = new QWidget;
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        auto *lines = new QGridLayout;
        auto *memos = new QGridLayout;
        column->addLayout(lines);
        column->addLayout(memos, 1);
        int line = 0;
        int memo = 0;
        // line counts label-editor pairs: row = line / 5, label column (line % 5) * 2, editor
        // column one to the right. A break rounds line up to the next multiple of 5, so 7 becomes
        // 10, which is row 2. Memo 4 has its label in row 2 and its editor in row 3, both in
        // column 1.
        constexpr int LinePairs = 5; // label and editor pairs per grid row
        constexpr int MemosPerRow = 3;
        for (const EditorSpec &e : pageDef.editors) {
            QWidget *editor = nullptr;
            auto *label = new QLabel(e.label, inner);
            switch (e.kind) {
            case Kind::Line:
            case Kind::ReadOnly: {
                auto *edit = new PageLine(inner);
                edit->setReadOnly(e.kind == Kind::ReadOnly);
                editor = edit;
                break;
            }
            case Kind::Check: editor = new vk::DbCheckBox(inner); break;
            case Kind::Memo: editor = new PageMemo(inner); break;
            }
            editor->setObjectName(EditorName(pageDef, e));
            // bindPages reads these two properties to choose the dataset and field for the editor.
            editor->setProperty("designerField", e.field);
            editor->setProperty("designerFieldRow", e.row == Row::Field);
            // Naming the label after its editor lets bindPages find the label and show or hide it
            // with the editor.
            label->setObjectName(editor->objectName() + L("Label"));
            label->setBuddy(editor);
            if (e.kind == Kind::Memo) {
                memos->addWidget(label, (memo / MemosPerRow) * 2, memo % MemosPerRow);
                memos->addWidget(editor, (memo / MemosPerRow) * 2 + 1, memo % MemosPerRow);
                ++memo;
            } else {
                if (e.breakBefore && line % LinePairs != 0)
                    line += LinePairs - line % LinePairs;
                lines->addWidget(label, line / LinePairs, (line % LinePairs) * 2);
                lines->addWidget(editor, line / LinePairs, (line % LinePairs) * 2 + 1);
                ++line;
            }
        }
        auto *scroll = new QScrollArea(page);
        scroll->setWidgetResizable(true);
        scroll->setWidget(inner);
        auto *outer = new QVBoxLayout(page);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scroll);
        page->setObjectName(pageDef.prefix + L("Page"));
        PageControl1->addTab(page, pageDef.caption);
    }
}

void TFEditClass::bindPages()
{
    // findChildren searches every page at any depth; the dynamic_cast keeps only the data editors.
    for (QWidget *w : PageControl1->findChildren<QWidget *>()) {
        auto *editor = dynamic_cast<vk::DataEditor *>(w);
        if (!editor)
            continue;
        vk::DataSet *ds = w->property("designerFieldRow").toBool() ? &ClientDataSet2 : &ClientDataSet1;
        const QString field = w->property("designerField").toString();
        editor->setDataField(ds, field);
        // A design-time table may carry FCdssName or not: its editor shows only when it does.
        const bool present = ds->findField(field) != nullptr;
        w->setVisible(present);
        if (QLabel *label = PageControl1->findChild<QLabel *>(w->objectName() + L("Label")))
            label->setVisible(present);
    }
}

void TFEditClass::commitEditors()
{
    // postPending calls this before posting, so typed text is in the datasets by the time rows are
    // posted and sent.
    for (QWidget *w : PageControl1->findChildren<QWidget *>())
        if (auto *editor = dynamic_cast<Committing *>(w))
            editor->commit();
}
