#!/usr/bin/env python3
"""Writes the demo capture logs and member files of examples/.

The texts below are UTF-8; the host recognises some of its output by
fixed byte columns of the Shift_JIS text, so every padded field is
measured in Shift_JIS bytes here.  Each file is written as UTF-8 first
and then converted with iconv to CP932, with CR LF line ends, as the
terminal program saves its logs.

Run from anywhere:  python3 examples/tools/make_demo_logs.py
"""
import os
import subprocess
import sys

EXAMPLES = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ESC = "\x1b"
BS = "\x08"


def sjis_len(text):
    return len(text.encode("cp932"))


def pad(text, width):
    """text blank-filled to width Shift_JIS bytes (never cut)."""
    return text + " " * max(0, width - sjis_len(text))


def col(*fields):
    """Joins (text, width) pairs, each blank-filled to its byte width;
    a bare string is appended as it is."""
    out = ""
    for f in fields:
        out += pad(f[0], f[1]) if isinstance(f, tuple) else f
    return out


def leaders(prefix, width):
    """prefix followed by " ･" leaders up to exactly width bytes."""
    out = prefix
    while sjis_len(out) + 2 <= width:
        out += " ･"
    return pad(out, width)


def colour(text, code="33"):
    return f"{ESC}[{code}m{text}{ESC}[0m"


def more():
    """The host's page prompt; it is wiped with backspaces, so the text
    that follows begins at byte 46."""
    return "--- More --- (0:中止) >" + BS * 23


def write(name, lines):
    path = os.path.join(EXAMPLES, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    utf8 = "".join(line + "\n" for line in lines).encode("utf-8")
    sjis = subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP932"], input=utf8,
                          check=True, capture_output=True).stdout
    with open(path, "wb") as f:
        f.write(sjis.replace(b"\n", b"\r\n"))


# --- the host's screens -------------------------------------------------

def login(user, password_echo="********", net="そよかぜ通信網"):
    return [
        "ATZ",
        "OK",
        "ATDT0123-45-6789",
        "CONNECT 2400/ARQ/MNP5",
        "",
        colour(f"  ** {net}へようこそ **", "1;36"),
        "",
        f"ID       : {user}",
        f"Password : {password_echo}",
        "",
        f"前回のアクセス : 95/05/08 22:10:31   今回は 128 回目のアクセスです",
        "",
        "DIRECTIVE : MENU",
    ]


def select_prompt():
    return "SELECT : (R)未読 (M)メール (F)新着ﾌｧｲﾙ (W)本日 (U)会員 (G)広場 (P)ﾌﾟﾛﾌｨｰﾙ (C)ﾁｬｯﾄ (E)終了 > "


def news_heading():
    return "NEWS :日付指定 95/05/08 22:10 以降の未読を検索します"


def board_report(number, name, result):
    """One board of the unread tour: the number at byte 1, the name from
    byte 13 (after a blank) with leaders, the result from byte 48."""
    return leaders(col((f"#{number:02d}", 13), " " + name), 48) + result


def sender_line(sender_id, handle, number):
    return col(("送信者  : " + sender_id, 20), (handle, 8)) + " " * (43 - 28) + f"{number:4d}"


def mail(sender_id, handle, number, date, subject, body, stacks=True):
    lines = []
    if stacks:
        lines += [f"Mail stacks: {number} 通目", ""]
    lines += [
        "ｾｸｼｮﾝ名 : ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ",
        sender_line(sender_id, handle, number),
        f"Date    : {date}",
        f"Subject : {subject}",
        "-" * 60,
        "",
    ]
    return lines + body


def board_article(board_name, board_number, sender_id, handle, number, date, subject, body):
    return [
        f"Read subjects: {number}",
        "",
        f"ｾｸｼｮﾝ名 : {board_name} (#{board_number:02d})",
        sender_line(sender_id, handle, number),
        f"Date    : {date}",
        f"Subject : {colour(subject, '32')}",
        "-" * 60,
        "",
    ] + body


