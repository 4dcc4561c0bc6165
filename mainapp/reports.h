// Listing reports of an archive tab: plain text and an HTML table.
#pragma once

#include <string>
#include <vector>

// The four texts of a list row, in column order.
struct TReportRow {
  std::string Name, Type, Size, Index;
};

// Leading and trailing blanks and control characters (bytes up to 0x20) removed.
std::string TrimBlanks(const std::string& S);

// Whole file contents; every line ends with CR LF.
std::string BuildTextReport(const std::vector<TReportRow>& Rows);
std::string BuildHtmlReport(const std::vector<TReportRow>& Rows);
