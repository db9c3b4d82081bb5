-- Menu groups, the operation catalogue, the modules that are no class (dashboard,
-- data interface), the stored query and the operations each demo module offers.
-- Runs after the module rows of the classes were made; {SYS} and {CO} stand for
-- the bracketed system and company database names.

-- Operations; the image id is the list window's operation code.
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 1, N'浏览', 1, 0, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 1)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 2, N'查询', 2, 1, N'F' WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 2)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 3, N'添加', 3, 1, N'A' WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 3)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 4, N'修改', 4, 1, N'E' WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 4)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 5, N'删除', 5, 1, N'D' WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 5)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 7, N'导出', 7, 1, N'X' WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 7)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 8, N'打印', 8, 1, N'P' WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 8)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 12, N'复制', 12, 1, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 12)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 15, N'设计', 15, 1, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 15)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 32, N'图片', 13, 1, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 32)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 50, N'审核', 6, 1, N'S' WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 50)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 55, N'关闭', 0, 1, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 55)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 60, N'反审', 60, 0, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 60)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 65, N'反关', 65, 0, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 65)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 70, N'联查', 10, 1, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 70)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 80, N'变更', 80, 0, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 80)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 85, N'特别修改', 85, 0, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 85)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 110, N'单价', 110, 0, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 110)
-- The rights of the users-and-groups window only; never list operations.
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 20, N'授权', 6, 0, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 20)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 21, N'属性', 7, 0, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 21)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 22, N'密码重置', 15, 0, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 22)

-- Menu groups: level 0, their own number is their group.
INSERT INTO module (module_id_s, module_name_s, module_Newid, module_Class, module_projectid_s, module_upid_s, module_Detail, module_Level, module_Display)
  SELECT N'Zelvo01', N'基础资料', newid(), N'', N'Zelvo', N'Zelvo01', 0, 0, 1 WHERE NOT EXISTS (SELECT 1 FROM module WHERE module_id_s = N'Zelvo01')
INSERT INTO module (module_id_s, module_name_s, module_Newid, module_Class, module_projectid_s, module_upid_s, module_Detail, module_Level, module_Display)
  SELECT N'Zelvo02', N'采购管理', newid(), N'', N'Zelvo', N'Zelvo02', 0, 0, 1 WHERE NOT EXISTS (SELECT 1 FROM module WHERE module_id_s = N'Zelvo02')
INSERT INTO module (module_id_s, module_name_s, module_Newid, module_Class, module_projectid_s, module_upid_s, module_Detail, module_Level, module_Display)
  SELECT N'Zelvo03', N'销售管理', newid(), N'', N'Zelvo', N'Zelvo03', 0, 0, 1 WHERE NOT EXISTS (SELECT 1 FROM module WHERE module_id_s = N'Zelvo03')
INSERT INTO module (module_id_s, module_name_s, module_Newid, module_Class, module_projectid_s, module_upid_s, module_Detail, module_Level, module_Display)
  SELECT N'Zelvo04', N'库存管理', newid(), N'', N'Zelvo', N'Zelvo04', 0, 0, 1 WHERE NOT EXISTS (SELECT 1 FROM module WHERE module_id_s = N'Zelvo04')
INSERT INTO module (module_id_s, module_name_s, module_Newid, module_Class, module_projectid_s, module_upid_s, module_Detail, module_Level, module_Display)
  SELECT N'Zelvo05', N'报表分析', newid(), N'', N'Zelvo', N'Zelvo05', 0, 0, 1 WHERE NOT EXISTS (SELECT 1 FROM module WHERE module_id_s = N'Zelvo05')

-- Modules that are no class.
INSERT INTO module (module_id_s, module_name_s, module_Newid, module_Class, module_projectid_s, module_upid_s, module_Detail, module_Level, module_Display)
  SELECT N'Zelvo0501', N'经营图表', newid(), N'经营图表', N'Zelvo', N'Zelvo05', 1, 1, 1 WHERE NOT EXISTS (SELECT 1 FROM module WHERE module_id_s = N'Zelvo0501')
INSERT INTO module (module_id_s, module_name_s, module_Newid, module_Class, module_projectid_s, module_upid_s, module_Detail, module_Level, module_Display)
  SELECT N'Zelvo0502', N'数据接口', newid(), N'数据接口', N'Zelvo', N'Zelvo05', 1, 1, 1 WHERE NOT EXISTS (SELECT 1 FROM module WHERE module_id_s = N'Zelvo0502')
INSERT INTO sysInterface (FModuleID, BPLName, ClassName) VALUES (N'Zelvo0502', N'DataImport.so', N'TFDataImport')

-- The administration module of the users-and-groups window (the system menu's
-- "用户组", never in the module menu) under the group of the system-management
-- application, with the seven rights the window checks.
INSERT INTO module (module_id_s, module_name_s, module_Newid, module_Class, module_projectid_s, module_upid_s, module_Detail, module_Level, module_Display)
  SELECT N'RILO01', N'系统管理', newid(), N'', N'RILO', N'RILO01', 0, 0, 0 WHERE NOT EXISTS (SELECT 1 FROM module WHERE module_id_s = N'RILO01')
