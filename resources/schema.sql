-- The contact book's database: contacts in xinxi, their categories in leixing.
-- The program inserts contacts by position, so the column order below is fixed.
CREATE TABLE xinxi (
  id        INTEGER,
  姓名      TEXT(50),
  性别      TEXT(50),
  生日      TEXT(50),
  手机号码1 TEXT(50),
  手机号码2 TEXT(50),
  小灵通    TEXT(50),
  MSN       TEXT(50),
  QQ        TEXT(50),
  家庭电话  TEXT(50),
  办公电话  TEXT(50),
  传真      TEXT(50),
  通信地址  TEXT(50),
  电子邮箱  TEXT(50),
  个人主页  TEXT(50),
  备注      TEXT(250),
  类型      INTEGER,
  修改日期  DATETIME
);

CREATE TABLE leixing (
  id   INTEGER,
  类型 TEXT(50)
);

INSERT INTO leixing (id, 类型) VALUES
  (0, '未分类'),
  (1, '大学同学'),
  (2, '中学同学'),
  (3, '家庭'),
  (4, '朋友'),
  (5, '单位'),
  (6, '其它同学'),
  (7, '商务'),
  (8, '其他');
