// Capture log text modelled on what the host sends in one connection.
// Every line is built from the host's fixed texts; names, handles and
// body text are drawn from small tables with a seeded generator.
#include "support/log_generator.h"

#include <cstdio>
#include <cstdlib>

#include "support/rng.h"

namespace {

const char* const BOARDS[] = {
    "お知らせ", "雑談ボード", "パソコン相談室", "通信ソフト", "フリートーク", "ゲーム",
    "音楽の部屋", "映画・ビデオ", "鉄道同好会", "アニメ・マンガ", "料理", "旅行記",
    "スポーツ", "釣り", "写真・カメラ", "車・バイク", "読書", "ＰＣ－９８", "ＦＭ－ＴＯＷＮＳ",
    "ＤＯＳ／Ｖ", "売ります買います", "創作", "ＳＦ", "将棋・囲碁"};
// The counts of these tables are kept by hand and bound each index: one too large reads past the
// table, one too small leaves its last entries unused.
constexpr int BOARD_COUNT = 24;

const char* const LIBRARIES[] = {"ツール", "通信ソフト", "画像・写真", "音楽データ",
                                 "ゲーム",  "ドキュメント", "フォント", "その他"};
constexpr int LIBRARY_COUNT = 8;

const char* const HANDLES[] = {"たろう", "はなこ", "じろう", "ゆき",  "KAZE",   "そら",
                               "MINT",   "みどり", "ぽち",   "くろ",  "Tetsu",  "よしお",
                               "さくら", "ken",    "ひかり", "まさ",  "NOBU",   "あおい",
                               "こうじ", "Yuko"};
constexpr int HANDLE_COUNT = 20;

const char* const SENTENCES[] = {
    "みなさん、こんにちは。",
    "連休はどこかへ出かけましたか。",
    "ぼくは近所の川原で一日中ぼーっとしていました。",
    "2400bps のモデムで MNP5 が効きません。",
    "ATコマンドは AT&F&C1&D2\\N3 にしています。",
    "どなたか教えてください。",
    "ＰＣ－９８０１のメモリを増設しようと思っています。",
    "次のオフ会は駅前の喫茶店で、来月の第二土曜日です。",
    "ﾊﾟｿｺﾝ通信はやっぱり夜がいいですね。",
    "ではでは (^_^)/~~",
    "それでは、また。",
    "うらやましいです。わたしは仕事でした……",
    "ＬＨＡのバージョンが上がったようです。",
    "画像ファイルの変換ツールを探しています。",
    "テレホーダイが始まったら毎晩つなぎます。",
    "今日はとても良い天気でしたね。"};
constexpr int SENTENCE_COUNT = 16;

const char* const SUBJECTS[] = {"連休はどうでした？", "モデムの設定について", "はじめまして",
                                "オフ会のお知らせ",   "メモリ増設の質問",     "今日の天気",
                                "新しいソフト",       "感想です",             "教えてください",
                                "メンテナンスのお知らせ"};
constexpr int SUBJECT_COUNT = 10;

const char SELECT_PROMPT[] =
    "SELECT : (R)未読 (M)メール (F)新着ﾌｧｲﾙ (W)本日 (U)会員 (G)広場 (P)ﾌﾟﾛﾌｨｰﾙ (C)ﾁｬｯﾄ (E)終了 > ";
const char READ_PROMPT[] = "[RET]:次へ L:今の P:戻る R:ﾚｽ  > ";

// Builds the text of one log by appending to the caller's string. All chance comes from the single
// rng, so adding, dropping or moving one pick changes the text generated after it for the same
// seed. The aggregate initialisation in generate_log_text relies on the order of the fields.
struct Writer {
  std::string& out;
  Rng rng;
  // The last article number given out on each board; unread_tour steps it before use, so numbers
  // within one log run on from session to session.
  int article_number[BOARD_COUNT];
  int day;
  LogProfile profile;
  bool dense() const { return profile == LOG_SESSION; }

  void line(const std::string& s) {
    out += s;
    out += "\r\n";
  }
  void line(const char* s) {
    out += s;
    out += "\r\n";
  }
  int pick(int n) { return static_cast<int>(rng_below(rng, static_cast<uint32_t>(n))); }

