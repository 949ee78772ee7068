// The archive as one mbox file (the "mboxrd" form: a body line that
// starts with "From ", after any number of ">", gets one ">" more), one
// message per article, mail and listing, in UTF-8 with LF line ends.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/settings.h"
#include "reader/export.h"
#include "reader/export_entries.h"

namespace {

const char* const WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int weekday(const EntryDate& d) {
  // Sakamoto's rule; the date is checked for its ranges already.
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int y = d.year - (d.month < 3);
  return (y + y / 4 - y / 100 + y / 400 + t[d.month - 1] + d.day) % 7;
}

std::string rfc5322_date(const EntryDate& d) {
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0900", WEEKDAYS[weekday(d)],
                d.day, MONTHS[d.month - 1], d.year, d.hour, d.minute, d.second);
  return text;
}

// The date of the separator line, as asctime writes it.
std::string separator_date(const EntryDate& d) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %04d", WEEKDAYS[weekday(d)],
                MONTHS[d.month - 1], d.day, d.hour, d.minute, d.second, d.year);
  return text;
}

std::string stamp(const EntryDate& d) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", d.year, d.month, d.day, d.hour,
                d.minute, d.second);
  return text;
}

bool plain_ascii(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c >= 0x7F) return false;
  return true;
}

// Text of a message ID or an address's local part: letters, digits and
// the few signs that need no quoting; any other byte as "=XX".
std::string id_text(const std::string& s) {
  static const char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::strchr("!#$%&'*+-/?^_`{|}~", c)) {
      out += static_cast<char>(c);
    } else if (c == '.' && !out.empty() && out.back() != '.') {
      out += '.';
    } else {
      out += '=';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out.empty() ? "unknown" : out;
}

void base64(std::string& out, const char* p, size_t n) {
  static const char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < n; i += 3) {
    unsigned v = static_cast<unsigned char>(p[i]) << 16;
    if (i + 1 < n) v |= static_cast<unsigned char>(p[i + 1]) << 8;
    if (i + 2 < n) v |= static_cast<unsigned char>(p[i + 2]);
    out += B64[v >> 18 & 63];
    out += B64[v >> 12 & 63];
    out += i + 1 < n ? B64[v >> 6 & 63] : '=';
    out += i + 2 < n ? B64[v & 63] : '=';
  }
}

// UTF-8 text as encoded words of at most 75 characters, never splitting
// a character, folded onto lines of their own.
std::string encoded_words(const std::string& utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t end = i;
    while (end < utf8.size()) {
      size_t next = end + 1;
      while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80) next++;
      if (next - i > 45) break;
      end = next;
    }
    if (end == i) end = i + 1;
    if (!out.empty()) out += "\n ";
    out += "=?UTF-8?B?";
    base64(out, utf8.data() + i, end - i);
    out += "?=";
    i = end;
  }
  return out;
}

// An unstructured header's text: as it stands when it is plain ASCII,
// else encoded words.
std::string header_text(const std::string& sjis) {
  if (plain_ascii(sjis)) return sjis;
  return encoded_words(utf8_of(sjis));
}

// A display name: a quoted string when it is plain ASCII.
std::string display_name(const std::string& sjis) {
  if (plain_ascii(sjis)) {
    std::string q = "\"";
    for (char c : sjis) {
      if (c == '"' || c == '\\') q += '\\';
      q += c;
    }
    return q + "\"";
  }
  return encoded_words(utf8_of(sjis));
}

// The body: CR-less rows in UTF-8, "From " lines quoted once more.
void put_body(std::string& out, const std::string& sjis_body) {
  std::string body = utf8_of(sjis_body);
  size_t pos = 0;
  while (pos < body.size()) {
    size_t nl = body.find('\n', pos);
    size_t end = nl == std::string::npos ? body.size() : nl;
    size_t q = pos;
    while (q < end && body[q] == '>') q++;
    if (end - q >= 5 && body.compare(q, 5, "From ") == 0) out += '>';
    out.append(body, pos, end - pos);
    out += '\n';
    pos = end + 1;
  }
}

