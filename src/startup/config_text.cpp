// The configuration file's text as both of its readers take it (the
// program's own and the --check one): the bytes read whole, CR before
// LF dropped (and a CR that ends the file), a Ctrl-Z ending it, text
// saved as UTF-8 converted to Shift_JIS, and the lines handed out in the
// 511-byte pieces the file has always been read in.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/codeset.h"
#include "startup/config.h"

namespace {

constexpr char CTRL_Z = 0x1A;
constexpr size_t PIECE_LIMIT = 511;

// The whole file as stored; false with errno set when it cannot be read.
bool read_whole(int fd, std::string& bytes) {
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buf, static_cast<size_t>(n));
  }
}

// Text-mode reading: up to a Ctrl-Z, CR LF as LF, a CR at the very end
// dropped like any line end.
std::string as_text(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); i++) {
    char c = bytes[i];
    if (c == CTRL_Z) break;
    if (c == '\r') {
      bool at_end = i + 1 == bytes.size() || bytes[i + 1] == CTRL_Z;
      if (at_end || bytes[i + 1] == '\n') continue;
    }
    text += c;
  }
  return text;
}

// The first line (from 1) that holds a NUL byte, 0 for none.
int first_nul_line(const std::string& text) {
  int line = 1;
  for (char c : text) {
    if (c == '\0') return line;
    if (c == '\n') line++;
  }
  return 0;
}

}  // namespace

ConfigLoad load_configuration_text(const char* path, ConfigText& out, int* error) {
  out = ConfigText{};
  *error = 0;
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = errno;
    if (errno == ENOENT || errno == ENOTDIR) return CONFIG_MISSING;
    if (errno == EISDIR) return CONFIG_IS_DIRECTORY;
    return CONFIG_UNREADABLE;
  }
  struct stat st;
  ConfigLoad result = CONFIG_LOADED;
  std::string bytes;
  if (fstat(fd, &st) != 0) {
    *error = errno;
    result = CONFIG_UNREADABLE;
  } else if (S_ISDIR(st.st_mode)) {
    result = CONFIG_IS_DIRECTORY;
  } else if (!S_ISREG(st.st_mode)) {
    // A FIFO or a device would be waited for or never end.
    result = CONFIG_NOT_A_FILE;
  } else if (!read_whole(fd, bytes)) {
    *error = errno;
    result = CONFIG_UNREADABLE;
  }
  close(fd);
  if (result != CONFIG_LOADED) return result;
  std::string text = as_text(bytes);
  out.nul_line = first_nul_line(text);
  out.empty = text.find_first_not_of(" \t\r\n") == std::string::npos;
  if (is_utf8_text(text)) {
    out.from_utf8 = true;
    text = codeset_to_sjis(text, "UTF-8", &out.replaced);
  }
  out.text = std::move(text);
  return CONFIG_LOADED;
}

// The pieces dos_gets with a 512-byte buffer would hand out: a line and
// its line feed, or 511 bytes of a longer line.
void for_each_configuration_piece(const std::string& text,
                                  const std::function<void(std::string_view, int, bool)>& each) {
  int line = 1;
  bool continued = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string::npos ? text.size() : lf + 1;
    if (end - start > PIECE_LIMIT) end = start + PIECE_LIMIT;
    std::string_view piece(text.data() + start, end - start);
    each(piece, line, continued);
    bool ends_line = piece.back() == '\n';
    continued = !ends_line;
    if (ends_line) line++;
    start = end;
  }
}