  static std::string id_of(int member) {
    if (member == 0) return "SYSOP";
    char id[8];
    std::snprintf(id, sizeof id, "A%05d", member);
    return id;
  }
  // The handle the host shows now; every fiftieth member has changed it
  // since the member file was saved.
  static std::string handle_of(int member, bool as_in_file) {
    if (member == 0) return "SYSOP";
    // Member 47 takes entry 7 and suffix 2, so the handle is みどり2. Pairs of name and digit repeat
    // after 200 members; the ID is what tells members apart.
    std::string h = HANDLES[member % HANDLE_COUNT];
    int suffix = member / HANDLE_COUNT % 10;
    if (h.size() <= 7) h += static_cast<char>('0' + suffix);
    // The digit was just appended, so cutting one byte removes it whole and never half of a
    // two-byte character: member 50 is Tetsu2 in the file and Tetsux in the logs.
    if (!as_in_file && member % 50 == 0) h = h.substr(0, h.size() - 1) + "x";
    return h;
  }
  // Starts at 1, so SYSOP never turns up as a sender or visitor.
  int member() { return 1 + pick(GENERATED_MEMBERS); }

  // Pads (or cuts, at whole characters of this table's text) to width bytes.
  static std::string pad(const std::string& s, size_t width) {
    // Text already at the width or beyond comes back uncut. Width counts bytes, and a two-byte
    // character fills two columns.
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
  }

  std::string sentence() { return SENTENCES[pick(SENTENCE_COUNT)]; }
  std::string body_line() {
    std::string s = sentence();
    int more = pick(3);
    for (int i = 0; i < more; i++) s += sentence();
    // Too long a line is replaced by one new sentence rather than cut, which could split a
    // two-byte character. The colour codes and the bell go on afterwards and do not count towards
    // the 76 bytes.
    if (s.size() > 76) s = sentence();
    if (pick(10) == 0) s = "> " + sentence();
    if (pick(60) == 0) s = "\x1b[33m" + s + "\x1b[0m";
    if (pick(200) == 0) s += "\x07";
    return s;
  }

  // "#nn", blanks to byte 13, the name, " ･" leaders to byte 48.
  static std::string tour_line(int number, const char* name, const char* result) {
    char head[16];
    std::snprintf(head, sizeof head, "#%02d", number);
    std::string s = pad(head, 13) + name;
    while (s.size() + 2 <= 48) s += " \xA5";
    // Names of two-byte characters leave one byte over: お知らせ is 8 bytes, and 13 + 8 plus 13
    // leaders of 2 make 47. This adds the last blank, so the result starts at the same column on
    // each line.
    s = pad(s, 48);
    return s + result;
  }

  void header(const std::string& section, int sender, int number, bool coloured_subject) {
    line(section);
    char sender_line[96];
    std::snprintf(sender_line, sizeof sender_line, "送信者  : %-6s    %-8s%19d", id_of(sender).c_str(),
                  handle_of(sender, false).c_str(), number);
    line(sender_line);
    char date[40];
    // Each month gets 28 days, so each date exists: day 59 gives 95/03/04. After 336 sessions the
    // dates start over.
    std::snprintf(date, sizeof date, "Date    : 95/%02d/%02d %02d:%02d:%02d", 1 + day / 28 % 12,
                  1 + day % 28, pick(24), pick(60), pick(60));
    line(date);
    std::string subject = SUBJECTS[pick(SUBJECT_COUNT)];
    if (pick(3) == 0) subject = "Re: " + subject;
    line(coloured_subject ? "Subject : \x1b[32m" + subject + "\x1b[0m" : "Subject : " + subject);
    line(std::string(60, '-'));
    line("");
  }

  void body(int lines) {
    for (int k = 1; k <= lines; k++) {
      if (k % 18 == 0)
        line("--- More --- (0:中止) >" + std::string(23, '\b') + body_line());
      else
        line(body_line());
    }
  }

  void unread_tour() {
    line(std::string(SELECT_PROMPT) + "R");
    line("NEWS :日付指定 95/05/08 22:10 以降の未読を検索します");
    line("");
    for (int b = 0; b < BOARD_COUNT; b++) {
      if (pick(3) == 0) {
        line(tour_line(b + 1, BOARDS[b], "新しい ﾒｯｾｰｼﾞはありません"));
        continue;
      }
      line(tour_line(b + 1, BOARDS[b], "検索中 ..."));
      int articles = 1 + pick(3);
      for (int a = 0; a < articles; a++) {
        // The host numbers articles in four columns.
        article_number[b] = article_number[b] % 9999 + 1;
        // After 9999 the step above gives 1 (9999 % 9999 + 1), while 9998 still gives 9999, so 0
        // never appears.
        int number = article_number[b];
        line("Read subjects: " + std::to_string(number));
        line("");
        char section[80];
        std::snprintf(section, sizeof section, "ｾｸｼｮﾝ名 : %s (#%02d)", BOARDS[b], b + 1);
        header(section, member(), number, true);
        body(dense() ? 10 + pick(26) : 16 + pick(120));
        line(READ_PROMPT);
      }
    }
    line(std::string(READ_PROMPT) + "0");
  }