INSERT INTO module (module_id_s, module_name_s, module_Newid, module_Class, module_projectid_s, module_upid_s, module_Detail, module_Level, module_Display)
  SELECT N'RILO0101', N'用户组', newid(), N'', N'RILO', N'RILO01', 1, 1, 0 WHERE NOT EXISTS (SELECT 1 FROM module WHERE module_id_s = N'RILO0101')
INSERT INTO modright (module_Newid, modright_rightid_n)
  SELECT m.module_Newid, r.sysright_id_n FROM module m, sysright r
  WHERE m.module_id_s = N'RILO0101' AND r.sysright_id_n IN (1, 3, 4, 5, 20, 21, 22)

-- The classes' module rows are shown in the menu.
UPDATE module SET module_Display = 1 WHERE module_projectid_s = N'Zelvo' AND module_Detail = 1

-- The stored query of 库存查询 (its text is set below, over the stock table), for
-- one item or all; its columns and its two parameters. Each row names 物料出入库明细
-- (Moduleid), which a double click opens for the row's item.
INSERT INTO sysQuery (FBillNo, FName, FInterID, FSQLString) VALUES (N'Zelvo0401', N'库存查询', 1,
  N'SELECT i.FNumber AS FItem, i.FName AS FItemName, i.FUnit AS FUnit, ISNULL(r.FQty, 0) - ISNULL(d.FQty, 0) AS FQty, N''Zelvo0402'' AS Moduleid FROM Item i'
  + N' LEFT OUTER JOIN (SELECT e.FItem, SUM(e.FQty) AS FQty FROM POInStockEntry e INNER JOIN POInStock h ON h.VKI = e.MASVKI'
  + N' WHERE :ToDate = ''1899-12-30'' OR h.FDate < DATEADD(day, 1, :ToDate) GROUP BY e.FItem) r ON r.FItem = i.FNumber'
  + N' LEFT OUTER JOIN (SELECT e.FItem, SUM(e.FQty) AS FQty FROM SOOutStockEntry e INNER JOIN SOOutStock h ON h.VKI = e.MASVKI'
  + N' WHERE :ToDate = ''1899-12-30'' OR h.FDate < DATEADD(day, 1, :ToDate) GROUP BY e.FItem) d ON d.FItem = i.FNumber'
  + N' WHERE :ItemNo = '''' OR i.FNumber = :ItemNo ORDER BY i.FNumber')
INSERT INTO sysQueryEntry (FInterID, FEntryID, FFiled, FFiledName, FWidth, FFormatStr) VALUES (1, 1, N'FItem', N'物料编码', 100, N'')
INSERT INTO sysQueryEntry (FInterID, FEntryID, FFiled, FFiledName, FWidth, FFormatStr) VALUES (1, 2, N'FItemName', N'物料名称', 160, N'')
INSERT INTO sysQueryEntry (FInterID, FEntryID, FFiled, FFiledName, FWidth, FFormatStr) VALUES (1, 3, N'FUnit', N'单位', 60, N'')
INSERT INTO sysQueryEntry (FInterID, FEntryID, FFiled, FFiledName, FWidth, FFormatStr) VALUES (1, 4, N'FQty', N'结存数量', 100, N'0.00')
INSERT INTO sysQueryParam (FBillNo, FIndex, FName, FDataType, FParam, FWidth, FResultFiled, FLookUpTableID)
  VALUES (N'Zelvo0401', 1, N'物料编码', N'String', N'ItemNo', 120, N'FNumber', 102)
INSERT INTO sysQueryParam (FBillNo, FIndex, FName, FDataType, FParam, FWidth, FResultFiled, FLookUpTableID)
  VALUES (N'Zelvo0401', 2, N'截止日期', N'Date', N'ToDate', 120, N'', 0)

-- 物料出入库明细: the receipts and deliveries of one item up to a day, the query a
-- 库存查询 row drills down into (its parameters named like the row's item field
-- and 库存查询's day parameter).
INSERT INTO module (module_id_s, module_name_s, module_Newid, module_Class, module_projectid_s, module_upid_s, module_Detail, module_Level, module_Display)
  SELECT N'Zelvo0402', N'物料出入库明细', newid(), N'查询分析', N'Zelvo', N'Zelvo04', 1, 1, 1 WHERE NOT EXISTS (SELECT 1 FROM module WHERE module_id_s = N'Zelvo0402')
INSERT INTO sysQuery (FBillNo, FName, FInterID, FSQLString) VALUES (N'Zelvo0402', N'物料出入库明细', 2,
  N'SELECT t.FKind, t.FBillNo, t.FDate, t.FItem, t.FQty FROM (SELECT N''入库'' AS FKind, h.FBillNo AS FBillNo, h.FDate AS FDate, e.FItem AS FItem, e.FQty AS FQty'
  + N' FROM POInStockEntry e INNER JOIN POInStock h ON h.VKI = e.MASVKI WHERE e.FItem = :FItem AND (:ToDate = ''1899-12-30'' OR h.FDate < DATEADD(day, 1, :ToDate))'
  + N' UNION ALL SELECT N''出库'' AS FKind, h.FBillNo AS FBillNo, h.FDate AS FDate, e.FItem AS FItem, 0 - e.FQty AS FQty'
  + N' FROM SOOutStockEntry e INNER JOIN SOOutStock h ON h.VKI = e.MASVKI WHERE e.FItem = :FItem AND (:ToDate = ''1899-12-30'' OR h.FDate < DATEADD(day, 1, :ToDate))) t'
  + N' ORDER BY t.FDate, t.FBillNo')
INSERT INTO sysQueryEntry (FInterID, FEntryID, FFiled, FFiledName, FWidth, FFormatStr) VALUES (2, 1, N'FKind', N'类型', 60, N'')
INSERT INTO sysQueryEntry (FInterID, FEntryID, FFiled, FFiledName, FWidth, FFormatStr) VALUES (2, 2, N'FBillNo', N'单号', 120, N'')
INSERT INTO sysQueryEntry (FInterID, FEntryID, FFiled, FFiledName, FWidth, FFormatStr) VALUES (2, 3, N'FDate', N'日期', 100, N'yyyy-mm-dd')
INSERT INTO sysQueryEntry (FInterID, FEntryID, FFiled, FFiledName, FWidth, FFormatStr) VALUES (2, 4, N'FItem', N'物料编码', 100, N'')
INSERT INTO sysQueryEntry (FInterID, FEntryID, FFiled, FFiledName, FWidth, FFormatStr) VALUES (2, 5, N'FQty', N'数量', 100, N'0.00')
INSERT INTO sysQueryParam (FBillNo, FIndex, FName, FDataType, FParam, FWidth, FResultFiled, FLookUpTableID)
  VALUES (N'Zelvo0402', 1, N'物料编码', N'String', N'FItem', 120, N'FNumber', 102)
INSERT INTO sysQueryParam (FBillNo, FIndex, FName, FDataType, FParam, FWidth, FResultFiled, FLookUpTableID)
  VALUES (N'Zelvo0402', 2, N'截止日期', N'Date', N'ToDate', 120, N'', 0)

-- 物料类别结构: the item classes as a tree by their parent class (ISTree, Keys, Pans), with the
-- count of items in each; for one class, that class and the classes right under it.
INSERT INTO module (module_id_s, module_name_s, module_Newid, module_Class, module_projectid_s, module_upid_s, module_Detail, module_Level, module_Display)
  SELECT N'Zelvo0409', N'物料类别结构', newid(), N'查询分析', N'Zelvo', N'Zelvo04', 1, 1, 1 WHERE NOT EXISTS (SELECT 1 FROM module WHERE module_id_s = N'Zelvo0409')
INSERT INTO sysQuery (FBillNo, FName, FInterID, ISTree, Keys, Pans, FSQLString) VALUES (N'Zelvo0409', N'物料类别结构', 409, 1, N'FNumber', N'FParent',
  N'SELECT c.FNumber AS FNumber, c.FName AS FName, c.FParent AS FParent, (SELECT COUNT(*) FROM Item i WHERE i.FClass = c.FNumber) AS FItems'
  + N' FROM ItemClass c WHERE :ClassNo = '''' OR c.FNumber = :ClassNo OR c.FParent = :ClassNo ORDER BY c.FNumber')
