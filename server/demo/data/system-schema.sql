-- The definition tables and module tables of the demo's system database.
-- The design-time and live definition tables have the same columns in the same order.
-- {SYS} and {CO} stand for the bracketed system and company database names. Tables that
-- exist already (made by other parts of the demo) are kept.
IF OBJECT_ID(N'DTClassBill') IS NULL
  CREATE TABLE DTClassBill (
  FID int NOT NULL,
  FNumber nvarchar(50) NULL,
  FName nvarchar(100) NULL,
  FTableName nvarchar(100) NULL,
  FCdss nvarchar(100) NULL,
  FCdss2 nvarchar(100) NULL,
  FCdss3 nvarchar(100) NULL,
  FCdss4 nvarchar(100) NULL,
  FCdss5 nvarchar(100) NULL,
  FCdss6 nvarchar(100) NULL,
  FBillType nvarchar(50) NULL,
  FFunction nvarchar(50) NULL,
  FRedBlue bit NULL,
  FLookUpFags bit NULL,
  FCdssMaster nvarchar(50) NULL,
  FCdss2Master nvarchar(50) NULL,
  FCdss3Master nvarchar(50) NULL,
  FCdss4Master nvarchar(50) NULL,
  FCdss5Master nvarchar(50) NULL,
  FCdss6Master nvarchar(50) NULL,
  FCdssIndexField nvarchar(200) NULL,
  FCdss2IndexField nvarchar(200) NULL,
  FCdss3IndexField nvarchar(200) NULL,
  FCdss4IndexField nvarchar(200) NULL,
  FCdss5IndexField nvarchar(200) NULL,
  FCdss6IndexField nvarchar(200) NULL,
  FCdssMasterField nvarchar(200) NULL,
  FCdss2MasterField nvarchar(200) NULL,
  FCdss3MasterField nvarchar(200) NULL,
  FCdss4MasterField nvarchar(200) NULL,
  FCdss5MasterField nvarchar(200) NULL,
  FCdss6MasterField nvarchar(200) NULL,
  FCdssEnabled bit NULL,
  FCdss2Enabled bit NULL,
  FCdss3Enabled bit NULL,
  FCdss4Enabled bit NULL,
  FCdss5Enabled bit NULL,
  FCdss6Enabled bit NULL,
  FCdssFooter bit NULL,
  FCdss2Footer bit NULL,
  FCdss3Footer bit NULL,
  FCdss4Footer bit NULL,
  FCdss5Footer bit NULL,
  FCdss6Footer bit NULL,
  FCdss4Name nvarchar(50) NULL,
  FCdss5Name nvarchar(50) NULL,
  FCdss6Name nvarchar(50) NULL,
  VFCdss3 bit NULL,
  FRS bit NULL,
  BeforeSave nvarchar(max) NULL,
  AfterSave nvarchar(max) NULL,
  MRPFID int NULL,
  MRPSQL nvarchar(max) NULL,
  FVTableStr nvarchar(2000) NULL,
  FOrderByStr nvarchar(500) NULL,
  FVTableListStr nvarchar(2000) NULL,
  FOrderByListStr nvarchar(500) NULL,
  FVTableRListStr nvarchar(2000) NULL,
  FOrderByRListStr nvarchar(500) NULL,
  FTableNameSQL nvarchar(max) NULL,
  FCdssSQL nvarchar(max) NULL,
  FCdss2SQL nvarchar(max) NULL,
  FCdss3SQL nvarchar(max) NULL,
  FCdss4SQL nvarchar(max) NULL,
  FCdss5SQL nvarchar(max) NULL,
  FCdss6SQL nvarchar(max) NULL,
  ViewSQL nvarchar(max) NULL,
  PRIMARY KEY (FID))
