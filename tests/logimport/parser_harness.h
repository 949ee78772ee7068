// Shared set-up for the import tests: a private temporary directory, a
// net whose logs lie in a fixture folder, a log list, a member table.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/screen.h"
#include "logimport/logfind.h"
#include "logimport/members.h"
#include "logimport/parser.h"
#include "logimport/titlefile.h"
#include "platform/terminal.h"
#include "startup/config.h"
#include "startup/startup.h"
#include "store/store.h"
#include "support/files.h"
#include "support/scratch.h"

inline std::string fixture(const std::string& name) {
  return std::string(RUKO_FIXTURES) + "/import/" + name;
}

// Splits a DOS file into its lines (CR LF removed); a last piece without
// CR LF is kept and flagged by a trailing "<no CR LF>".
inline std::vector<std::string> dos_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class ImportTest : public ::testing::Test {
 protected:
  ScratchDir scratch{"import"};
  std::string temp = scratch.path();
  NetDefinition net{};
  char log_name[LOG_NAME_BUFFER] = {};

  void SetUp() override {
    std::snprintf(temp_directory, sizeof temp_directory, "%s", temp.c_str());
    std::snprintf(title_index_path, sizeof title_index_path, "%srukottl.rkd", temp.c_str());
    std::memset(&net, 0, sizeof net);
    std::snprintf(net.MEMBER, sizeof net.MEMBER, "%sID.DAT", temp.c_str());
    std::snprintf(net.UPFILE, sizeof net.UPFILE, "%sUP.TXT", temp.c_str());
    put_file(temp + "ID.DAT", file_bytes(fixture("ID.DAT")));
    screen_reset();
    term_script_keys({});
    free_board_list();
    free_change_list();
    clear_logs();
  }

  void TearDown() override {
    free_board_list();
    free_change_list();
    free_member_table();
    clear_logs();
  }

  static void clear_logs() {
    while (log_list.head) log_list.head = drop_log_node(log_list.head);
    log_list.tail = nullptr;
  }

  // Logs are read from dir (with its trailing '/').
  void use_log_directory(const std::string& dir) {
    std::snprintf(net.log_directory, sizeof net.log_directory, "%s", dir.c_str());
  }

  void add_log(const char* name, bool marked = true) {
    append_log(name, marked ? '*' : ' ');
  }

  // Imports the capture log of a fixture case with the fixture members.
  void import_case(const std::string& name, const char* mailsec = "") {
    use_log_directory(fixture(name) + "/");
    std::snprintf(net.MAILSEC, sizeof net.MAILSEC, "%s", mailsec);
    add_log("capture.log");
    load_member_table(&net);
    parse_logs(&net, log_name);
  }

  // Imports the given bytes as a log of the temporary directory.
  void import_bytes(const std::string& bytes, const char* mailsec = "") {
    put_file(temp + "raw.log", bytes);
    use_log_directory(temp);
    std::snprintf(net.MAILSEC, sizeof net.MAILSEC, "%s", mailsec);
    add_log("raw.log");
    load_member_table(&net);
    parse_logs(&net, log_name);
  }

  std::string work(const char* name) { return file_bytes(temp + name); }

  void expect_golden(const std::string& name) {
    for (const char* file : {"rukottl.rkd", "rukoart.rkd", "rukohdl.rkd"}) {
      SCOPED_TRACE(name + "/" + file);
      std::vector<std::string> want = dos_lines(file_bytes(fixture(name) + "/" + file));
      std::vector<std::string> got = dos_lines(work(file));
      ASSERT_FALSE(want.empty());
      EXPECT_EQ(got, want);
    }
  }
};