INSERT INTO sysQueryEntry (FInterID, FEntryID, FFiled, FFiledName, FWidth, FFormatStr) VALUES (409, 1, N'FNumber', N'类别编码', 100, N'')
INSERT INTO sysQueryEntry (FInterID, FEntryID, FFiled, FFiledName, FWidth, FFormatStr) VALUES (409, 2, N'FName', N'类别名称', 140, N'')
INSERT INTO sysQueryEntry (FInterID, FEntryID, FFiled, FFiledName, FWidth, FFormatStr) VALUES (409, 3, N'FParent', N'上级类别', 80, N'')
INSERT INTO sysQueryEntry (FInterID, FEntryID, FFiled, FFiledName, FWidth, FFormatStr) VALUES (409, 4, N'FItems', N'物料数', 60, N'0')
INSERT INTO sysQueryParam (FBillNo, FIndex, FName, FDataType, FParam, FWidth, FResultFiled, FLookUpTableID)
  VALUES (N'Zelvo0409', 1, N'类别编码', N'String', N'ClassNo', 120, N'FNumber', 101)

-- The stored query of 经营图表: the months of a year by subject, the key figures
-- and three top-N pies over the sample bills.
INSERT INTO sysQuery (FBillNo, FName, FSQLString) VALUES (N'Zelvo0501', N'经营图表',
  CAST(N'SELECT m.X, ISNULL((SELECT SUM(FAllAmount) FROM SOOrder WHERE YEAR(FDate) = [MYEAR] AND MONTH(FDate) = m.X), 0) AS SeOrder, ISNULL((SELECT SUM(FAllAmount) FROM SOOutStock WHERE YEAR(FDate) = [MYEAR] AND MONTH(FDate) = m.X), 0) AS SeSales, 0 AS Bilrcv,' AS nvarchar(max))
  + N' ISNULL((SELECT SUM(FAllAmount) FROM POOrder WHERE YEAR(FDate) = [MYEAR] AND MONTH(FDate) = m.X), 0) AS PuOrder, ISNULL((SELECT SUM(FAllAmount) FROM POInStock WHERE YEAR(FDate) = [MYEAR] AND MONTH(FDate) = m.X), 0) AS PuWare, 0 AS Payment,'
  + N' ISNULL((SELECT SUM(FAllAmount) FROM SOOutStock WHERE YEAR(FDate) = [MYEAR] AND MONTH(FDate) = m.X), 0) AS YReceivables, ISNULL((SELECT SUM(FAllAmount) FROM POInStock WHERE YEAR(FDate) = [MYEAR] AND MONTH(FDate) = m.X), 0) AS YPayment'
  + N' FROM (SELECT 1 AS X UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6'
  + N' UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9 UNION ALL SELECT 10 UNION ALL SELECT 11 UNION ALL SELECT 12) m ORDER BY m.X'
  + N'<Total>SELECT (SELECT ISNULL(SUM(CASE WHEN ISNULL(r.FQty, 0) > ISNULL(d.FQty, 0) THEN (ISNULL(r.FQty, 0) - ISNULL(d.FQty, 0)) * i.FPrice ELSE 0 END), 0) FROM Item i'
  + N' LEFT OUTER JOIN (SELECT FItem, SUM(FQty) AS FQty FROM POInStockEntry GROUP BY FItem) r ON r.FItem = i.FNumber'
  + N' LEFT OUTER JOIN (SELECT FItem, SUM(FQty) AS FQty FROM SOOutStockEntry GROUP BY FItem) d ON d.FItem = i.FNumber) AS StorTotal,'
  + N' (SELECT ISNULL(SUM(FAllAmount), 0) FROM POInStock WHERE CONVERT(varchar(10), FDate, 102) = CONVERT(varchar(10), GETDATE(), 102)) AS TodayPIn,'
  + N' (SELECT ISNULL(SUM(FAllAmount), 0) FROM SOOutStock WHERE CONVERT(varchar(10), FDate, 102) = CONVERT(varchar(10), GETDATE(), 102)) AS TodaySales, 0 AS TodayLOut, 0 AS TodayTIn,'
  + N' (SELECT ISNULL(SUM(e.FQty), 0) FROM POInStockEntry e INNER JOIN POInStock h ON h.VKI = e.MASVKI WHERE CONVERT(varchar(10), h.FDate, 102) = CONVERT(varchar(10), GETDATE(), 102)) AS TodayInV,'
  + N' (SELECT COUNT(*) FROM POInStock WHERE CONVERT(varchar(10), FDate, 102) = CONVERT(varchar(10), GETDATE(), 102)) AS TodayInB, 0 AS TodaySh, 0 AS TodayFh,'
  + N' (SELECT ISNULL(SUM(FAllAmount), 0) FROM SOOutStock) AS ReceivableTotal, (SELECT ISNULL(SUM(FAllAmount), 0) FROM POInStock) AS PayablesTotal,'
  + N' (SELECT COUNT(*) FROM SOOrder WHERE CONVERT(varchar(7), FDate, 102) = CONVERT(varchar(7), GETDATE(), 102)) AS MonthSeOrderP, (SELECT ISNULL(SUM(FAllAmount), 0) FROM SOOrder WHERE CONVERT(varchar(7), FDate, 102) = CONVERT(varchar(7), GETDATE(), 102)) AS MonthSeOrderAMT,'
  + N' (SELECT COUNT(*) FROM SOOutStock WHERE CONVERT(varchar(7), FDate, 102) = CONVERT(varchar(7), GETDATE(), 102)) AS MonthSalesP, (SELECT ISNULL(SUM(FAllAmount), 0) FROM SOOutStock WHERE CONVERT(varchar(7), FDate, 102) = CONVERT(varchar(7), GETDATE(), 102)) AS MonthSalesAMT,'
  + N' 0 AS MonthShP, 0 AS MonthShAMT,'
  + N' (SELECT COUNT(*) FROM POOrder WHERE CONVERT(varchar(7), FDate, 102) = CONVERT(varchar(7), GETDATE(), 102)) AS MonthPuOrderP, (SELECT ISNULL(SUM(FAllAmount), 0) FROM POOrder WHERE CONVERT(varchar(7), FDate, 102) = CONVERT(varchar(7), GETDATE(), 102)) AS MonthPuOrderAMT,'
  + N' (SELECT COUNT(*) FROM POInStock WHERE CONVERT(varchar(7), FDate, 102) = CONVERT(varchar(7), GETDATE(), 102)) AS MonthPuInP, (SELECT ISNULL(SUM(FAllAmount), 0) FROM POInStock WHERE CONVERT(varchar(7), FDate, 102) = CONVERT(varchar(7), GETDATE(), 102)) AS MonthPuInAMT,'
  + N' 0 AS MonthFhP, 0 AS MonthFhAMT</Total>'
  + N'<PieSeries><PieS>客户订货,物料销售,供应商供货</PieS>'
  + N'<客户订货V>FAmount</客户订货V><客户订货T>FName</客户订货T><客户订货>SELECT TOP [TopNo] FName, SUM(FAmount) AS FAmount FROM (SELECT c.FName AS FName, h.FAllAmount AS FAmount, h.FDate AS SDATE FROM SOOrder h INNER JOIN Customer c ON c.FNumber = h.FCustomer) t WHERE [WHERE] GROUP BY FName ORDER BY SUM(FAmount) DESC</客户订货>'
  + N'<物料销售V>FAmount</物料销售V><物料销售T>FName</物料销售T><物料销售>SELECT TOP [TopNo] FName, SUM(FAmount) AS FAmount FROM (SELECT i.FName AS FName, e.FAmount AS FAmount, h.FDate AS SDATE FROM SOOutStockEntry e INNER JOIN SOOutStock h ON h.VKI = e.MASVKI INNER JOIN Item i ON i.FNumber = e.FItem) t WHERE [WHERE] GROUP BY FName ORDER BY SUM(FAmount) DESC</物料销售>'
  + N'<供应商供货V>FAmount</供应商供货V><供应商供货T>FName</供应商供货T><供应商供货>SELECT TOP [TopNo] FName, SUM(FAmount) AS FAmount FROM (SELECT s.FName AS FName, h.FAllAmount AS FAmount, h.FDate AS SDATE FROM POOrder h INNER JOIN Supplier s ON s.FNumber = h.FSupplier) t WHERE [WHERE] GROUP BY FName ORDER BY SUM(FAmount) DESC</供应商供货>'
  + N'</PieSeries>')

