// XLSX workbooks: what our writer writes our reader reads back (text that looks like a formula
// stays text); the reader takes shared and inline strings, numbers, booleans and date serials
// from the active sheet; and hostile or broken files are refused with a Chinese reason, within
// bounds, never read out of range.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "storage/xlsx_reader.h"
#include "storage/xlsx_writer.h"
#include "support/zip_parts.h"

namespace orvel::testing {
namespace {

// Two sheets with activeTab="1": the tab index counts from zero, so B (sheet2.xml) is active and
// the 99 in sheet1 must never appear in results.
const char kWorkbook[] =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<bookViews><workbookView activeTab="1"/></bookViews><sheets>)"
    R"(<sheet name="A" sheetId="1" r:id="rId1"/><sheet name="B" sheetId="2" r:id="rId2"/>)"
    R"(</sheets></workbook>)";
const char kRels[] =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Target="worksheets/sheet2.xml"/></Relationships>)";
// cellXfs by index: 0 is general, 1 the built-in date format 14, 2 the custom date pattern 164,
// and 3 the built-in number format 2. Cells pick one with s, so s="1" and s="2" turn serials into
// dates.
const char kStyles[] =
    R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;"/>)"
    R"(</numFmts><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/>)"
    R"(<xf numFmtId="2"/></cellXfs></styleSheet>)";

std::string sheet(const std::string& rows) {
  return "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
}

// A full package whose active sheet holds active_rows. Shared string 0 is one text; string 1 is
// split over two runs that the reader must join into 张三.
std::map<std::string, std::string> book(const std::string& active_rows) {
  return {{"xl/workbook.xml", kWorkbook},
          {"xl/_rels/workbook.xml.rels", kRels},
          {"xl/styles.xml", kStyles},
          {"xl/sharedStrings.xml",
           "<sst><si><t>姓名</t></si><si><r><t>张</t></r><r><t>三</t></r></si></sst>"},
          {"xl/worksheets/sheet1.xml", sheet(R"(<row r="1"><c r="A1"><v>99</v></c></row>)")},
          {"xl/worksheets/sheet2.xml", sheet(active_rows)}};
}

TEST(XlsxReader, ReadsEveryKindOfCellFromTheActiveSheet) {
  // Row 2 is absent from the XML and column B of row 1 has no cell. The reader pads both, so an
  // empty row and an empty cell keep later positions aligned with their references.
  auto rows = read_active_sheet(zip_of(book(
      R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="inlineStr"><is><t> 内联 </t></is></c></row>)"
      R"(<row r="3"><c r="A3" t="s"><v>1</v></c><c r="B3"><v>12</v></c><c r="C3"><v>12.5</v></c>)"
      R"(<c r="D3" s="3"><v>12.0</v></c><c r="E3" t="b"><v>1</v></c><c r="F3" s="1"><v>32874</v></c>)"
      R"(<c r="G3" s="2"><v>61.5</v></c><c r="H3" t="str"><v>=1+1</v></c></row>)")));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0].text, "姓名");
  EXPECT_EQ(rows[0][1].kind, XlsxCell::Kind::empty);
  EXPECT_EQ(rows[0][2].text, " 内联 ");
  EXPECT_TRUE(rows[1].empty());
  const auto& r = rows[2];
  EXPECT_EQ(r[0].text, "张三");
  EXPECT_EQ(r[1].text, "12");
  EXPECT_EQ(r[2].text, "12.5");
  // 12.0 stays as written although style 3 is a two-decimal format; number text comes from the
  // value, not from the format.
  EXPECT_EQ(r[3].text, "12.0");
  EXPECT_EQ(r[4].text, "TRUE");
  EXPECT_EQ(r[5].kind, XlsxCell::Kind::date);
  EXPECT_EQ(r[5].text, "1990-01-01");
  // 61.5 under the custom date style: day 61 is 1900-03-01 and the half day adds 12:00:00, whereas
  // the whole serial in F3 gives a bare date.
  EXPECT_EQ(r[6].text, "1900-03-01 12:00:00");
  // A t="str" cell keeps its text even when it starts with =.
  EXPECT_EQ(r[7].text, "=1+1");
}

