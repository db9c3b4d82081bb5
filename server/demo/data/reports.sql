-- Reports beside the "打印" report that publishing gives each class, run after
-- publishing: 采购订单's "送货单" reads the data of its "打印" report and has a
-- template of its own.
INSERT INTO sysreport (FNumber, FName, FSQLString)
  SELECT FNumber, N'送货单', FSQLString FROM sysreport WHERE FNumber = N'Zelvo0201' AND FName = N'打印'
-- 销售出库's "送货单": its "打印" report's data with a template of its own.
INSERT INTO sysreport (FNumber, FName, FSQLString)
  SELECT FNumber, N'送货单', FSQLString FROM sysreport WHERE FNumber = N'Zelvo0302' AND FName = N'打印'
