// Stored-query fills of a detail grid: the rows of a sysQuery query merged into a
// detail dataset by key fields, every copied value run through the target column's own
// handler first, so that its script and formula see it as if typed. One merge serves
// the header scripts (GetQueryToBill) and the query pull of a bar-code editor.
#pragma once

#include <QString>

class TFBILL;
class TKQW;
namespace vk {
class DataSet;
}

enum class QueryToBillForm {
    LookupCombo, // also the bar-code editor's pull: IsOnF7Bill, LastAppend, NotLocateAppend
    ComboBox,    // MessageField marking, and the question for rows the result no longer holds
};

// Runs the stored query of the parameter text (its ":"-placeholders read `header`) and
// merges its rows into the dataset named ToBill. A missing target, grid column source or
// field raises the dataset engine's error; rows merged before stay.
void QueryToBill(TFBILL &bill, TKQW &proxy, const QString &params, const vk::DataSet *header, QueryToBillForm form);
