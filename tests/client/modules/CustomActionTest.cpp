// The custom operations' text: the entry of a code in MRPSQL and the row
// values put into its statement.
#include "modules/CustomActions.h"

#include "dataset/DataSet.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

void FillRow(vk::DataSet &rows)
{
    rows.createDataSet({{"FInterID", vk::FieldType::Integer},
                        {"FBillNo", vk::FieldType::String, 40},
                        {"FQty", vk::FieldType::Float},
                        {"FFlag", vk::FieldType::SmallInt},
                        {"FInterIDX", vk::FieldType::Integer},
                        {"FNote", vk::FieldType::String, 40}});
    rows.appendRecord({17, QStringLiteral("PO'7:FBillNo"), 2.5, 3, 99, vk::Variant()});
}

} // namespace

TEST(CustomActions, TheEntryOfTheCodeIsReadWithItsKeys)
{
    const QString text =
        QStringLiteral("{3:(RUNSQL:three,WhereFields:A);}"
                       "{31:(RUNSQL:update T set A=1//B=2 where FInterID=:FInterID,WhereFields:FInterID/FBillNo,"
                       "SendMessage:True,MessageModuleid:Zelvo0502,MessageVKI:VKI);}"
                       "{31:(RUNSQL:second);}");
    const auto entry = FindCustomAction(text, 31);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->statement, QStringLiteral("update T set A=1,B=2 where FInterID=:FInterID"));
    EXPECT_EQ(entry->whereFields, (QStringList{QStringLiteral("FInterID"), QStringLiteral("FBillNo")}));
    EXPECT_TRUE(entry->sendMessage);
    EXPECT_EQ(entry->messageModule, QStringLiteral("Zelvo0502"));
    EXPECT_EQ(entry->messageVKI, QStringLiteral("VKI"));
    // "{3:(" is not the start of "{31:(": the colon keeps them apart.
    EXPECT_EQ(FindCustomAction(text, 3)->statement, QStringLiteral("three"));
    EXPECT_FALSE(FindCustomAction(text, 21));
    // Only "True" sends.
    EXPECT_FALSE(FindCustomAction(QStringLiteral("{21:(RUNSQL:x,SendMessage:true);}"), 21)->sendMessage);
}

TEST(CustomActions, RowValuesGoInBareForNumbersAndQuotedForTheRestInOnePass)
{
    vk::DataSet rows;
    FillRow(rows);
    const struct {
        const char *statement;
        QStringList names;
        const char *expected;
    } cases[] = {
        {"update T set A=1 where FInterID=:FInterID", {"FInterID"}, "update T set A=1 where FInterID=17"},
        // The value holds a quote and its own placeholder: neither is read again.
        {"update T set N=:FBillNo where FInterID=:FInterID",
         {"FBillNo", "FInterID"},
         "update T set N='PO''7:FBillNo' where FInterID=17"},
        // Small integers are quoted, floats with a point; a null is NULL.
        {"x :FFlag :FQty :FNote", {"FFlag", "FQty", "FNote"}, "x '3' 2.5 NULL"},
        // The longest listed name wins, whatever the order of the list.
        {"a=:FInterIDX b=:FInterID", {"FInterID", "FInterIDX"}, "a=99 b=17"},
        // A name not listed stays as it is.
        {"a=:FInterID c=:Other", {"FInterID"}, "a=17 c=:Other"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SubstituteRowValues(QString::fromUtf8(c.statement), c.names, rows), QString::fromUtf8(c.expected))
            << c.statement;
    EXPECT_THROW(SubstituteRowValues(QStringLiteral("a=:Missing"), {QStringLiteral("Missing")}, rows),
                 std::runtime_error);
}