-- The operations every module offers, by class.
INSERT INTO modright (module_Newid, modright_rightid_n)
  SELECT m.module_Newid, r.sysright_id_n FROM module m, sysright r
  WHERE m.module_projectid_s = N'Zelvo' AND m.module_Detail = 1 AND m.module_Class IN (N'基本资料', N'标准单据')
    AND r.sysright_id_n IN (1, 2, 3, 4, 5, 7, 8, 12, 15)
INSERT INTO modright (module_Newid, modright_rightid_n)
  SELECT m.module_Newid, r.sysright_id_n FROM module m, sysright r
  WHERE m.module_projectid_s = N'Zelvo' AND m.module_Detail = 1 AND m.module_Class NOT IN (N'基本资料', N'标准单据')
    AND r.sysright_id_n IN (1, 2, 7, 8)
-- 销售订单 keeps its former versions when changed ("变更").
INSERT INTO modright (module_Newid, modright_rightid_n)
  SELECT module_Newid, 80 FROM module WHERE module_id_s = N'Zelvo0301'
-- 采购订单 offers special modifications ("特别修改").
INSERT INTO modright (module_Newid, modright_rightid_n)
  SELECT module_Newid, 85 FROM module WHERE module_id_s = N'Zelvo0201'

-- 采购订单's own query ("联查" on its list): the lines of the list's current order,
-- whose key condition replaces :WhereStr. Its module is not shown in the menu.
INSERT INTO module (module_id_s, module_name_s, module_Newid, module_Class, module_projectid_s, module_upid_s, module_Detail, module_Level, module_Display)
  SELECT N'Zelvo0201BILL', N'采购订单联查', newid(), N'查询分析', N'Zelvo', N'Zelvo02', 0, 1, 0 WHERE NOT EXISTS (SELECT 1 FROM module WHERE module_id_s = N'Zelvo0201BILL')
