-- Reports beside the "打印" report that publishing gives each class, run after
-- publishing: 采购订单's "送货单" reads the data of its "打印" report and has a
-- template of its own.
INSERT INTO sysreport (FNumber, FName, FSQLString)
  SELECT FNumber, N'送货单', FSQLString FROM sysreport WHERE FNumber = N'Zelvo0201' AND FName = N'打印'
-- 销售出库's "送货单": its "打印" report's data with a template of its own.
INSERT INTO sysreport (FNumber, FName, FSQLString)
  SELECT FNumber, N'送货单', FSQLString FROM sysreport WHERE FNumber = N'Zelvo0302' AND FName = N'打印'
-- 查询定义 reads the stored queries by key: each query and each of its rows gets its VKI, its
-- columns and parameters the query's key as MASVKI (columns by FInterID, parameters by FBillNo).
UPDATE sysQuery SET VKI = NEWID() WHERE VKI IS NULL
UPDATE sysQueryEntry SET VKI = NEWID(), MASVKI = (SELECT q.VKI FROM sysQuery q WHERE q.FInterID = sysQueryEntry.FInterID)
UPDATE sysQueryParam SET VKI = NEWID(), MASVKI = (SELECT q.VKI FROM sysQuery q WHERE q.FBillNo = sysQueryParam.FBillNo)
