-- Users' rights on the demo modules, in the company database: the administrator
-- AD holds every operation and the user administration; U01, through the group G01, holds the basic data
-- and the purchase modules only (so the right checks show refusals), and no
-- price right. {SYS} and {CO} stand for the bracketed database names.
IF OBJECT_ID(N'sysgroup') IS NULL
  CREATE TABLE sysgroup (sysgroup_id_s varchar(20) NOT NULL PRIMARY KEY, sysgroup_name_s nvarchar(50) NULL, sysgroup_remark_s nvarchar(200) NULL)
IF OBJECT_ID(N'sysgu') IS NULL
  CREATE TABLE sysgu (sysgroup_id_s varchar(20) NOT NULL, user_id_s varchar(20) NOT NULL, PRIMARY KEY (sysgroup_id_s, user_id_s))
IF OBJECT_ID(N'groupright') IS NULL
  CREATE TABLE groupright (sysgroup_id_s varchar(20) NOT NULL, module_Newid varchar(40) NOT NULL, modright_rightid_n int NOT NULL)
IF OBJECT_ID(N'userright') IS NULL
  CREATE TABLE userright (userright_userid_s varchar(20) NOT NULL, module_Newid varchar(40) NOT NULL, modright_rightid_n int NOT NULL)

INSERT INTO userright (userright_userid_s, module_Newid, modright_rightid_n)
  SELECT 'AD', r.module_Newid, r.modright_rightid_n FROM {SYS}.dbo.modright r
  INNER JOIN {SYS}.dbo.module m ON m.module_Newid = r.module_Newid WHERE m.module_projectid_s = N'Zelvo'
INSERT INTO userright (userright_userid_s, module_Newid, modright_rightid_n)
  SELECT 'AD', module_Newid, 1 FROM {SYS}.dbo.module WHERE module_projectid_s = N'Zelvo' AND module_Detail = 1
    AND module_Class IN (N'经营图表', N'数据接口')
-- and every right of the users-and-groups window.
INSERT INTO userright (userright_userid_s, module_Newid, modright_rightid_n)
  SELECT 'AD', r.module_Newid, r.modright_rightid_n FROM {SYS}.dbo.modright r
  INNER JOIN {SYS}.dbo.module m ON m.module_Newid = r.module_Newid WHERE m.module_id_s = N'RILO0101'

INSERT INTO sysgroup (sysgroup_id_s, sysgroup_name_s, sysgroup_remark_s) VALUES ('G01', N'采购组', N'演示用户组')
INSERT INTO sysgu (sysgroup_id_s, user_id_s) VALUES ('G01', 'U01')
INSERT INTO groupright (sysgroup_id_s, module_Newid, modright_rightid_n)
  SELECT 'G01', r.module_Newid, r.modright_rightid_n FROM {SYS}.dbo.modright r
  INNER JOIN {SYS}.dbo.module m ON m.module_Newid = r.module_Newid
  WHERE m.module_id_s IN (N'Zelvo0101', N'Zelvo0102', N'Zelvo0103', N'Zelvo0104', N'Zelvo0105', N'Zelvo0201', N'Zelvo0202', N'Zelvo0401')
    AND r.modright_rightid_n NOT IN (5, 110, 60, 65)

-- Approval: AD belongs to 'Administrators' (who may decide every approval step); U02 may audit
-- 采购订单 but decides no step. U02 has no password until the administrator sets one.
INSERT INTO sysgroup (sysgroup_id_s, sysgroup_name_s, sysgroup_remark_s) VALUES ('Administrators', N'系统管理员组', N'审批全部步骤')
INSERT INTO sysgu (sysgroup_id_s, user_id_s) VALUES ('Administrators', 'AD')
INSERT INTO sysuser (user_id_s, user_enable_bl, user_name_s, user_password_s, user_remark_s) VALUES (N'U02', 0, N'审核员', NULL, N'')
INSERT INTO userright (userright_userid_s, module_Newid, modright_rightid_n)
  SELECT 'U02', r.module_Newid, r.modright_rightid_n FROM {SYS}.dbo.modright r
  INNER JOIN {SYS}.dbo.module m ON m.module_Newid = r.module_Newid
  WHERE m.module_id_s = N'Zelvo0201' AND r.modright_rightid_n IN (1, 2, 3, 4, 50)
