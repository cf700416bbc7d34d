"""Writes the workbooks the table tests read, into the folder given as the argument.

export.xlsx   the layout of the program's export to a file, written by openpyxl: the title
              alone in A1, the list's field names in row 2, the contacts from row 3; a
              birthday as a date cell and a QQ number as a number cell, as a user's edit
              in a spreadsheet program leaves them.
shown.xlsx    the shown workbook's layout: the grid's titles (序号 ... 所属类型), the title
              in A1, saved from a spreadsheet program.
handmade.xlsx a workbook assembled part by part: inline strings, rich text with phonetic
              readings, cells without references, the first sheet in a part that is
              neither the first in the archive nor named sheet1, a second sheet.
parts.xlsx    an archive with no workbook in it.
"""
import datetime
import sys
import zipfile

import openpyxl

folder = sys.argv[1]

list_names = ["xinxi.id", "姓名", "性别", "手机号码1", "手机号码2", "小灵通", "MSN", "QQ", "家庭电话",
              "办公电话", "传真", "通信地址", "电子邮箱", "个人主页", "生日", "备注", "类型", "修改日期"]

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Sheet1"
sheet["A1"] = "我的最新通讯录 (2026-12-12)"
sheet.append(list_names)
sheet.append(["1", "张三", "男", "13812345678", "", "", "zhangsan@hotmail.com", "10001", "010-62345678",
              "010-88886666", "010-88886667", "北京市海淀区中关村大街1号", "zhangsan@example.com",
              "http://zhangsan.example.com", "1980-03-15", "第一行\n第二行", "大学同学", "2026-12-01 10:20:30"])
sheet.append([])
sheet.append([2, "欧阳娜娜", "女", "13900001111", "13900002222", "", "", 123456789, "", "", "",
              "", "", "", datetime.date(1990, 5, 1), "", "家庭", "2026-12-02 08:00:00"])
book.save(folder + "/export.xlsx")

grid_titles = ["序号", "姓名", "性别", "手机号码1", "家庭电话", "办公电话", "手机号码2", "小灵通", "传真",
               "MSN", "QQ", "通信地址", "电子邮箱", "个人主页", "生日", "备注", "所属类型"]
book = openpyxl.Workbook()
sheet = book.active
sheet["A1"] = "我的最新通讯录"
sheet.append(grid_titles)
sheet.append(["7", "李四", "男", "13700000000", "", "", "", "0755-1234567", "", "", "", "", "", "",
              "    -12-24", "", "朋友"])
book.save(folder + "/shown.xlsx")

content_types = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/contacts.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/worksheets/other.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/strings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>
</Types>"""
package_rels = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""
workbook = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="联系人" sheetId="2" rel:id="rId7"/><sheet name="其他" sheetId="1" rel:id="rId3"/></sheets>
</workbook>"""
workbook_rels = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/other.xml"/>
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/contacts.xml"/>
<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/>
</Relationships>"""
strings = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">
<si><t>姓名</t></si>
<si><r><rPr><b/></rPr><t>手机</t></r><r><t xml:space="preserve"> 号码</t></r><rPh sb="0" eb="2"><t>ショウジ</t></rPh></si>
<si><t>王</t><rPh sb="0" eb="1"><t>ワン</t></rPh><phoneticPr fontId="1"/></si>
</sst>"""
contacts = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="D1" t="inlineStr"><is><t>备注</t></is></c></row>
<row r="3"><c t="s"><v>2</v></c><c><v>13612345678</v></c><c/><c t="inlineStr"><is><r><t>内联</t></r><r><t>文字</t></r></is></c></row>
<row r="4"><c r="A4" t="str"><f>CONCAT("赵","六")</f><v>赵六</v></c><c r="B4"><v>1.5E3</v></c><c r="D4" t="b"><v>1</v></c></row>
</sheetData>
</worksheet>"""
other = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>不是这一张</t></is></c></row></sheetData>
</worksheet>"""
with zipfile.ZipFile(folder + "/handmade.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", content_types)
    z.writestr("_rels/.rels", package_rels)
    z.writestr("xl/worksheets/other.xml", other)
    z.writestr("xl/strings.xml", strings)
    z.writestr("xl/workbook.xml", workbook)
    z.writestr("xl/_rels/workbook.xml.rels", workbook_rels)
    z.writestr("xl/worksheets/contacts.xml", contacts)

with zipfile.ZipFile(folder + "/parts.xlsx", "w") as z:
    z.writestr("readme.txt", "no workbook here")