READ_PROMPT = "[RET]:次へ L:今の P:戻る R:ﾚｽ  > "
MAIL_PROMPT = "MAIL (N,T,R,K,F,L,E,H,nn,?,0) > "
PROFILE_PROMPT = "ﾌﾟﾛﾌｨｰﾙ (L,P,S,E,W,H,?,0) > "


def library_report(number, name, result):
    """One library of the new-files listing: the number at byte 1, the
    name from byte 14, the result from byte 48."""
    return leaders(col((f"#{number:02d}", 14), name), 48) + result


def file_news(libraries):
    lines = ["FILE NEWS :日付指定 95/05/08 22:10 以降の新着ファイル", ""]
    for number, name, files in libraries:
        if not files:
            lines.append(library_report(number, name, "新しいファイルはありません"))
            continue
        lines += [
            library_report(number, name, "検索中 ... "),
            "",
            "  No. ファイル名      サイズ   登録日   登録者",
            "  --- ------------ -------- -------- ------",
        ]
        for entry in files:
            lines.append(entry)
        lines.append(f"  合計 {len(files)} ファイル")
    return lines


def access_status(rows):
    return [
        "ID       Handle   Ch  Baud/ptcl  Login    Logout   Board/Mail",
        "-------- -------- --- ---------- -------- -------- ----------",
    ] + rows + [
        " Board/Mail --------------  書き込み 12 件 / メール 5 通",
    ]


def roster(rows):
    return [
        "ID       Handle   Lastdate Lasttime",
        "------   -------- -------- --------",
    ] + rows + [""]


def plaza(rows):
    return [
        "Common plaza",
        "  ID     ハンドル  ひとこと",
    ] + rows + ["-" * 40]


def profile(member_id, handle, body):
    return [f"ID / Handle_name  : {member_id} /   {handle}", ""] + body


def chat(lines):
    return lines


# --- the demo logs --------------------------------------------------------

HONKAN_BOARDS = [
    (1, "お知らせ"),
    (2, "雑談ボード"),
    (5, "パソコン相談室"),
    (12, "フリートーク"),
]


def honkan_0508():
    log = login("A00001")
    log += [select_prompt() + "R", news_heading(), ""]
    log += [board_report(1, "お知らせ", "新しい ﾒｯｾｰｼﾞはありません")]
    log += [board_report(2, "雑談ボード", "検索中 ...")]
    log += board_article("雑談ボード", 2, "A00002", "じろう", 101, "95/05/08 19:02:11",
                         "連休はどうでした？",
                         ["みなさん、連休はどこかへ出かけましたか。",
                          "ぼくは近所の川原で一日中ぼーっとしていました。",
                          "", "じろう"])
    log += [READ_PROMPT]
    log += board_article("雑談ボード", 2, "A00005", "ゆき", 102, "95/05/08 20:45:03",
                         "Re: 連休はどうでした？",
                         ["> ぼくは近所の川原で一日中ぼーっとしていました。",
                          "うらやましいです。わたしは仕事でした……", "ゆき"])
    log += [READ_PROMPT]
    log += [board_report(5, "パソコン相談室", "検索中 ...")]
    log += board_article("パソコン相談室", 5, "A00004", "MINT", 33, "95/05/08 21:30:40",
                         "モデムの設定について",
                         ["2400bps のモデムで MNP5 が効きません。",
                          "ATコマンドは AT&F&C1&D2\\N3 にしています。",
                          "どなたか教えてください。"])
    log += [READ_PROMPT + "0"]
    log += [select_prompt() + "E", "おつかれさまでした", "--- Disconnected ---", "NO CARRIER"]
    return log


