// What the rule engines read of a module list: its definition rows ("CDS")
// and the server its actions go to. The list's rows are no bill window's
// datasets: the rules read the stored bill instead.
#pragma once

#include "modules/UChild.h"

#include "connection/UnitServer.h"
#include "rules/RuleHost.h"
#include "serverapi/IKQW.h"

class ListRuleHost : public RuleHost {
public:
    ListRuleHost(TFChild &list, IKQW &proxy)
        : list_(list)
        , proxy_(dynamic_cast<TKQW *>(&proxy))
    {}
    vk::DataSet *DefinitionDataSet() override { return &list_.CDS; }
    QWidget *Window() override { return &list_; }
    // The rules ask the server the action goes to.
    TKQW *Server() override { return proxy_ ? proxy_ : ServerProxy; }

private:
    TFChild &list_;
    TKQW *proxy_;
};