IF OBJECT_ID(N'TClassBill') IS NULL
  CREATE TABLE TClassBill (
  FID int NOT NULL,
  FNumber nvarchar(50) NULL,
  FName nvarchar(100) NULL,
  FTableName nvarchar(100) NULL,
  FCdss nvarchar(100) NULL,
  FCdss2 nvarchar(100) NULL,
  FCdss3 nvarchar(100) NULL,
  FCdss4 nvarchar(100) NULL,
  FCdss5 nvarchar(100) NULL,
  FCdss6 nvarchar(100) NULL,
  FBillType nvarchar(50) NULL,
  FFunction nvarchar(50) NULL,
  FRedBlue bit NULL,
  FLookUpFags bit NULL,
  FCdssMaster nvarchar(50) NULL,
  FCdss2Master nvarchar(50) NULL,
  FCdss3Master nvarchar(50) NULL,
  FCdss4Master nvarchar(50) NULL,
  FCdss5Master nvarchar(50) NULL,
  FCdss6Master nvarchar(50) NULL,
  FCdssIndexField nvarchar(200) NULL,
  FCdss2IndexField nvarchar(200) NULL,
  FCdss3IndexField nvarchar(200) NULL,
  FCdss4IndexField nvarchar(200) NULL,
  FCdss5IndexField nvarchar(200) NULL,
  FCdss6IndexField nvarchar(200) NULL,
  FCdssMasterField nvarchar(200) NULL,
  FCdss2MasterField nvarchar(200) NULL,
  FCdss3MasterField nvarchar(200) NULL,
  FCdss4MasterField nvarchar(200) NULL,
  FCdss5MasterField nvarchar(200) NULL,
  FCdss6MasterField nvarchar(200) NULL,
  FCdssEnabled bit NULL,
  FCdss2Enabled bit NULL,
  FCdss3Enabled bit NULL,
  FCdss4Enabled bit NULL,
  FCdss5Enabled bit NULL,
  FCdss6Enabled bit NULL,
  FCdssFooter bit NULL,
  FCdss2Footer bit NULL,
  FCdss3Footer bit NULL,
  FCdss4Footer bit NULL,
  FCdss5Footer bit NULL,
  FCdss6Footer bit NULL,
  FCdss4Name nvarchar(50) NULL,
  FCdss5Name nvarchar(50) NULL,
  FCdss6Name nvarchar(50) NULL,
  VFCdss3 bit NULL,
  FRS bit NULL,
  BeforeSave nvarchar(max) NULL,
  AfterSave nvarchar(max) NULL,
  MRPFID int NULL,
  MRPSQL nvarchar(max) NULL,
  FVTableStr nvarchar(2000) NULL,
  FOrderByStr nvarchar(500) NULL,
  FVTableListStr nvarchar(2000) NULL,
  FOrderByListStr nvarchar(500) NULL,
  FVTableRListStr nvarchar(2000) NULL,
  FOrderByRListStr nvarchar(500) NULL,
  FTableNameSQL nvarchar(max) NULL,
  FCdssSQL nvarchar(max) NULL,
  FCdss2SQL nvarchar(max) NULL,
  FCdss3SQL nvarchar(max) NULL,
  FCdss4SQL nvarchar(max) NULL,
  FCdss5SQL nvarchar(max) NULL,
  FCdss6SQL nvarchar(max) NULL,
  ViewSQL nvarchar(max) NULL,
  PRIMARY KEY (FID))
IF OBJECT_ID(N'DTClassBillEntry') IS NULL
  CREATE TABLE DTClassBillEntry (
  FID int NOT NULL,
  FIndex int NOT NULL,
  FTableType nvarchar(20) NOT NULL,
  FFiled nvarchar(50) NULL,
  FFiledDesc nvarchar(100) NULL,
  FDataType nvarchar(30) NULL,
  FLong int NULL,
  FFormatStr nvarchar(50) NULL,
  FLookUpTableID int NULL,
  FKeyFiled nvarchar(50) NULL,
  FDisplayFiled nvarchar(500) NULL,
  FLookUpFileds nvarchar(500) NULL,
  FHeight int NULL,
  FDataLong int NULL,
  FEnabled bit NULL,
  FIsEditer bit NULL,
  FIsEdit bit NULL,
  FIsList bit NULL,
  FIsSrurceList bit NULL,
  FRequired bit NULL,
  FIsSetFiled bit NULL,
  Fdefault nvarchar(200) NULL,
  FVFieldName nvarchar(50) NULL,
  FComboBoxKey nvarchar(1000) NULL,
  FComboBoxStr nvarchar(1000) NULL,
  FMaster nvarchar(20) NULL,
  FIndexField nvarchar(200) NULL,
  FMasterField nvarchar(200) NULL,
  FMasterFilter nvarchar(1000) NULL,
  DBLookupComboboxEhUpdateData nvarchar(max) NULL,
  PRIMARY KEY (FID, FTableType, FIndex))
