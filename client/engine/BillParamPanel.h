// The bill's parameter page: one application-wide table of named parameters
// (the master table of module "Zelvo1071") gives every bill window the same
// panel of labelled editors over its parameter dataset, filled with the
// defaults and then with the values saved with the bill ("Cdss2" rows of
// CNAME, KeyValue, FValue).
#pragma once

#include <QString>

class BillForm;
class TKQW;
namespace vk {
class DataSet;
}

// The module whose master table lists the parameters.
inline const QString ParamModule = QStringLiteral("Zelvo1071");

// Builds the panel on the window's "Param" over its parameter dataset; raises
// on a failed read or a broken parameter row (nothing is caught).
void BuildBillParamPanel(BillForm &bill, TKQW &proxy);

// Copies saved values (rows of CNAME, KeyValue, FValue from source's current
// row on) into target's current record, which is left in edit state: a lookup
// parameter takes KeyValue into its key field, any other parameter FValue.
// Rows naming no parameter are skipped.
void ApplyParamValues(vk::DataSet &target, vk::DataSet &source);

// The CODE of the parameter named cname in the parameter rows; empty when none.
QString ParamCode(vk::DataSet &paramData, const QString &cname);