INSERT INTO modright (module_Newid, modright_rightid_n)
  SELECT m.module_Newid, r.sysright_id_n FROM module m, sysright r
  WHERE m.module_id_s = N'Zelvo0201BILL' AND r.sysright_id_n IN (1, 2, 7, 8)
INSERT INTO modright (module_Newid, modright_rightid_n)
  SELECT module_Newid, 70 FROM module WHERE module_id_s = N'Zelvo0201'
INSERT INTO sysQuery (FBillNo, FName, FInterID, FSQLString) VALUES (N'Zelvo0201BILL', N'联查', 3,
  N'SELECT * FROM (SELECT h.VKI AS VKI, h.FBillNo AS FBillNo, e.FEntryID AS FEntryID, e.FItem AS FItem, e.FQty AS FQty'
  + N' FROM POOrderEntry e INNER JOIN POOrder h ON h.VKI = e.MASVKI) T WHERE :WhereStr ORDER BY FEntryID')
INSERT INTO sysQueryEntry (FInterID, FEntryID, FFiled, FFiledName, FWidth, FFormatStr) VALUES (3, 1, N'FBillNo', N'单号', 120, N'')
INSERT INTO sysQueryEntry (FInterID, FEntryID, FFiled, FFiledName, FWidth, FFormatStr) VALUES (3, 2, N'FEntryID', N'行号', 60, N'')
INSERT INTO sysQueryEntry (FInterID, FEntryID, FFiled, FFiledName, FWidth, FFormatStr) VALUES (3, 3, N'FItem', N'物料编码', 100, N'')
INSERT INTO sysQueryEntry (FInterID, FEntryID, FFiled, FFiledName, FWidth, FFormatStr) VALUES (3, 4, N'FQty', N'数量', 100, N'0.00')