IF OBJECT_ID(N'TClassBillEntry') IS NULL
  CREATE TABLE TClassBillEntry (
  FID int NOT NULL,
  FIndex int NOT NULL,
  FTableType nvarchar(20) NOT NULL,
  FFiled nvarchar(50) NULL,
  FFiledDesc nvarchar(100) NULL,
  FDataType nvarchar(30) NULL,
  FLong int NULL,
  FFormatStr nvarchar(50) NULL,
  FLookUpTableID int NULL,
  FKeyFiled nvarchar(50) NULL,
  FDisplayFiled nvarchar(500) NULL,
  FLookUpFileds nvarchar(500) NULL,
  FHeight int NULL,
  FDataLong int NULL,
  FEnabled bit NULL,
  FIsEditer bit NULL,
  FIsEdit bit NULL,
  FIsList bit NULL,
  FIsSrurceList bit NULL,
  FRequired bit NULL,
  FIsSetFiled bit NULL,
  Fdefault nvarchar(200) NULL,
  FVFieldName nvarchar(50) NULL,
  FComboBoxKey nvarchar(1000) NULL,
  FComboBoxStr nvarchar(1000) NULL,
  FMaster nvarchar(20) NULL,
  FIndexField nvarchar(200) NULL,
  FMasterField nvarchar(200) NULL,
  FMasterFilter nvarchar(1000) NULL,
  DBLookupComboboxEhUpdateData nvarchar(max) NULL,
  PRIMARY KEY (FID, FTableType, FIndex))
IF OBJECT_ID(N'module') IS NULL
  CREATE TABLE module (module_id_s nvarchar(50) NOT NULL PRIMARY KEY, module_name_s nvarchar(100) NULL,
  module_Newid varchar(40) NULL, module_Class nvarchar(20) NULL, module_projectid_s nvarchar(20) NULL,
  module_upid_s nvarchar(50) NULL, module_Detail bit NULL, module_Level int NULL, module_Display bit NULL, module_BillR int NULL)
IF OBJECT_ID(N'modright') IS NULL
  CREATE TABLE modright (module_Newid varchar(40) NOT NULL, modright_rightid_n int NOT NULL, PRIMARY KEY (module_Newid, modright_rightid_n))
IF OBJECT_ID(N'sysright') IS NULL
  CREATE TABLE sysright (sysright_id_n int NOT NULL PRIMARY KEY, sysright_name_s nvarchar(50) NULL, sysright_img_id int NULL,
  sysright_Desc bit NULL, sysright_ShortCut_n nvarchar(20) NULL)
IF OBJECT_ID(N'sysreport') IS NULL
  CREATE TABLE sysreport (FNumber nvarchar(50) NOT NULL, FName nvarchar(50) NOT NULL, FSQLString nvarchar(max) NULL,
  FDefaultInterID nvarchar(200) NULL, PRIMARY KEY (FNumber, FName))
IF OBJECT_ID(N'sysInterface') IS NULL
  CREATE TABLE sysInterface (FModuleID nvarchar(50) NOT NULL, BPLName nvarchar(100) NULL, ClassName nvarchar(100) NULL)
IF OBJECT_ID(N'sysQuery') IS NULL
  CREATE TABLE sysQuery (FBillNo nvarchar(50) NOT NULL PRIMARY KEY, FName nvarchar(100) NULL, FSQLString nvarchar(max) NULL,
  FInterID int NULL, ISTree int NULL, Keys nvarchar(50) NULL, Pans nvarchar(50) NULL)
IF OBJECT_ID(N'sysQueryEntry') IS NULL
  CREATE TABLE sysQueryEntry (FInterID int NOT NULL, FEntryID int NOT NULL, FFiled nvarchar(50) NULL, FFiledName nvarchar(100) NULL,
  FWidth int NULL, FFormatStr nvarchar(50) NULL, PRIMARY KEY (FInterID, FEntryID))
IF OBJECT_ID(N'sysQueryParam') IS NULL
  CREATE TABLE sysQueryParam (FBillNo nvarchar(50) NOT NULL, FIndex int NOT NULL, FName nvarchar(100) NULL, FDataType nvarchar(20) NULL,
  FParam nvarchar(50) NULL, FWidth int NULL, FResultFiled nvarchar(50) NULL, FLookUpTableID int NULL, PRIMARY KEY (FBillNo, FIndex))
IF OBJECT_ID(N'sysLog') IS NULL
  CREATE TABLE sysLog (FModuleID nvarchar(50) NULL, FUserName nvarchar(50) NULL, FRightName nvarchar(50) NULL, FID int NULL,
  FDatetime datetime NULL, FRemark nvarchar(500) NULL)