  void mail_stack() {
    int mails = dense() ? 1 + pick(6) : pick(4);
    line(std::string(SELECT_PROMPT) + "M");
    if (mails == 0) {
      line("未読メールはありません");
      return;
    }
    line("未読メールが " + std::to_string(mails) + " 通あります");
    line("Mail stacks: 1 通目");
    line("");
    for (int m = 0; m < mails; m++) {
      header("ｾｸｼｮﾝ名 : ﾌﾟﾗｲﾍﾞｰﾄﾒｰﾙ ﾎﾞｰﾄﾞ", member(), m + 1, false);
      body(dense() ? 1 + pick(8) : 2 + pick(10));
      line(m + 1 < mails ? "MAIL (N,T,R,K,F,L,E,H,nn,?,0) > N" : "MAIL (N,T,R,K,F,L,E,H,nn,?,0) > 0");
    }
  }

  void new_files() {
    line(std::string(SELECT_PROMPT) + "F");
    line("FILE NEWS :日付指定 95/05/08 22:10 以降の新着ファイル");
    line("");
    for (int l = 0; l < LIBRARY_COUNT; l++) {
      if (pick(2)) {
        line(tour_line(l + 1, LIBRARIES[l], "新しいファイルはありません"));
        continue;
      }
      line(tour_line(l + 1, LIBRARIES[l], "検索中 ... "));
      line("");
      line("  No. ファイル名      サイズ   登録日   登録者");
      line("  --- ------------ -------- -------- ------");
      int files = 1 + pick(4);
      for (int f = 0; f < files; f++) {
        char entry[96];
        std::snprintf(entry, sizeof entry, "  %3d FILE%04d.LZH  %7d 95/05/%02d %s", 1 + pick(400),
                      pick(10000), 1000 + pick(200000), 1 + pick(28), id_of(member()).c_str());
        line(entry);
      }
      line("  合計 " + std::to_string(files) + " ファイル");
    }
  }

  void access_status() {
    line(std::string(SELECT_PROMPT) + "W");
    line("ID       Handle   Ch  Baud/ptcl  Login    Logout   Board/Mail");
    line("-------- -------- --- ---------- -------- -------- ----------");
    int rows = 5 + pick(20);
    for (int r = 0; r < rows; r++) {
      int m = member();
      char row[96];
      std::snprintf(row, sizeof row, "%-8s %-8s %02d  2400/MNP5  %02d:%02d:%02d %02d:%02d:%02d  B:%d M:%d",
                    id_of(m).c_str(), handle_of(m, false).c_str(), 1 + pick(4), pick(24), pick(60),
                    pick(60), pick(24), pick(60), pick(60), pick(5), pick(3));
      line(row);
    }
    line(" Board/Mail --------------  書き込み " + std::to_string(pick(50)) + " 件 / メール " +
         std::to_string(pick(20)) + " 通");
  }

  void roster() {
    line(std::string(SELECT_PROMPT) + "U");
    line("ID       Handle   Lastdate Lasttime");
    line("------   -------- -------- --------");
    // Member 0 is included, so SYSOP heads the 601 rows. The handles are the current ones, so each
    // changed handle shows up here.
    for (int m = 0; m <= GENERATED_MEMBERS; m++) {
      char row[80];
      std::snprintf(row, sizeof row, "%-8s %-8s 95/05/%02d %02d:%02d:%02d", id_of(m).c_str(),
                    handle_of(m, false).c_str(), 1 + pick(28), pick(24), pick(60), pick(60));
      line(row);
    }
    line("");
  }

  void plaza() {
    line(std::string(SELECT_PROMPT) + "G");
    line("Common plaza");
    line("  ID     ハンドル  ひとこと");
    int rows = 3 + pick(12);
    for (int r = 0; r < rows; r++) {
      int m = member();
      line("  " + id_of(m) + " " + pad(handle_of(m, false), 9) + " " + sentence());
    }
    line(std::string(40, '-'));
  }

  void show_profile() {
    line(std::string(SELECT_PROMPT) + "P");
    // Drawn once, so that the ID and the handle below belong to the same member.
    int m = member();
    line("プロフィールを見る会員の ID : " + id_of(m));
    line("ID / Handle_name  : " + pad(id_of(m), 6) + " /   " + handle_of(m, false));
    line("");
    line("  趣味   : " + sentence());
    line("  住まい : " + sentence());
    line("  ひとこと: " + sentence());
    line("ﾌﾟﾛﾌｨｰﾙ (L,P,S,E,W,H,?,0) > 0");
  }