-- Stored queries of field scripts that fill lines: 销售订单's order templates (items of a class),
-- and 采购入库's pull of an order's lines by its number.
INSERT INTO sysQuery (FBillNo, FName, FInterID, FSQLString) VALUES (N'Zelvo0301T', N'订货模板', 301,
  N'SELECT TOP 5 FNumber AS FItem, 10 AS FQty, FPrice FROM Item WHERE FState = N''正常'' AND FClass = CASE :FTemplate WHEN ''A'' THEN ''02'' WHEN ''B'' THEN ''03'' ELSE ''05'' END ORDER BY FNumber')
INSERT INTO sysQuery (FBillNo, FName, FInterID, FSQLString) VALUES (N'Zelvo0202T', N'采购订单行', 302,
  N'SELECT e.FEntryID, e.VKI AS FOrderInterID, e.FItem, e.FQty, e.FPrice, ''201'' AS FSrurceType FROM POOrderEntry e INNER JOIN POOrder h ON h.VKI = e.MASVKI WHERE h.FBillNo = :BarCodeKey')
-- 采购入库's save refuses, in its own batch after the write-back, order lines received beyond what they
-- order, and lines picked (they keep the picked row in FSrurceVKI) from an order not audited (any more) or gone.
INSERT INTO sysQuery (FBillNo, FName, FInterID, FSQLString) VALUES (N'Zelvo0202Q', N'入库的订单行', 202,
  N'IF EXISTS (SELECT 1 FROM POOrderEntry o WHERE o.VKI IN (SELECT e.FOrderInterID FROM POInStockEntry e WHERE e.MASVKI = [VKI])'
  + N' AND o.FInQty > o.FQty) RAISERROR(N''入库数量超过订单数量！'',16,1)' + CHAR(13) + CHAR(10)
  + N'IF EXISTS (SELECT 1 FROM POInStockEntry e LEFT OUTER JOIN POOrderEntry o ON o.VKI = e.FSrurceVKI LEFT OUTER JOIN POOrder h'
  + N' ON h.VKI = o.MASVKI WHERE e.MASVKI = [VKI] AND e.FSrurceVKI IS NOT NULL AND (h.VKI IS NULL OR h.FStatus IN (0, 5)))'
  + N' RAISERROR(N''订单未审核,不能入库！'',16,1)')
-- 销售出库's save refuses, in its own batch after the write-back, order lines delivered beyond what they
-- order (two desktops may pick the same open line at once, and a pick spread over batches locks none),
-- and lines picked (they keep the picked row in FSrurceVKI) from an order not audited (any more) or gone.
INSERT INTO sysQuery (FBillNo, FName, FInterID, FSQLString) VALUES (N'Zelvo0302Q', N'出库的订单行', 204,
  N'IF EXISTS (SELECT 1 FROM SOOrderEntry o WHERE o.VKI IN (SELECT e.FOrderInterID FROM SOOutStockEntry e WHERE e.MASVKI = [VKI])'
  + N' AND o.FOutQty > o.FQty) RAISERROR(N''出库数量超过订单数量！'',16,1)' + CHAR(13) + CHAR(10)
  + N'IF EXISTS (SELECT 1 FROM SOOutStockEntry e LEFT OUTER JOIN SOOrderEntry o ON o.VKI = e.FSrurceVKI LEFT OUTER JOIN SOOrder h'
  + N' ON h.VKI = o.MASVKI WHERE e.MASVKI = [VKI] AND e.FSrurceVKI IS NOT NULL AND (h.VKI IS NULL OR h.FStatus IN (0, 5)))'
  + N' RAISERROR(N''订单未审核,不能出库！'',16,1)')

-- The menu group of 物料清单 and 生产任务单.
INSERT INTO module (module_id_s, module_name_s, module_Newid, module_Class, module_projectid_s, module_upid_s, module_Detail, module_Level, module_Display)
  SELECT N'Zelvo06', N'生产管理', newid(), N'', N'Zelvo', N'Zelvo06', 0, 0, 1 WHERE NOT EXISTS (SELECT 1 FROM module WHERE module_id_s = N'Zelvo06')
