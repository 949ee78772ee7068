// One board article block as the host sends it (ID at byte 10, handle
// at 20, the number at 43), for tests that write capture logs.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

inline std::string host_article(int number, const char* id, const char* handle8, const std::string& date,
                                const std::string& subject, const std::vector<std::string>& body) {
  char sender[96];
  std::snprintf(sender, sizeof sender, "送信者  : %-6s    %s     Article # %4d", id, handle8, number);
  std::string s = "Read subjects: " + std::to_string(number) + "\r\n\r\n";
  s += "ｾｸｼｮﾝ名 : 雑談 (#003)\r\n";
  s += std::string(sender) + "\r\n";
  s += "Date    : " + date + "\r\n";
  s += "Subject : " + subject + "\r\n";
  s += "----------------------------------------\r\n\r\n";
  for (const std::string& b : body) s += b + "\r\n";
  s += "[RET]:次へ L:今の P:戻る R:ﾚｽ  > \r\n";
  return s;
}
