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
INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, sysright_Desc, sysright_ShortCut_n) SELECT 110, N'单价', 110, 0, NULL WHERE NOT EXISTS (SELECT 1 FROM sysright WHERE sysright_id_n = 110)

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

-- The classes' module rows are shown in the menu.
UPDATE module SET module_Display = 1 WHERE module_projectid_s = N'Zelvo' AND module_Detail = 1

-- The stored query of 库存查询: received up to a day minus delivered per item, for
-- one item or all; its columns and its two parameters.
INSERT INTO sysQuery (FBillNo, FName, FInterID, FSQLString) VALUES (N'Zelvo0401', N'库存查询', 1,
  N'SELECT i.FNumber AS FItem, i.FName AS FItemName, i.FUnit AS FUnit, ISNULL(r.FQty, 0) - ISNULL(d.FQty, 0) AS FQty FROM Item i'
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
  VALUES (N'Zelvo0401', 1, N'物料编码', N'String', N'ItemNo', 120, N'', 0)
INSERT INTO sysQueryParam (FBillNo, FIndex, FName, FDataType, FParam, FWidth, FResultFiled, FLookUpTableID)
  VALUES (N'Zelvo0401', 2, N'截止日期', N'Date', N'ToDate', 120, N'', 0)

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
