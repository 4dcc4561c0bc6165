/*
 * Turns list rows into report text. BuildTextReport writes one line per row with the trimmed name,
 * type and index. BuildHtmlReport writes a fixed page head, a header row, then one table row per
 * list row through AddTableRow, with each trimmed cell escaped.
 */
#include "reports.h"

#include "inifile.h"

namespace {

const char* const CRLF = "\r\n";

// Escapes the four characters that could end a cell or an attribute early; single quotes and every
// other byte pass unchanged, so a<b becomes a&lt;b.
std::string HtmlEscape(const std::string& S) {
  std::string R;
  R.reserve(S.size());
  for (char C : S) {
    switch (C) {
      case '&': R += "&amp;"; break;
      case '<': R += "&lt;"; break;
      case '>': R += "&gt;"; break;
      case '"': R += "&quot;"; break;
      default: R += C;
    }
  }
  return R;
}

// One table row; the header row and the data rows share the cell markup.
void AddTableRow(std::string& Out, const std::string& A, const std::string& B, const std::string& C,
                 const std::string& D) {
  Out += "<tr>";
  Out += CRLF;
  // A, B, C and D are inserted as given, so callers must escape them first.
  Out += "<td width=\"53\"><div align=\"center\"><span class=\"style2\">" + A + "</span></div></td>" + CRLF;
  Out += "<td width=\"149\" class=\"style2\"><div align=\"center\">" + B + "</div></td>" + CRLF;
  Out += "<td width=\"76\" class=\"style2\"><div align=\"center\">" + C + "</div></td>" + CRLF;
  Out += "<td width=\"100\" class=\"style2\"><div align=\"center\">" + D + "</div></td>" + CRLF;
  Out += "</tr>";
  Out += CRLF;
}

}  // namespace

std::string TrimBlanks(const std::string& S) { return ini::Trim(S); }

std::string BuildTextReport(const std::vector<TReportRow>& Rows) {
  std::string Out;
  // Size is left out of the plain line, and an empty field still keeps its separating space: name
  // a.txd, empty type and index 3 give "a.txd  3".
  for (const auto& R : Rows)
    Out += TrimBlanks(R.Name) + " " + TrimBlanks(R.Type) + " " + TrimBlanks(R.Index) + CRLF;
  return Out;
}

std::string BuildHtmlReport(const std::vector<TReportRow>& Rows) {
  // The head declares Latin-1, so the row texts are written out as their bytes.
  static const char* const Head[] = {
      "<html>",
      "<head>",
      "<title>File report</title>",
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">",
      "<style type=\"text/css\"> body,td,th {color: #009900;} body { background-color: #666666; }  "
      ".style2 {color: #FFFF00} </style>",
      "</head>",
      "<body text=\"#339933\" link=\"#33FF00\" vlink=\"#666666\" alink=\"#666600\">",
      "<table width=\"400\" height=\"20\" border=\"1\" cellpadding=\"0\" cellspacing=\"0\" "
      "bordercolor=\"#333333\" bgcolor=\"#999999\">",
  };
  std::string Out;
  for (const char* L : Head) {
    Out += L;
    Out += CRLF;
  }
  // The header labels the cells in the order the data rows fill them.
  std::string Header;
  AddTableRow(Header, "name", "type", "size", "index");
  // The header row is built separately and appended after one leading space; its labels are not
  // escaped.
  Out += " " + Header;
  // With no rows the page is still complete and holds only the header row.
  for (const auto& R : Rows)
    AddTableRow(Out, HtmlEscape(TrimBlanks(R.Name)), HtmlEscape(TrimBlanks(R.Type)),
                HtmlEscape(TrimBlanks(R.Size)), HtmlEscape(TrimBlanks(R.Index)));
  Out += "</table>";
  Out += CRLF;
  Out += "</body>";
  Out += CRLF;
  Out += "</html>";
  Out += CRLF;
  return Out;
}
