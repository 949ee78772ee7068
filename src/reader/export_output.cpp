// What both exports share: text for the world outside, the net's
// domain, the modes an export takes, messages, progress, and a file put
// in place only when it is whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "platform/codeset.h"
#include "platform/dosfile.h"
#include "platform/dosfile_internal.h"
#include "platform/dosreplace.h"
#include "reader/export.h"

namespace {

constexpr size_t FLUSH_AT = 1 << 20;
constexpr size_t DIRECT_AT = 256 << 10;
constexpr uint64_t KICK_AT = 32 << 20;

mode_t current_umask() {
  mode_t m = umask(0);
  umask(m);
  return m;
}

// The text goes out as it stands (LF line ends), through the file
// layer's own write so that its fault seam reaches it.
void write_out(ExportFile& f, const char* data, size_t size) {
  size_t done = 0;
  while (!f.failed && done < size) {
    ssize_t n = dos_sys_write(f.file->fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      f.failed = true;
      f.error = f.path + ": " + std::strerror(n < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<size_t>(n);
  }
  // The disk is set to work on what is written while the export goes on,
  // so that the flush before the rename waits only for the last of it
  // (a hint: the flush still decides).
  f.written += done;
  if (f.written - f.kicked >= KICK_AT) {
    sync_file_range(f.file->fd, static_cast<off_t>(f.kicked), static_cast<off_t>(f.written - f.kicked),
                    SYNC_FILE_RANGE_WRITE);
    f.kicked = f.written;
  }
}

void flush(ExportFile& f) {
  write_out(f, f.buffer.data(), f.buffer.size());
  f.buffer.clear();
}

}  // namespace

std::string utf8_of(const std::string& sjis) {
  std::string out;
  out.reserve(sjis.size() + sjis.size() / 2);
  append_sjis_as_utf8(out, sjis);
  return out;
}

std::string net_name(const NetDefinition& net) {
  return std::string(net.NETNAME, strnlen(net.NETNAME, sizeof net.NETNAME));
}

std::string net_domain(const NetDefinition& net) {
  static const char HEX[] = "0123456789abcdef";
  std::string d = "net-";
  for (unsigned char c : net_name(net)) {
    d += HEX[c >> 4];
    d += HEX[c & 15];
  }
  return d + ".invalid";
}

unsigned export_file_mode() { return 0666 & ~current_umask(); }
unsigned export_folder_mode() { return 0777 & ~current_umask(); }

void export_error(const std::string& text) {
  std::fprintf(stderr, "ruko: %s\n", text.c_str());
  std::fflush(stderr);
}

void export_progress(const ExportRequest& request, size_t done, size_t all, double megabytes) {
  if (!request.progress) return;
  std::fprintf(stderr, "\r%zu/%zu logs, %.1f MB", done, all, megabytes);
  std::fflush(stderr);
}

void export_progress_messages(const ExportRequest& request, size_t done, size_t all) {
  if (!request.progress) return;
  std::fprintf(stderr, "\r%zu/%zu entries", done, all);
  std::fflush(stderr);
}

void export_progress_end(const ExportRequest& request) {
  if (!request.progress) return;
  std::fputs("\n", stderr);
  std::fflush(stderr);
}

bool export_file_open(ExportFile& f, const std::string& path) {
  f = ExportFile{};
  f.path = path;
  // The replace primitive's side file beside the file's place (a link
  // the member made there is followed, as for the other member files).
  f.file = dos_open_side(path.c_str(), LinkRule::FOLLOW_LINK, f.side);
  if (!f.file) {
    f.failed = true;
    f.error = path + ": " +
              (errno == EINVAL ? std::string("is no ordinary file; it is left as it is")
                               : std::string(std::strerror(errno)));
    return false;
  }
  f.buffer.reserve(FLUSH_AT + 65536);
  return true;
}

void export_file_write(ExportFile& f, const char* data, size_t size) {
  if (f.failed) return;
  // Large pieces go out as they stand, not copied into the buffer first.
  if (size >= DIRECT_AT) {
    flush(f);
    write_out(f, data, size);
    return;
  }
  f.buffer.append(data, size);
  if (f.buffer.size() >= FLUSH_AT) flush(f);
}

bool export_file_commit(ExportFile& f) {
  if (!f.file) return false;
  flush(f);
  if (f.failed) f.file->error = true;
  int r = dos_replace_file(f.file, f.side, f.path.c_str(), LinkRule::FOLLOW_LINK);
  f.file = nullptr;
  if (r != REPLACE_DONE) {
    if (!f.failed) {
      f.failed = true;
      f.error = f.path + ": " +
                (r == REPLACE_NOT_A_FILE ? std::string("is no ordinary file; it is left as it is")
                                         : "cannot be put in place: " + std::string(std::strerror(errno)));
    }
    return false;
  }
  // An export is made to be shared: it takes the umask's mode, not the
  // bits of a file it replaced nor the side file's private ones.
  chmod(dos_replace_target(f.path.c_str(), LinkRule::FOLLOW_LINK).c_str(),
        static_cast<mode_t>(export_file_mode()));
  return true;
}

void export_file_abandon(ExportFile& f) {
  if (f.file) {
    dos_close(f.file);
    f.file = nullptr;
  }
  if (!f.side.empty()) unlink(f.side.c_str());
}

namespace {

uint32_t board_key(size_t net, int board) {
  return static_cast<uint32_t>(net & 0xFFFF) << 16 | static_cast<uint32_t>(board & 0xFFFF);
}

}  // namespace

uint32_t ArticleDates::get(size_t net, int board, int number) const {
  auto b = boards.find(board_key(net, board));
  if (b == boards.end() || number < 0 || static_cast<size_t>(number) >= b->second.size()) return 0;
  return b->second[static_cast<size_t>(number)];
}

void ArticleDates::set(size_t net, int board, int number, uint32_t seconds) {
  if (number < 0 || number > 0xFFFF) return;
  std::vector<uint32_t>& dates = boards[board_key(net, board)];
  if (static_cast<size_t>(number) >= dates.size()) dates.resize(static_cast<size_t>(number) + 1, 0);
  dates[static_cast<size_t>(number)] = seconds;
}