def honkan_0509():
    log = login("A00001")
    log += [select_prompt() + "R", news_heading(), ""]
    for number, name in HONKAN_BOARDS[:1]:
        log += [board_report(number, name, "検索中 ...")]
    log += board_article("お知らせ", 1, "SYSOP", "SYSOP", 58, "95/05/09 09:00:00",
                         "メンテナンスのお知らせ",
                         ["5月14日(日) 2:00 から 5:00 まで、ホストのメンテナンスを行います。",
                          "その間はアクセスできません。ご了承ください。"])
    log += [READ_PROMPT]
    log += [board_report(2, "雑談ボード", "検索中 ...")]
    log += board_article("雑談ボード", 2, "A00003", "ハナコ", 103, "95/05/09 07:12:45",
                         "ハンドルを変えました",
                         ["はなこ改め、ハナコです。",
                          "カタカナのほうが元気そうに見えるので。",
                          "これからもよろしくお願いします。"])
    log += [more() + "ではまた。", READ_PROMPT]
    log += board_article("雑談ボード", 2, "A00009", "そら", 104, "95/05/09 08:03:19",
                         "はじめまして",
                         ["きのう入会した そら です。",
                          "空の写真を撮るのが趣味です。", "よろしくお願いします。"])
    log += [READ_PROMPT]
    # A reply as the host marks it: "Res [#n]:" and the subject of the
    # article it answers on the same board.
    log += board_article("雑談ボード", 2, "A00005", "ゆき", 105, "95/05/09 08:30:27",
                         "Res [#103]:ハンドルを変えました",
                         ["> はなこ改め、ハナコです。",
                          "カタカナのハナコさん、いい感じです。", "ゆき"])
    log += [READ_PROMPT]
    log += [board_report(5, "パソコン相談室", "新しい ﾒｯｾｰｼﾞはありません")]
    log += [board_report(12, "フリートーク", "検索中 ...")]
    log += board_article("フリートーク", 12, "A00007", "KAZE", 12, "95/05/09 10:20:00",
                         "今日の天気",
                         ["朝から快晴。そよかぜが気持ちいい。", "",
                          "洗濯物がよく乾きそうです。"])
    log += [READ_PROMPT + "0"]
    # Private mail, first through the mail stack.
    log += [select_prompt() + "M", "未読メールが 2 通あります"]
    log += mail("A00002", "じろう", 1, "95/05/09 06:55:10", "今度のオフ会",
                ["たろうさん、こんにちは。", "来月のオフ会、幹事をお願いできますか？",
                 "じろう"])
    log += [MAIL_PROMPT + "N"]
    # ... then a mail that the host announces by its section line only.
    log += mail("A00005", "ゆき", 2, "95/05/09 07:30:00", "写真ありがとう",
                ["このあいだの写真、ありがとうございました。", "とてもよく撮れていますね。"],
                stacks=False)
    log += [MAIL_PROMPT + "0"]
    # The new-files listing.
    log += [select_prompt() + "F"]
    log += file_news([
        (1, "ツール", [
            "   12 LHA255.EXE    41,235 95/05/08 A00004",
            "   13 SJISCONV.LZH  12,800 95/05/09 A00007",
        ]),
        (2, "通信ソフト", []),
        (3, "画像・写真", [
            "    7 SORA0508.LZH  98,304 95/05/09 A00009",
        ]),
    ])
    log += [select_prompt() + "W"]
    # Today's access status.
    log += access_status([
        "A00002   じろう   01  2400/MNP5  06:50:02 07:05:40  B:1 M:1",
        "A00003   ハナコ   02  9600/V42b  07:10:11 07:20:09  B:1",
        "A00009   そら     01  2400/MNP5  08:00:00 08:10:55  B:1",
        "A00001   たろう   02  2400/MNP5  21:00:12 --:--:--",
    ])
    log += [select_prompt() + "U"]
    # The member roster: a handle change (A00003) and a new member (A00009).
    log += roster([
        "SYSOP    SYSOP    95/05/09 09:00:00",
        "A00001   たろう   95/05/09 21:00:12",
        "A00002   じろう   95/05/09 06:50:02",
        "A00003   ハナコ   95/05/09 07:10:11",
        "A00004   mint     95/05/08 21:28:00",
        "A00005   ゆき     95/05/08 20:40:30",
        "A00007   KAZE     95/05/09 10:15:00",
        "A00009   そら     95/05/09 08:00:00",
    ])
    log += [select_prompt() + "G"]
    log += plaza([
        "  A00002 じろう    オフ会の幹事募集中！",
        "  A00005 ゆき      カメラ仲間を探しています",
        "  A00009 そら      空の写真、見てください",
    ])
    log += [select_prompt() + "P", "プロフィールを見る会員の ID : A00009"]
    log += profile("A00009", "そら", [
        "  趣味   : 空の写真、散歩",
        "  住まい : 海の見える町",
        "  ひとこと: 雲の名前をたくさん覚えたいです。",
    ])
    log += [PROFILE_PROMPT + "0"]
    log += [select_prompt() + "C", colour("チャットルームに入ります (/q で退室)", "35")]
    log += chat([
        "[21:05:00] A00001   is chat room in.",
        "[21:05:12] たろう   : こんばんは、だれかいますか？",
        "[21:05:40] A00005   is chat room in.",
        "[21:05:45] ゆき     : こんばんは！",
        "[21:06:02] たろう   : 写真の件、メール読みました。",
        "/q",
        "[21:06:30] ゆき     : またね",
    ])
    log += [select_prompt() + "E", "おつかれさまでした", "--- Disconnected ---", "NO CARRIER"]
    return log