-- Basic-data lists and custom operations: 报表定义 lists and designs the reports;
-- 客户's "启停" (21) and 采购订单's "通知供应商" (22) are their modules' own
-- operations (MRPSQL); 采购订单's bill window imports lines ("导入", "文本导入",
-- "导入修改": rights the bill window asks, no list buttons).
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 121, N'启停', 21, 1, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 121)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 122, N'通知供应商', 22, 1, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 122)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 90, N'导入', 0, 0, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 90)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 91, N'文本导入', 0, 0, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 91)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 92, N'导入修改', 0, 0, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 92)
INSERT INTO modright (module_Newid, modright_rightid_n)
  SELECT module_Newid, 121 FROM module WHERE module_id_s = N'Zelvo0103'
INSERT INTO modright (module_Newid, modright_rightid_n)
  SELECT m.module_Newid, r.sysright_id_n FROM module m, sysright r
  WHERE m.module_id_s = N'Zelvo0201' AND r.sysright_id_n IN (122, 90, 91, 92)
-- Basic data is printed and designed through its reports, not from its lists: only 报表定义
-- designs, and it offers only what its rows allow (browse, search, export and design).
DELETE FROM modright WHERE modright_rightid_n IN (8, 15) AND module_Newid IN
  (SELECT module_Newid FROM module WHERE module_projectid_s = N'Zelvo' AND module_Class = N'基本资料')
DELETE FROM modright WHERE module_Newid IN (SELECT module_Newid FROM module WHERE module_id_s = N'Zelvo0503')
INSERT INTO modright (module_Newid, modright_rightid_n)
  SELECT m.module_Newid, r.sysright_id_n FROM module m, sysright r
  WHERE m.module_id_s = N'Zelvo0503' AND r.sysright_id_n IN (1, 2, 7, 15)
-- 物料 shows its picture ("图片", code 13) in the record-edit window.
INSERT INTO modright (module_Newid, modright_rightid_n)
  SELECT module_Newid, 32 FROM module WHERE module_id_s = N'Zelvo0102'

-- Status actions from the bill lists: 审核 and 关闭 on every bill list, and 销售订单's
-- process steps 上一工序 (code 23) and 下一工序 (code 24).
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 130, N'上一工序', 23, 1, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 130)
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 131, N'下一工序', 24, 1, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 131)
INSERT INTO modright (module_Newid, modright_rightid_n)
  SELECT m.module_Newid, r.sysright_id_n FROM module m, sysright r
  WHERE m.module_projectid_s = N'Zelvo' AND m.module_Detail = 1 AND m.module_Class = N'标准单据' AND r.sysright_id_n IN (50, 55)
    AND NOT EXISTS (SELECT 1 FROM modright x WHERE x.module_Newid = m.module_Newid AND x.modright_rightid_n = r.sysright_id_n)
INSERT INTO modright (module_Newid, modright_rightid_n)
  SELECT m.module_Newid, r.sysright_id_n FROM module m, sysright r
  WHERE m.module_id_s = N'Zelvo0301' AND r.sysright_id_n IN (130, 131)
-- 开料单's boards: the stock rows of items with a board size, one board per unit of stock.
INSERT INTO sysQuery (FBillNo, FName, FInterID, FSQLString) VALUES (N'Zelvo0604B', N'板材库存', 604,
  N'SELECT i.FNumber AS FItem, i.FBoardLong AS FLong, i.FBoardWidth AS FWidth, s.FQty AS FQty, i.FPrice AS FPrice, CONVERT(nvarchar(50), s.VKI) AS FStor FROM ICInventory s INNER JOIN Item i ON i.FNumber = s.FMaterialID WHERE i.FBoardLong > 0 AND i.FBoardWidth > 0 AND s.FQty > 0 ORDER BY i.FNumber, s.FStock')
-- 先进先出层 is written by the receipts and deliveries only: its list browses, queries, exports and prints.
DELETE FROM modright WHERE modright_rightid_n IN (3, 4, 5, 12) AND module_Newid IN
  (SELECT module_Newid FROM module WHERE module_id_s = N'Zelvo0403')
-- Material requirements: the stock of the run (stock plus open purchase orders) and the
-- bought results that 采购订单's "运行MRP" pulls in.
INSERT INTO sysQuery (FBillNo, FName, FSQLString) VALUES (N'Zelvo0501K', N'MRP可用库存',
  N'SELECT FMaterialID, KQTY, FQTY FROM MRPStock_V')
INSERT INTO sysQuery (FBillNo, FName, FSQLString) VALUES (N'Zelvo0605P', N'MRP采购需求',
  N'SELECT r.SUBVKI AS FItem, SUM(r.QTY) AS FQty FROM MRPPlanResult r WHERE r.FTYPE = 1 AND r.QTY > 0 GROUP BY r.SUBVKI')
