// Board article title lines as the import writes them: the fixed
// 36-column head, the article number, the sender's handle, the board
// name clipped and blank-filled to 20 bytes and the subject clipped to
// 36 bytes.
#include "support/title_index.h"

#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "support/rng.h"

#include <cstdio>

namespace {

const char* const BOARD_NAMES[] = {
    "雑談", "プログラミング", "パソコン相談", "ゲーム", "音楽", "映画・ビデオ",
    "鉄道", "アニメ", "料理", "旅行", "スポーツ", "釣り", "写真", "車・バイク",
    "読書", "ＰＣ－９８", "ＦＭ－ＴＯＷＮＳ", "ＤＯＳ／Ｖ", "通信ソフト", "お知らせ",
    "売ります買います", "創作", "ＳＦ", "将棋・囲碁"};
const char* const HANDLES[] = {"たろう", "はなこ", "KAZE", "そよかぜ", "ぽち",
                                      "MIKAN", "よしお", "くろねこ", "Tetsu", "ゆき"};
const char* const SUBJECTS[] = {
    "今日の出来事", "Re: 新しいモデムを買いました", "教えてください", "オフ会のお知らせ",
    "Re: Re: ９８のメモリ増設について", "はじめまして", "感想です", "質問があります"};

}  // namespace

bool write_title_index(const std::string& path, int count, uint64_t seed) {
  DosFile* f = dos_open(path.c_str(), "w");
  if (!f) return false;
  Rng rng{seed};
  dos_puts(" 0     1   0 rukohdl.rkd 0000000000  ハンドル変更者及び新規会員一覧\n", f);
  long offset = 0;
  for (int seq = 2; seq <= count; seq++) {
    int board_index = static_cast<int>(rng_below(rng, 24));
    int number = 1 + static_cast<int>(rng_below(rng, 9999));
    const char* handle = HANDLES[rng_below(rng, 10)];
    dos_printf(f, " 1 %5d %3d rukoart.rkd %010ld  %4d %-14s ", seq, board_index + 1, offset,
               number, handle);
    write_clipped(f, 20, BOARD_NAMES[board_index], 0);
    // The board names are whole characters, so the clip took them whole.
    int used = 0;
    while (BOARD_NAMES[board_index][used] && used < 20) used++;
    for (; used < 20; used++) dos_write(" ", 1, f);
    dos_write(" ", 1, f);
    char subject[64];
    std::snprintf(subject, sizeof subject, "%s その%d\n", SUBJECTS[rng_below(rng, 8)], seq);
    write_clipped(f, 36, subject, '\n');
    dos_write("\n", 1, f);
    offset += 600 + static_cast<long>(rng_below(rng, 3000));
  }
  return dos_close(f) == 0;
}