  void chat() {
    line(std::string(SELECT_PROMPT) + "C");
    line("\x1b[35mチャットルームに入ります (/q で退室)\x1b[0m");
    int people = 1 + pick(3);
    for (int p = 0; p < people; p++) {
      char entry[64];
      std::snprintf(entry, sizeof entry, "[21:%02d:%02d] %-8s is chat room in.", pick(60), pick(60),
                    id_of(member()).c_str());
      line(entry);
      int talk = 2 + pick(8);
      for (int t = 0; t < talk; t++) {
        char head[48];
        std::snprintf(head, sizeof head, "[21:%02d:%02d] %-8s : ", pick(60), pick(60),
                      handle_of(member(), false).c_str());
        line(head + sentence());
      }
    }
    line("/q");
  }

  void session() {
    // Steps before any text is written, so the first session of a log shows seed % 1000 + 1.
    day++;
    line("ATZ");
    line("OK");
    line("ATDT0123-45-6789");
    line("CONNECT 2400/ARQ/MNP5");
    line("");
    line("\x1b[1;36m  ** そよかぜ通信網へようこそ **\x1b[0m");
    line("");
    line("ID       : A00001");
    line("Password : ********");
    line("");
    line("前回のアクセス : 95/05/08 22:10:31   今回は " + std::to_string(day) + " 回目のアクセスです");
    line("");
    line("DIRECTIVE : MENU");
    unread_tour();
    mail_stack();
    int often = dense() ? 2 : 1;  // the listings come twice as often
    // The test holds for `often` draws out of n: new files come in one session of four, or two of
    // four when dense. For access_status pick(2) < 2 holds each time, so each dense session has
    // it.
    if (pick(4) < often) new_files();
    if (pick(2) < often) access_status();
    if (pick(20) == 0) roster();
    if (pick(3) < often) plaza();
    // A comparison serves as the count when not dense: one profile in about a third of the
    // sessions, otherwise none. Dense sessions show 1 to 3.
    for (int p = dense() ? 1 + pick(3) : pick(3) == 0; p > 0; p--) show_profile();
    if (pick(4) < often) chat();
    line(std::string(SELECT_PROMPT) + "E");
    line("おつかれさまでした");
    line("--- Disconnected ---");
    line("NO CARRIER");
  }
};

}  // namespace

// The size is tested between sessions, so a log never breaks off inside one and usually ends
// beyond bytes. Text already in out counts too.
void generate_log_text(std::string& out, long bytes, uint64_t seed, LogProfile profile) {
  Writer w{out, Rng{seed}, {}, static_cast<int>(seed % 1000), profile};
  for (int b = 0; b < BOARD_COUNT; b++) w.article_number[b] = 1 + w.pick(500);
  while (static_cast<long>(out.size()) < bytes) w.session();
}

std::vector<std::string> generate_capture_logs(const std::string& dir, long total,
                                               long per_log, uint64_t seed,
                                               LogProfile profile) {
  std::vector<std::string> names;
  long written = 0;
  std::string text;
  // Adds up what was really written, overshoot included: with total 1000 and per_log 400, logs of
  // 450 and 460 bytes leave 90 to ask for. per_log must be above 0, since empty logs would never
  // end the loop.
  for (int n = 0; written < total; n++) {
    text.clear();
    long want = total - written < per_log ? total - written : per_log;
    generate_log_text(text, want, seed + static_cast<uint64_t>(n) * 7919, profile);
    char name[24];
    // Four digits keep the name at 8.3 length; from log 10,000 on the names start over at
    // SOYO0000.LOG.
    std::snprintf(name, sizeof name, "SOYO%04d.LOG", n % 10000);
    std::string path = dir + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    // The tests run left to right: fclose is reached only after a full write, and its own failure
    // counts because buffered data may go out there.
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::exit(1);
    }
    names.push_back(name);
    written += static_cast<long>(text.size());
  }
  return names;
}

bool write_generated_member_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  for (int m = 0; m <= GENERATED_MEMBERS; m++) {
    // Leaves out 9, 19 and so on up to 599, 60 members, so the file has 541 lines. Multiples of 50
    // never end in 9, so no member is both missing and renamed.
    if (m % 10 == 9) continue;
    std::fprintf(f, "%-6s   %-8s\r\n", Writer::id_of(m).c_str(), Writer::handle_of(m, true).c_str());
  }
  return std::fclose(f) == 0;
}
