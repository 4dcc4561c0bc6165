/*
 * These tests pin the text and HTML report builders to exact strings. The text report writes each
 * row's name, type and index separated by spaces and ending in CRLF, with the size field dropped
 * and the fields trimmed. The HTML report puts one four-cell row per entry, with name, type, size
 * and index escaped, between a fixed head and tail. HtmlHead, HtmlTail and HtmlRow build the
 * expected text.
 */
#include <gtest/gtest.h>

#include "reports.h"

namespace {

// The head already holds the column header row, so an empty report is just head plus tail.
const std::string HtmlHead =
    "<html>\r\n"
    "<head>\r\n"
    "<title>File report</title>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\r\n"
    "<style type=\"text/css\"> body,td,th {color: #009900;} body { background-color: #666666; }  .style2 {color: #FFFF00} </style>\r\n"
    "</head>\r\n"
    "<body text=\"#339933\" link=\"#33FF00\" vlink=\"#666666\" alink=\"#666600\">\r\n"
    "<table width=\"400\" height=\"20\" border=\"1\" cellpadding=\"0\" cellspacing=\"0\" bordercolor=\"#333333\" bgcolor=\"#999999\">\r\n"
    " <tr>\r\n"
    "<td width=\"53\"><div align=\"center\"><span class=\"style2\">name</span></div></td>\r\n"
    "<td width=\"149\" class=\"style2\"><div align=\"center\">type</div></td>\r\n"
    "<td width=\"76\" class=\"style2\"><div align=\"center\">size</div></td>\r\n"
    "<td width=\"100\" class=\"style2\"><div align=\"center\">index</div></td>\r\n"
    "</tr>\r\n";
const std::string HtmlTail = "</table>\r\n</body>\r\n</html>\r\n";

std::string HtmlRow(const std::string& A, const std::string& B, const std::string& C, const std::string& D) {
  return "<tr>\r\n"
         "<td width=\"53\"><div align=\"center\"><span class=\"style2\">" + A + "</span></div></td>\r\n"
         "<td width=\"149\" class=\"style2\"><div align=\"center\">" + B + "</div></td>\r\n"
         "<td width=\"76\" class=\"style2\"><div align=\"center\">" + C + "</div></td>\r\n"
         "<td width=\"100\" class=\"style2\"><div align=\"center\">" + D + "</div></td>\r\n"
         "</tr>\r\n";
}

}  // namespace

TEST(TextReport, OneLinePerRowWithoutSize) {
  EXPECT_EQ(BuildTextReport({}), "");
  EXPECT_EQ(BuildTextReport({{"bridge01.dff", ".dff", "5", "0"}, {"Sound1.wav", ".wav", "1044", "1"}}),
            "bridge01.dff .dff 0\r\nSound1.wav .wav 1\r\n");
  EXPECT_EQ(BuildTextReport({{"  padded.txd \t", " .txd", "1 ", "\x01 7 "}}), "padded.txd .txd 7\r\n");
}

TEST(HtmlReport, EmptyListHasHeadHeaderAndTail) {
  std::string H = BuildHtmlReport({});
  EXPECT_EQ(H, HtmlHead + HtmlTail);
  size_t Lines = 0;
  // Counting CRLFs: 14 lines in the head plus 3 in the tail give 17.
  for (size_t P = H.find("\r\n"); P != std::string::npos; P = H.find("\r\n", P + 2)) ++Lines;
  EXPECT_EQ(Lines, 17u);
}

TEST(HtmlReport, RowsInColumnOrderEscaped) {
  // Leading and trailing spaces are trimmed first, then <, >, & and " become entities.
  std::string H = BuildHtmlReport({{"bridge01.dff", ".dff", "5", "0"}, {" a<b>&\"c ", ".x", "1", "1"}});
  EXPECT_EQ(H, HtmlHead + HtmlRow("bridge01.dff", ".dff", "5", "0") +
                   HtmlRow("a&lt;b&gt;&amp;&quot;c", ".x", "1", "1") + HtmlTail);
}