-- The module tree of the rights window: every module row under its group (a group
-- names itself as its group, so it is a root), items with image 1, groups with 0.
IF OBJECT_ID(N'up_selectmodule') IS NULL
  EXEC (N'CREATE FUNCTION dbo.up_selectmodule() RETURNS TABLE AS RETURN (SELECT module_id_s AS ids,
  CASE WHEN module_upid_s IS NULL OR module_upid_s = module_id_s THEN N'''' ELSE module_upid_s END AS upids,
  module_name_s AS names, CASE WHEN module_Detail = 1 THEN 1 ELSE 0 END AS indexs FROM module)')
-- The pinyin initials of a text (the record-edit window's "SetZJMToField("): each Chinese
-- character becomes the initial of its pinyin group, by the first character of each group in
-- the Chinese_PRC order; every other character stays as it is.
IF OBJECT_ID(N'fun_getPY') IS NULL
  EXEC (N'CREATE FUNCTION dbo.fun_getPY(@str nvarchar(4000)) RETURNS nvarchar(4000) AS
BEGIN
  DECLARE @py nvarchar(4000), @c nchar(1), @i int
  SET @py = N''''
  SET @i = 1
  WHILE @i <= LEN(@str)
  BEGIN
    SET @c = SUBSTRING(@str, @i, 1)
    SET @py = @py + CASE WHEN UNICODE(@c) < 19968 OR UNICODE(@c) > 40869 THEN @c
      WHEN @c >= N''帀'' COLLATE Chinese_PRC_CI_AS THEN N''Z'' WHEN @c >= N''丫'' COLLATE Chinese_PRC_CI_AS THEN N''Y''
      WHEN @c >= N''夕'' COLLATE Chinese_PRC_CI_AS THEN N''X''
      WHEN @c >= N''屲'' COLLATE Chinese_PRC_CI_AS THEN N''W'' WHEN @c >= N''他'' COLLATE Chinese_PRC_CI_AS THEN N''T''
      WHEN @c >= N''仨'' COLLATE Chinese_PRC_CI_AS THEN N''S'' WHEN @c >= N''呥'' COLLATE Chinese_PRC_CI_AS THEN N''R''
      WHEN @c >= N''七'' COLLATE Chinese_PRC_CI_AS THEN N''Q'' WHEN @c >= N''妑'' COLLATE Chinese_PRC_CI_AS THEN N''P''
      WHEN @c >= N''噢'' COLLATE Chinese_PRC_CI_AS THEN N''O'' WHEN @c >= N''拏'' COLLATE Chinese_PRC_CI_AS THEN N''N''
      WHEN @c >= N''嘸'' COLLATE Chinese_PRC_CI_AS THEN N''M'' WHEN @c >= N''垃'' COLLATE Chinese_PRC_CI_AS THEN N''L''
      WHEN @c >= N''咔'' COLLATE Chinese_PRC_CI_AS THEN N''K'' WHEN @c >= N''丌'' COLLATE Chinese_PRC_CI_AS THEN N''J''
      WHEN @c >= N''铪'' COLLATE Chinese_PRC_CI_AS THEN N''H'' WHEN @c >= N''旮'' COLLATE Chinese_PRC_CI_AS THEN N''G''
      WHEN @c >= N''发'' COLLATE Chinese_PRC_CI_AS THEN N''F'' WHEN @c >= N''妸'' COLLATE Chinese_PRC_CI_AS THEN N''E''
      WHEN @c >= N''咑'' COLLATE Chinese_PRC_CI_AS THEN N''D'' WHEN @c >= N''嚓'' COLLATE Chinese_PRC_CI_AS THEN N''C''
      WHEN @c >= N''八'' COLLATE Chinese_PRC_CI_AS THEN N''B'' ELSE N''A'' END
    SET @i = @i + 1
  END
  RETURN @py
END')
-- 查询定义 works the stored queries as a bill: a key on each query and on each of its column
-- and parameter rows (the row locks go by it), and the query's key as their master key (filled
-- after publishing, see reports.sql).
IF COL_LENGTH(N'sysQuery', N'VKI') IS NULL
  ALTER TABLE sysQuery ADD VKI uniqueidentifier NULL
IF COL_LENGTH(N'sysQueryEntry', N'MASVKI') IS NULL
  ALTER TABLE sysQueryEntry ADD MASVKI uniqueidentifier NULL
IF COL_LENGTH(N'sysQueryParam', N'MASVKI') IS NULL
  ALTER TABLE sysQueryParam ADD MASVKI uniqueidentifier NULL
IF COL_LENGTH(N'sysQueryEntry', N'VKI') IS NULL
  ALTER TABLE sysQueryEntry ADD VKI uniqueidentifier NULL
IF COL_LENGTH(N'sysQueryParam', N'VKI') IS NULL
  ALTER TABLE sysQueryParam ADD VKI uniqueidentifier NULL