def bekkan_0509():
    log = login("B00010", net="そよかぜ別館")
    log += [select_prompt() + "R", news_heading(), ""]
    log += [board_report(1, "別館のお知らせ", "新しい ﾒｯｾｰｼﾞはありません")]
    log += [board_report(3, "創作の部屋", "検索中 ...")]
    log += board_article("創作の部屋", 3, "B00011", "しおり", 7, "95/05/09 18:00:00",
                         "短い詩",
                         ["風がとおりすぎる", "ページがひとつめくれる", "それだけの午後"])
    log += [READ_PROMPT + "0"]
    log += [select_prompt() + "M"]
    log += mail("B00012", "ぽぷら", 1, "95/05/09 18:30:00", "別館へようこそ",
                ["別館の入会ありがとうございます。", "創作の部屋にもぜひ書き込んでください。"])
    log += [MAIL_PROMPT + "0"]
    log += [select_prompt() + "U"]
    log += roster([
        "SYSOP    SYSOP    95/05/09 09:00:00",
        "B00010   たろう   95/05/09 21:40:00",
        "B00011   しおり   95/05/09 17:55:00",
        "B00012   ぽぷら   95/05/09 18:25:00",
    ])
    log += [select_prompt() + "E", "おつかれさまでした", "NO CARRIER"]
    return log