// The sheet is read a row at a time by its tags: what may stand around and inside rows must not
// end a row early or hide one.
TEST(XlsxReader, FindsEachRowPastCommentsCdataPrefixesAndEmptyCells) {
  auto parts = book("");
  // Things that look like rows but are not: a comment holding <row r="9">, an attribute value
  // holding >, CDATA holding </row>, a comment holding </x:row>, and <row> tags in rowBreaks after
  // sheetData. The x: prefix must be accepted on every tag.
  parts["xl/worksheets/sheet2.xml"] =
      R"(<?xml version="1.0"?><x:worksheet xmlns:x="s"><!-- <row r="9"> --><x:sheetData>)"
      R"(<x:row r="1" note="a>b"><x:c r="A1" s="0"/><x:c r="B1" t="inlineStr"><x:is>)"
      R"(<x:t><![CDATA[</row> 甲]]></x:t></x:is></x:c></x:row><x:row r="2"/>)"
      R"(<x:row r="3"><!-- </x:row> --><x:c r="C3"><x:v>7</x:v></x:c></x:row>)"
      R"(</x:sheetData><rowBreaks><row r="8"/></rowBreaks></x:worksheet>)";
  auto rows = read_active_sheet(zip_of(parts));
  // The self-closing row 2 still counts as a row; rowBreaks adds none.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][1].text, "</row> 甲");
  EXPECT_TRUE(rows[1].empty());
  EXPECT_EQ(rows[2][2].text, "7");
}

TEST(XlsxReader, SerialsFollowThe1900Table) {
  // Serial 60 is the 1900-02-29 the 1900 table counts but the calendar lacks, so it reads as
  // 1900-02-28 like 59, and 61 is 03-01. 0 and 2958466 give empty text.
  const std::pair<double, const char*> cases[] = {{1, "1900-01-01"},
                                                  {59, "1900-02-28"},
                                                  {60, "1900-02-28"},
                                                  {61, "1900-03-01"},
                                                  {32874, "1990-01-01"},
                                                  {45658, "2025-01-01"},
                                                  {0, ""},
                                                  {2958466, ""}};
  for (const auto& [serial, text] : cases) EXPECT_EQ(excel_serial_text(serial), text) << serial;
}

TEST(XlsxReader, WhatOurWriterWritesComesBackAsText) {
  XlsxBook out;
  out.add_sheet("residents");
  out.write_merged(0, 0, 2, "标题");
  // Each value starts with =, +, - or @, which a spreadsheet would read as a formula or number.
  // The writer must store them as text cells, which the loop below checks by kind.
  out.write_row(1, {"=HYPERLINK(\"http://x\")", "+86 138", "-1", "@SUM(A1)"});
  out.write_row(2, {"张三", "", "1990-01-01"});
  out.add_sheet("导出信息");
  out.write_row(0, {"系统", "乡簿系统"});
  // Only the first sheet's rows come back, so that sheet is the active one and the 导出信息 sheet is
  // not read.
  auto rows = read_active_sheet(out.finish());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0].text, "标题");
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rows[1][i].kind, XlsxCell::Kind::text) << i;
  EXPECT_EQ(rows[1][0].text, "=HYPERLINK(\"http://x\")");
  EXPECT_EQ(rows[1][3].text, "@SUM(A1)");
  EXPECT_EQ(rows[2][0].text, "张三");
  // An empty string is written as no value and reads back as an empty cell.
  EXPECT_EQ(rows[2][1].kind, XlsxCell::Kind::empty);
}

// A sheet far longer than one unpacked piece: rows, a closing row tag hidden in a comment and in
// CDATA, and a comment longer than several pieces all straddle the pieces' edges somewhere.
TEST(XlsxReader, ReadsALongSheetPieceByPiece) {
  std::string rows;
  // Each row's B cell hides a </row> in CDATA and every seventh row adds one in a comment, so tag
  // edges land at many offsets of the stream.
  const size_t kRows = 6000;
  for (size_t r = 1; r <= kRows; ++r) {
    std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>第" + n +
            "行</t></is></c>";
    if (r % 7 == 0) rows += "<!-- </row> -->";
    rows += "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t><![CDATA[a</row>" + n +
            "]]></t></is></c></row>";
    if (r == 3000) rows += "<!--" + std::string(300000, 'x') + "-->";
  }
  auto parts = book("");
  parts["xl/worksheets/sheet2.xml"] = sheet(rows);
  auto read = read_active_sheet(zip_of(parts));
  ASSERT_EQ(read.size(), kRows);
  // Steps of 997 sample rows 1, 998, … 5983; the last row is checked on its own below.
  for (size_t r = 0; r < kRows; r += 997) {
    ASSERT_EQ(read[r].size(), 2u) << r;
    EXPECT_EQ(read[r][0].text, "第" + std::to_string(r + 1) + "行");
    EXPECT_EQ(read[r][1].text, "a</row>" + std::to_string(r + 1));
  }
  EXPECT_EQ(read.back()[0].text, "第6000行");
}