-- 到货预报 (related documents' demo) only shows the purchase orders: browse, search, export and print.
DELETE FROM modright WHERE modright_rightid_n NOT IN (1, 2, 7, 8) AND module_Newid IN
  (SELECT module_Newid FROM module WHERE module_id_s = N'Zelvo0406')
-- ---- Stock query over the stock table, and the bill log.
-- 库存查询: the stock table's balance per item; for a past day the audited receipts and deliveries
-- dated after it are taken back.
UPDATE sysQuery SET FSQLString =
  N'SELECT i.FNumber AS FItem, i.FName AS FItemName, i.FUnit AS FUnit, ISNULL(s.FQty, 0) - ISNULL(r.FQty, 0) + ISNULL(d.FQty, 0) AS FQty, N''Zelvo0402'' AS Moduleid FROM Item i'
  + N' LEFT OUTER JOIN (SELECT FMaterialID, SUM(FQty) AS FQty FROM ICInventory GROUP BY FMaterialID) s ON s.FMaterialID = i.FNumber'
  + N' LEFT OUTER JOIN (SELECT e.FItem, SUM(e.FQty) AS FQty FROM POInStockEntry e INNER JOIN POInStock h ON h.VKI = e.MASVKI'
  + N' WHERE h.FStatus IN (1, 2, 3) AND :ToDate <> ''1899-12-30'' AND h.FDate >= DATEADD(day, 1, :ToDate) GROUP BY e.FItem) r ON r.FItem = i.FNumber'
  + N' LEFT OUTER JOIN (SELECT e.FItem, SUM(e.FQty) AS FQty FROM SOOutStockEntry e INNER JOIN SOOutStock h ON h.VKI = e.MASVKI'
  + N' WHERE h.FStatus IN (1, 2, 3) AND :ToDate <> ''1899-12-30'' AND h.FDate >= DATEADD(day, 1, :ToDate) GROUP BY e.FItem) d ON d.FItem = i.FNumber'
  + N' WHERE :ItemNo = '''' OR i.FNumber = :ItemNo ORDER BY i.FNumber'
  WHERE FBillNo = N'Zelvo0401'
-- 单据日志 is written by rules only: it is browsed, searched and exported. Its stored query makes
-- one row for a sales order's save, audit or unaudit.
DELETE FROM modright WHERE modright_rightid_n IN (3, 4, 5, 12) AND module_Newid IN
  (SELECT module_Newid FROM module WHERE module_id_s = N'Zelvo0407')
INSERT INTO sysQuery (FBillNo, FName, FInterID, FSQLString) VALUES (N'Zelvo0407Q', N'单据日志', 407,
  N'INSERT INTO BillLog (VKI, FModuleName, FBillNo, FAction, FUser, FUserID, FTime, FBillVKI)'
  + N' SELECT NEWID(), (SELECT module_name_s FROM [DBNAME].dbo.module WHERE module_id_s = N''Zelvo0301''), h.FBillNo,'
  + N' [RightName], [UserName], [VkUser], GETDATE(), h.VKI FROM SOOrder h WHERE h.VKI = [VKI]')

-- 物料 offers its detail tables ("明细", code 18) over the lines of 物料清单.
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 180, N'明细', 18, 1, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 180)
INSERT INTO modright (module_Newid, modright_rightid_n)
  SELECT module_Newid, 180 FROM module WHERE module_id_s = N'Zelvo0102'
-- 销售退货's save refuses, in its own batch after the write-back, delivery lines returned beyond what
-- they delivered (two returns may be typed up over one line at once) and lines picked from a delivery
-- that is not audited (any more) or gone.
INSERT INTO sysQuery (FBillNo, FName, FInterID, FSQLString) VALUES (N'Zelvo0304Q', N'退货的出库行', 206,
  N'IF EXISTS (SELECT 1 FROM SOOutStockEntry o WHERE o.VKI IN (SELECT e.FOrderInterID FROM SOReturnEntry e WHERE e.MASVKI = [VKI])'
  + N' AND o.FReturnQty > o.FQty) RAISERROR(N''退货数量超过出库数量！'',16,1)' + CHAR(13) + CHAR(10)
  + N'IF EXISTS (SELECT 1 FROM SOReturnEntry e LEFT OUTER JOIN SOOutStockEntry o ON o.VKI = e.FOrderInterID LEFT OUTER JOIN SOOutStock h'
  + N' ON h.VKI = o.MASVKI WHERE e.MASVKI = [VKI] AND e.FOrderInterID IS NOT NULL AND (h.VKI IS NULL OR h.FStatus <> 1))'
  + N' RAISERROR(N''出库单未审核,不能退货！'',16,1)')
-- 领料单's save refuses, in its own batch after the write-back, lines picked from a 生产任务单 that is
-- not audited (any more) or gone: the other desktop may unaudit it while the picked lines wait.
INSERT INTO sysQuery (FBillNo, FName, FInterID, FSQLString) VALUES (N'Zelvo0603Q', N'领料的任务行', 603,
  N'IF EXISTS (SELECT 1 FROM ICMatReqEntry e LEFT OUTER JOIN PPTaskMaterial m ON m.VKI = e.FOrderInterID LEFT OUTER JOIN PPTask h'
  + N' ON h.VKI = m.MASVKI WHERE e.MASVKI = [VKI] AND e.FOrderInterID IS NOT NULL AND (h.VKI IS NULL OR h.FStatus = 0))'
  + N' RAISERROR(N''生产任务单未审核,不能领料！'',16,1)')
