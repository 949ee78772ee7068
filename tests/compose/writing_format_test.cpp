// The writing-file and upload-file formats: every kind's blocks, read
// back by the reload into a writing again, give the same blocks and the
// same title; and each text of the formats is spelled in one source.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "compose/outbox.h"
#include "logimport/reload.h"
#include "logimport/writing_format.h"
#include "platform/dosfile.h"
#include "upload_scratch.h"

namespace {

class WritingFormat : public scratch::World {};

struct Kind {
  const char* name;
  int type_code;
  const char* title_text;
  std::string body;        // LF text
  const char* recipients;  // a mail's recipient file, or nullptr
};

// Writes writing 1 of the kind as the compose writers do.
void write_writing(const std::string& path, const Kind& k) {
  DosFile* f = dos_open(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  DateTime t{26, 12, 20, 9, 5, 0};
  if (const FixedWritingKind* fixed = fixed_writing_kind(k.type_code)) {
    write_fixed_header(f, *fixed, 1, &t);
  } else if (k.type_code == TITLE_OUTGOING_MAIL) {
    dos_puts(MAIL_SECTION_LINE, f);
    write_writing_header_rest(f, 1, -1, &t);
    dos_puts("件名\n\n", f);
  } else if (k.type_code == TITLE_DELETE_REQUEST) {
    std::string section = board_section_line("雑談", 5);
    dos_write(section.data(), (int)section.size(), f);
    write_delete_request_rest(f, 1, 5, 12, &t);
  } else {
    std::string section = board_section_line("雑談", 5);
    dos_write(section.data(), (int)section.size(), f);
    write_writing_header_rest(f, 1, 5, &t);
    dos_puts("件名\n\n", f);
  }
  dos_puts(k.body.c_str(), f);
  ASSERT_EQ(dos_close(f), 0);
}

TEST_F(WritingFormat, EveryKindComesBackFromTheUploadFileAsItWent) {
  const Kind kinds[] = {
      {"post", TITLE_NEW_POST, " BOARD< 5>       件名", "本文\nY\n0\n", nullptr},
      {"reply", TITLE_REPLY, " BOARD< 5> #  12 Re:件名", "本文\n> 引用\n", nullptr},
      {"plain reply", TITLE_PLAIN_REPLY, " BOARD< 5> #  12 へのレスです", "本文\n", nullptr},
      {"mail", TITLE_OUTGOING_MAIL, " MAIL            件名", "本文\nQ\n", "ABC123\n"},
      {"profile", TITLE_PROFILE_ENTRY, fixed_writing_kind(TITLE_PROFILE_ENTRY)->title_text,
       "趣味 : 読書\n\n終わり\n", nullptr},
      {"handle", TITLE_HANDLE_ENTRY, fixed_writing_kind(TITLE_HANDLE_ENTRY)->title_text,
       "あたらしい\n", nullptr},
      {"memo", TITLE_MEMO_ENTRY, fixed_writing_kind(TITLE_MEMO_ENTRY)->title_text, "メモです\n",
       nullptr},
      {"plaza", TITLE_PLAZA_ENTRY, fixed_writing_kind(TITLE_PLAZA_ENTRY)->title_text,
       "ABC123 たろう 東京\n", nullptr},
      {"deletion request", TITLE_DELETE_REQUEST, " BOARD< 5> #  12 アーティクル削除", "",
       nullptr},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(system(("rm -rf '" + tmp + "'*").c_str()), 0);
    write_writing(at_tmp("ruko001.rkd"), k);
    if (k.recipients) put_file(at_tmp("ruko001.id"), crlf(k.recipients));
    // The blocks as the upload file gets them.
    std::vector<std::string> consumed;
    DosFile* up = dos_open(upfile().c_str(), "w");
    ASSERT_EQ(write_writing_blocks(up, tmp.c_str(), k.type_code, k.title_text, "ruko001.rkd",
                                   consumed),
              WritingState::SOUND);
    dos_close(up);
    std::string blocks = file_bytes(upfile());
    ASSERT_FALSE(blocks.empty());
    // Read back into a writing and its title line.
    unlink(at_tmp("ruko001.rkd").c_str());
    unlink(at_tmp("ruko001.id").c_str());
    sequence_counter = 1;
    writing_counter = 1;
    DosFile* index = dos_open(title_index_path, "w");
    term_script_keys({'n'});
    reload_upload_file(&net, index);
    dos_close(index);
    std::string titles = file_bytes(title_index_path);
    ASSERT_EQ(titles.find("\r\n"), titles.size() - 2) << "one title: " << titles;
    std::string line = titles.substr(0, titles.size() - 2);
    int type = atoi(line.substr(0, 2).c_str());
    std::string title = line.substr(line.find(" 0000000000 ") + 12);
    EXPECT_EQ(type, k.type_code);
    EXPECT_EQ(title, k.title_text);
    // And into the upload file again: the same blocks.
    consumed.clear();
    up = dos_open(upfile().c_str(), "w");
    ASSERT_EQ(write_writing_blocks(up, tmp.c_str(), type, title.c_str(), "ruko001.rkd", consumed),
              WritingState::SOUND);
    dos_close(up);
    EXPECT_EQ(file_bytes(upfile()), blocks);
  }
}

// Each text of the two formats is spelled in one source only, among the
// writers and the reload.
TEST(WritingFormatSource, EachFormatTextHasOneHome) {
  const std::string src = std::string(RUKO_SOURCE_DIR) + "/src/";
  std::vector<std::string> files = {src + "logimport/reload.cpp"};
  for (const auto& e : std::filesystem::directory_iterator(src + "compose"))
    if (e.path().extension() == ".cpp") files.push_back(e.path().string());
  files.push_back(src + "logimport/writing_format.cpp");
  // As the sources spell them (UTF-8).
  auto utf8 = [](const char8_t* t) { return std::string(reinterpret_cast<const char*>(t)); };
  const std::string texts[] = {
      "Written by Myself", utf8(u8"削除アーティクルＮo"), "Date    : %02u", "Date    : @@",
      utf8(u8"§%s (#%03d)"), utf8(u8"ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ"), " Profile         ", " Handle          ",
      " Memo            ", " Common Plaza    ", "B#%2d|", "\"PWN", "\"IH\\n", "\"ME|",
      "\"G\\n\"", "\"//\\n\", \"W\\n\"", "\"//\\n\", \"0\\n\"", "|K|%d|Y",
      " BOARD<%2d>", " MAIL            ", "Res [#%d]:", utf8(u8"へのレスです"),
      utf8(u8" アーティクル削除"),
  };
  for (const std::string& text : texts) {
    std::vector<std::string> homes;
    for (const std::string& f : files) {
      std::ifstream in(f);
      std::stringstream all;
      all << in.rdbuf();
      if (all.str().find(text) != std::string::npos) homes.push_back(f.substr(src.size()));
    }
    EXPECT_EQ(homes, std::vector<std::string>{"logimport/writing_format.cpp"}) << text;
  }
}

}  // namespace