std::string article_message_id(const ExportEntry& e, const EntryDate& d, const std::string& domain) {
  return "<" + std::to_string(e.board) + "." + std::to_string(e.number) + "." + stamp(d) + "@" +
         domain + ">";
}

}  // namespace

int export_mbox(const ExportRequest& request) {
  ExportFile out;
  if (!export_file_open(out, request.path)) {
    export_error(out.error);
    return 2;
  }
  // The date of the last article written under each board and number:
  // the same article met again in a later log is passed over, and a
  // reply finds the date its article's Message-ID holds.
  ArticleDates article_dates;
  std::string message;
  std::string error;
  size_t all = 0, done = 0;
  double megabytes = 0;
  // Every net's index brought up to date first, so that the progress
  // line after it counts what the export itself reads.
  std::vector<ArchiveIndex> indexes(request.nets.size());
  for (size_t n = 0; n < request.nets.size(); n++) {
    if (!open_net_archive(*request.nets[n], request.progress, indexes[n], error)) {
      export_file_abandon(out);
      export_error(error);
      export_error(request.path + ": not written");
      return 2;
    }
    all += indexes[n].logs.size();
  }
  bool ok = true;
  for (size_t n = 0; n < request.nets.size() && ok; n++) {
    const NetDefinition& net = *request.nets[n];
    std::string domain = net_domain(net);
    const ArchiveIndex& index = indexes[n];
    for (size_t log = 0; log < index.logs.size(); log++) {
      auto take = [&](ExportEntry& e) {
        std::string id;
        if (e.kind == EntryKind::ARTICLE) {
          id = article_message_id(e, e.date, domain);
          uint32_t seconds = seconds_of(e.date);
          if (article_dates.get(n, e.board, e.number) == seconds) return;
          article_dates.set(n, e.board, e.number, seconds);
        } else {
          id = "<" + id_text(e.log_name) + "." + std::to_string(e.offset) + "@" + domain + ">";
        }
        message.clear();
        message += "From " + id_text(e.sender_id) + "@" + domain + " " + separator_date(e.date) + "\n";
        message += "From: " + display_name(e.handle) + " <" + id_text(e.sender_id) + "@" + domain + ">\n";
        message += "Date: " + rfc5322_date(e.date) + "\n";
        message += "Subject: " + header_text(e.subject) + "\n";
        message += "Message-ID: " + id + "\n";
        if (e.reply_to >= 0) {
          uint32_t parent = article_dates.get(n, e.board, e.reply_to);
          if (parent) {
            ExportEntry p;
            p.board = e.board;
            p.number = e.reply_to;
            std::string pid = article_message_id(p, date_of_seconds(parent), domain);
            message += "In-Reply-To: " + pid + "\n";
            message += "References: " + pid + "\n";
          }
        }
        message += "X-Board: " + header_text(e.board_name) + "\n";
        // A log's name is the file system's (UTF-8), not Shift_JIS.
        message += "X-Ruko-Log: " +
                   (plain_ascii(e.log_name) ? e.log_name : encoded_words(e.log_name)) + "\n";
        message += "MIME-Version: 1.0\n";
        message += "Content-Type: text/plain; charset=UTF-8\n";
        message += "Content-Transfer-Encoding: 8bit\n\n";
        put_body(message, e.body);
        message += "\n";
        export_file_write(out, message);
      };
      LogRead r = read_log_entries(index, log, take, error);
      if (r == LogRead::SKIPPED) export_error(error + ": left out of the export");
      if (r == LogRead::FAILED) {
        ok = false;
        break;
      }
      if (out.failed) {
        ok = false;
        break;
      }
      done++;
      megabytes += static_cast<double>(index.logs[log].size) / (1 << 20);
      export_progress(request, done, all, megabytes);
    }
  }
  export_progress_end(request);
  if (!ok) {
    export_file_abandon(out);
    export_error(out.failed ? out.error : error);
    export_error(request.path + ": not written");
    return 2;
  }
  if (!export_file_commit(out)) {
    export_error(out.error);
    export_error(request.path + ": not written");
    return 2;
  }
  return 0;
}