TEST(XlsxReader, RefusesWhatIsNoWorkbookOrBreaksTheBounds) {
  auto broken_book = [](const std::string& key, const std::string& text) {
    // Every broken case starts from a working book with one shared-string cell and replaces a
    // single part, so only that part explains the refusal.
    auto parts = book(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)");
    parts[key] = text;
    return zip_of(parts);
  };
  XlsxLimits small;
  // 1 MiB per entry, so the 2 MiB of spaces in the bomb case exceeds it. The expected message
  // names fixed sizes whatever limits are passed.
  small.max_entry = 1u << 20;
  struct Case {
    std::string what, bytes;
    XlsxLimits limits;
    std::string message;
  };
  const Case cases[] = {
      {"empty", "", {}, "无法读取 Excel 文件"},
      {"not a ZIP", "PK\x03\x04 this is not a zip", {}, "无法读取 Excel 文件"},
      {"ZIP without a workbook", zip_of({{"readme.txt", "hi"}}), {}, "无法读取 Excel 文件"},
      {"workbook without sheets",
       zip_of({{"xl/workbook.xml", "<workbook><sheets/></workbook>"}}),
       {},
       "工作簿中没有工作表"},
      {"shared string out of range",
       broken_book("xl/worksheets/sheet2.xml",
                   sheet(R"(<row r="1"><c r="A1" t="s"><v>7</v></c></row>)")),
       {},
       "Excel 文件已损坏：共享字符串序号超出范围"},
      {"cell beyond the sheet",
       broken_book("xl/worksheets/sheet2.xml",
                   sheet(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)")),
       {},
       "Excel 文件已损坏：单元格位置无效"},
      {"cell of another row",
       broken_book("xl/worksheets/sheet2.xml", sheet(R"(<row r="1"><c r="A2"><v>1</v></c></row>)")),
       {},
       "Excel 文件已损坏：单元格位置无效"},
      {"bad XML",
       broken_book("xl/worksheets/sheet2.xml", "<worksheet><sheetData>"),
       {},
       "无法读取 Excel 文件"},
      {"row never closed",
       broken_book("xl/worksheets/sheet2.xml", "<worksheet><sheetData><row r=\"1\"><c>"),
       {},
       "无法读取 Excel 文件"},
      {"tag never closed",
       broken_book("xl/worksheets/sheet2.xml", "<worksheet><sheetData><row r=\"1"),
       {},
       "无法读取 Excel 文件"},
      {"broken row",
       broken_book("xl/worksheets/sheet2.xml",
                   sheet(R"(<row r="1"><c r="A1"><v>1</c></row>)")),
       {},
       "无法读取 Excel 文件"},
      {"sheet outside the folder",
       broken_book(
           "xl/_rels/workbook.xml.rels",
           R"(<Relationships><Relationship Id="rId2" Target="../../etc/passwd"/></Relationships>)"),
       {},
       "无法读取 Excel 文件"},
      // A small file that unpacks to more than the bound: refused while unpacking.
      {"bomb", broken_book("xl/worksheets/sheet2.xml", std::string(2u << 20, ' ')), small,
       "文件解压后过大（单个部分超过 64 MB 或合计超过 256 MB），无法导入"},
  };
  // Each case must throw XlsxError with exactly that message. Returning normally records a
  // failure, and any other exception escapes and fails the test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      read_active_sheet(c.bytes, c.limits);
      ADD_FAILURE() << "read";
    } catch (const XlsxError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  XlsxLimits tiny_file;
  // 11 bytes against a bound of 10; only the exception type is checked here.
  tiny_file.max_file = 10;
  EXPECT_THROW(read_active_sheet(std::string(11, 'x'), tiny_file), XlsxError);
}

}  // namespace
}  // namespace orvel::testing