CONFIG = r"""; ruko.cfg -- デモ用の設定ファイル / configuration of the demo nets
;
; 「;」で始まる行は注釈です。キーは行頭から書き、「=」の前後の空白も
; そのまま書きます (UPFILE / MEMBER / USERID は「=」の前に空白が二つ)。
; Lines starting with ";" are comments.  A key starts its line and is
; written exactly as shown, blanks around "=" included (UPFILE, MEMBER and
; USERID take two blanks before "=").
;
; ---- 全体の設定 / global settings ----
;
; 機種: PC98 (既定), FM, DOSV, それ以外 (OTHER)。どの機種も端末で動きます。
; PC98 ならカーソルキー、SHIFT+カーソル、ROLL UP/DOWN (PageUp/PageDown) が
; すべて使えます。OTHER では端末のキーがそのまま届くので、矢印キーは
; ESC から始まる文字の並びになります。
; Machine kind: PC98 (default), FM, DOSV or anything else (OTHER).  Every
; kind runs on a terminal; with PC98 the arrows, SHIFT+arrows and Page
; Up/Down all work.  OTHER hands the terminal's raw bytes over, so an
; arrow key arrives as an ESC sequence.
MACHINE = PC98
; 画面の行数 (25-50、80x24 の端末は 25、0 で端末の行数に合わせる)
; screen rows (25 to 50; 25 fits an 80x24 terminal, 0 follows the terminal)
LINE = 25
; 書き込みに使うエディタ / the editor for every writing
EDITOR = vi
; エディタの引数 (ファイル名の前 / 後) / editor arguments before / after the file
;OP1 = 
;OP2 = 
; レスで引用する行の頭に付ける文字 / prefix of quoted lines in a reply
RES = > 
; この文字で始まる行は反転表示 (コンマ区切り、10個まで)
; article lines beginning with one of these are shown in reverse
Q_MARK = >,＞,|
; 署名の目印: 新しい書き込みの末尾に付き、保存時に SIGNAME に置き換わる
; signature marker: added to new writings, replaced by SIGNAME when saved
SIGMARK = #SIG#
;
; ---- ネットの定義 / net definitions (.START ... .END) ----
;
.START
; ネット名 (20バイトまで、ブロックの最初に) / net name (first key, 20 bytes)
NETNAME = そよかぜ本館
; キャプチャログ (ワイルドカード可、カレントディレクトリから)
; capture logs (wildcards allowed, relative to the current directory)
LOGFILE = SOYO*.LOG
; コマンドラインのログ名がこれで始まればこのネット / log names of this net begin with
LOGHEAD = SOYO
; アップロード用ファイル / the upload command file
UPFILE  = UP.TXT
; 切り出しファイル / the cut file
CUTFILE = CUT.TXT
; 会員データファイル / the member data file
MEMBER  = ID.DAT
; あなたの ID / your own member ID
USERID  = A00001
; メールのセクション名 (ログに出るとおり) / the mail section as the log shows it
MAILSEC = ﾌﾟﾗｲﾍﾞｰﾄ ﾒｰﾙ
; レスの頭に入る文 ($i ID, $h ハンドル, $b ボード, $a 記事番号, $n 改行, $t タブ)
; header of a reply ($i ID, $h handle, $b board, $a article, $n new line, $t tab)
RESHEAD = $h さんの #$a へのレスです。
; 別ボードへの引用の頭に入る文 / header of a quote posted elsewhere
MOVHEAD = ボード$b #$a の $h さん ($i) の書き込みより
; 署名 ($d 日付, $m 時刻) / signature ($d date, $m time)
SIGNAME = --$n  たろう (A00001)  $d $m
; ログを読んだあとに動かすコマンド ($L ログ名, $U アップファイル)
; command run after reading a log ($L log name, $U upload file)
;CHILD_P = echo $L $U
; CHILD_P の前に確認する / ask before CHILD_P runs
;CHILD_Y = ON
.END
;
.START
NETNAME = そよかぜ別館
LOGFILE = BEKKAN/*.LOG
LOGHEAD = BK
UPFILE  = BEKKAN/UP.TXT
CUTFILE = BEKKAN/CUT.TXT
MEMBER  = BEKKAN/ID.DAT
USERID  = B00010
; 別館のログはメールを "Mail stacks:" でしか示さないので MAILSEC は空
; the annex shows mail only after "Mail stacks:", so MAILSEC stays empty
RESHEAD = $h さん、こんにちは。
SIGNAME = --$n  たろう@別館  $d
.END
"""


def member_file(rows):
    return [f"{pad(i, 6)}   {pad(h, 8)}" for i, h in rows]


def main():
    write("ruko.cfg", CONFIG.splitlines())
    write("SOYO0508.LOG", honkan_0508())
    write("SOYO0509.LOG", honkan_0509())
    write("BEKKAN/BK0509.LOG", bekkan_0509())
    write("ID.DAT", member_file([
        ("SYSOP", "SYSOP"), ("A00001", "たろう"), ("A00002", "じろう"), ("A00003", "はなこ"),
        ("A00004", "MINT"), ("A00005", "ゆき"), ("A00007", "KAZE"),
    ]))
    write("BEKKAN/ID.DAT", member_file([
        ("SYSOP", "SYSOP"), ("B00010", "たろう"), ("B00011", "しおり"),
    ]))
    # The logs are listed oldest first by their last-write time.
    for name, stamp in (("SOYO0508.LOG", "199505082330"), ("SOYO0509.LOG", "199505092130"),
                        ("BEKKAN/BK0509.LOG", "199505092150")):
        subprocess.run(["touch", "-t", stamp, os.path.join(EXAMPLES, name)], check=True)


if __name__ == "__main__":
    sys.exit(main())
