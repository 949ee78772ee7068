// The outbox manifest and the delivery of pending writings into their
// nets' upload files.
//
// rukoout.rkd (temporary directory) holds groups of writings, one group
// per title list whose writings are not yet in its upload file:
//
//   RUKO-OUTBOX 1
//   GROUP <id>
//   UPFILE <absolute name, hex>
//   BASE - | BASE <size> <hash>       what the upload file held when the
//                                     group's first writings were read
//                                     back from it ("-": no file)
//   W <file name> <type> <R|N> <title text, hex>
//   END
//
// R marks a writing read back from the upload file, N one made since.
// The manifest is always replaced whole (side file, flush, rename), so it
// is never half written.  A writing's number stays taken while a group
// names it.
//
// Delivering a group writes its blocks under a side name beside the
// upload file, then decides by what the upload file holds now:
//   - exactly these blocks: an earlier delivery got that far; done;
//   - what it held when the writings were read back (or still nothing):
//     the new version replaces it;
//   - anything else (the terminal program played and removed it, say):
//     the writings made since are added behind what is there, each only
//     when the file does not already hold its blocks.
// Only then does the group leave the manifest, and only after that are
// the writing files deleted.  A crash at any instant therefore repeats
// at most a step whose result the next try recognises.
#include "compose/outbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <climits>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "compose/editor.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "core/text.h"
#include "logimport/reload.h"
#include "logimport/titlefile.h"
#include "platform/dosfile.h"
#include "platform/dosreplace.h"
#include "platform/filelock.h"
#include "store/store.h"

namespace {

struct OutboxEntry {
  std::string file_name;   // ruko%03d.rkd
  int type_code = 0;
  bool reloaded = false;   // read back from the upload file
  std::string title_text;
  // A writing read back: the fingerprint of its file as the reload made
  // it, so that an edit since is known (0: none known).
  uint64_t read_back_hash = 0;
};

struct OutboxGroup {
  std::string id;
  std::string upfile;      // absolute
  bool base_present = false;
  uint64_t base_size = 0;
  uint64_t base_hash = 0;
  std::vector<OutboxEntry> entries;
  // Where its files lie: the temporary directory (empty), or the prefix
  // of their copies in the state directory.
  std::string files_prefix;
  std::string state_tmp;  // a copied group's temporary directory
  // The edit text the group's last saved writing came from: found again
  // at a start (a crash before it was removed), it is known as saved.
  bool has_edit = false;
  uint64_t edit_size = 0;
  uint64_t edit_hash = 0;
};

// The open title list's group.
OutboxGroup session;
bool in_session = false;
std::vector<std::string> reloaded_names;
std::vector<uint64_t> reloaded_hashes;  // of their files as read back
std::string last_written;  // the manifest text this program wrote last
// The open list's group as the last sync left it on disk; empty after
// any other write of the manifest, so that the next sync reads it again.
std::string synced_session;

int crash_step = 0;
int fault_count = 0;

void fault_point() {
  if (crash_step > 0 && ++fault_count == crash_step) _exit(77);
}

std::string manifest_path() { return std::string(temp_directory) + "rukoout.rkd"; }

uint64_t fingerprint(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string to_hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

bool from_hex(const std::string& hex, std::string& out) {
  out.clear();
  if (hex.size() % 2) return false;
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    int a = value(hex[i]), b = value(hex[i + 1]);
    if (a < 0 || b < 0) return false;
    out += static_cast<char>(a * 16 + b);
  }
  return true;
}

std::string manifest_text(const std::vector<OutboxGroup>& groups) {
  std::string text = "RUKO-OUTBOX 1\r\n";
  char buf[96];
  for (const OutboxGroup& g : groups) {
    text += "GROUP " + g.id + "\r\n";
    text += "UPFILE " + to_hex(g.upfile) + "\r\n";
    if (g.base_present) {
      snprintf(buf, sizeof buf, "BASE %llu %016llx\r\n",
               (unsigned long long)g.base_size, (unsigned long long)g.base_hash);
      text += buf;
    } else {
      text += "BASE -\r\n";
    }
    if (g.has_edit) {
      snprintf(buf, sizeof buf, "EDIT %llu %016llx\r\n", (unsigned long long)g.edit_size,
               (unsigned long long)g.edit_hash);
      text += buf;
    }
    for (const OutboxEntry& e : g.entries) {
      snprintf(buf, sizeof buf, " %d %c ", e.type_code, e.reloaded ? 'R' : 'N');
      text += "W " + e.file_name + buf + to_hex(e.title_text) + "\r\n";
      if (e.read_back_hash) {
        snprintf(buf, sizeof buf, "O %016llx\r\n", (unsigned long long)e.read_back_hash);
        text += buf;
      }
    }
    text += "END\r\n";
  }
  return text;
}

// The groups the manifest holds; a group that is not whole (no END) is
// left out.
std::vector<OutboxGroup> parse_manifest(const std::string& bytes) {
  std::vector<OutboxGroup> groups;
  OutboxGroup g;
  bool open = false;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) break;  // a last line without its end
    std::string line = bytes.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, 6, "GROUP ") == 0) {
      g = OutboxGroup{};
      g.id = line.substr(6);
      open = true;
    } else if (!open) {
      continue;
    } else if (line.compare(0, 7, "UPFILE ") == 0) {
      if (!from_hex(line.substr(7), g.upfile)) open = false;
    } else if (line.compare(0, 5, "BASE ") == 0) {
      unsigned long long size = 0, hash = 0;
      if (line == "BASE -") {
        g.base_present = false;
      } else if (sscanf(line.c_str() + 5, "%llu %llx", &size, &hash) == 2) {
        g.base_present = true;
        g.base_size = size;
        g.base_hash = hash;
      } else {
        open = false;
      }
    } else if (line.compare(0, 2, "O ") == 0) {
      unsigned long long hash = 0;
      if (!g.entries.empty() && sscanf(line.c_str() + 2, "%llx", &hash) == 1)
        g.entries.back().read_back_hash = hash;
    } else if (line.compare(0, 5, "EDIT ") == 0) {
      unsigned long long size = 0, hash = 0;
      if (sscanf(line.c_str() + 5, "%llu %llx", &size, &hash) == 2) {
        g.has_edit = true;
        g.edit_size = size;
        g.edit_hash = hash;
      }
    } else if (line.compare(0, 2, "W ") == 0) {
      char name[32];
      int type = 0;
      char origin = 0;
      int consumed = 0;
      if (sscanf(line.c_str() + 2, "%31s %d %c %n", name, &type, &origin, &consumed) < 3) {
        open = false;
        continue;
      }
      OutboxEntry e;
      e.file_name = name;
      e.type_code = type;
      e.reloaded = origin == 'R';
      if (!from_hex(line.substr(2 + (size_t)consumed), e.title_text)) {
        open = false;
        continue;
      }
      g.entries.push_back(e);
    } else if (line == "END") {
      if (!g.upfile.empty()) groups.push_back(g);
      open = false;
    }
  }
  return groups;
}

std::vector<OutboxGroup> read_manifest() {
  std::string bytes;
  if (!dos_read_whole(manifest_path().c_str(), bytes)) return {};
  return parse_manifest(bytes);
}

// ---- the copy in the state directory ---------------------------------

// The text of a group's entry there: its temporary directory, then the
// group as the manifest has it.
std::string state_text(const OutboxGroup& g, const std::string& tmp) {
  return "RUKO-STATE 1\r\nTMP " + to_hex(tmp) + "\r\n" + manifest_text({g});
}

std::string recipient_name_of(const std::string& file_name) {
  if (file_name.size() < 3) return file_name;
  return file_name.substr(0, file_name.size() - 3) + "id";
}

bool state_unavailable_told = false;

// Keeps the group's copy in the state directory as the group is now:
// its files first, then its entry.  When there is no state directory
// the member is told once that the writings live only in TMP.
void store_state_copy(const OutboxGroup& g) {
  if (outbox_state_directory().empty()) {
    if (!state_unavailable_told && !g.entries.empty()) {
      state_unavailable_told = true;
      tell_state_unavailable();
    }
    return;
  }
  if (g.entries.empty()) {
    outbox_state_forget_group(g.id);
    return;
  }
  std::string tmp = temp_directory;
  std::vector<std::string> files;
  bool ok = true;
  for (const OutboxEntry& e : g.entries) {
    std::string ids = recipient_name_of(e.file_name);
    ok = outbox_state_store_file(g.id, tmp + e.file_name, e.file_name) && ok;
    ok = outbox_state_store_file(g.id, tmp + ids, ids) && ok;
    files.push_back(e.file_name);
    files.push_back(ids);
  }
  // A copy that could not be made whole is not named: TMP still has it.
  if (ok) outbox_state_store_group(g.id, state_text(g, tmp), files);
}

// What the open list's files looked like when they were copied last:
// an edit changes a file but not the manifest.
std::string state_signature_of(const OutboxGroup& g) {
  std::string sig;
  for (const OutboxEntry& e : g.entries) {
    for (const std::string& name : {e.file_name, recipient_name_of(e.file_name)}) {
      struct stat st;
      std::string path = std::string(temp_directory) + name;
      if (stat(path.c_str(), &st) != 0) {
        sig += name + " -\n";
        continue;
      }
      char buf[96];
      snprintf(buf, sizeof buf, " %lld %lld.%09ld\n", (long long)st.st_size,
               (long long)st.st_mtim.tv_sec, (long)st.st_mtim.tv_nsec);
      sig += name + buf;
    }
  }
  return sig + manifest_text({g});
}
std::string stored_state_signature;

void sync_state_copy() {
  std::string sig = state_signature_of(session);
  if (sig == stored_state_signature) return;
  store_state_copy(session);
  stored_state_signature = sig;
}

// Replaces the manifest whole; an empty one is removed.  false when it
// could not be written (the old one stays).
bool write_manifest(const std::vector<OutboxGroup>& groups) {
  synced_session.clear();
  std::string path = manifest_path();
  if (groups.empty()) {
    dos_remove_synced(path.c_str());
    last_written.clear();
    return true;
  }
  std::string text = manifest_text(groups);
  if (dos_replace_whole(path.c_str(), text, LinkRule::REPLACE_NAME) != REPLACE_DONE) return false;
  last_written = text;
  return true;
}

// The manifest's groups with the open title list's group in its place
// (first, and only when it names writings).
std::vector<OutboxGroup> groups_with_session() {
  std::vector<OutboxGroup> groups;
  if (in_session && !session.entries.empty()) groups.push_back(session);
  for (OutboxGroup& g : read_manifest())
    if (!in_session || g.id != session.id) groups.push_back(g);
  return groups;
}

// Removes one group from the manifest.
bool drop_group(const std::string& id) {
  std::vector<OutboxGroup> groups = read_manifest();
  std::vector<OutboxGroup> kept;
  for (OutboxGroup& g : groups)
    if (g.id != id) kept.push_back(g);
  if (kept.size() == groups.size()) return true;
  return write_manifest(kept);
}

// The writings of the title list in index order (the order they were
// made in, whatever view or sort the list shows now), selection marks
// taken off, withdrawn ones kept with their offset.
//
// This runs after every key, so the list is walked only when titles
// were added since the last walk (a new writing comes at the tail and
// advances sequence_counter).  Otherwise the writings found then are
// read again where their records are: sorting and the thread view move
// records between nodes but never move a record, its window or its
// sequence number, and a title of the index never becomes a writing
// (marking and withdrawing keep the kind).
struct KnownWriting {
  const void* record;
  int16_t page;
  uint16_t sequence;
};
std::vector<KnownWriting> known_writings;
const RecordNode* known_list = nullptr;
uint16_t known_counter = 0;
bool known_valid = false;

void forget_known_writings() {
  known_writings.clear();
  known_list = nullptr;
  known_valid = false;
}

void find_known_writings() {
  known_writings.clear();
  for (RecordNode* node = title_list.head; node; node = node->next) {
    const TitleRecord* t = title_of(node);
    if (title_kind(t->type_code) >= TITLE_NEW_POST)
      known_writings.push_back({node->record, node->page, node->sequence});
  }
  known_list = title_list.head;
  known_counter = sequence_counter;
  known_valid = true;
}

std::vector<OutboxEntry> title_list_writings() {
  // The caller's expanded-memory window (the article on screen, say) is
  // mapped again afterwards.
  uint16_t mapped = ems_mapped;
  if (!known_valid || known_list != title_list.head || known_counter != sequence_counter)
    find_known_writings();
  std::vector<std::pair<int, OutboxEntry>> numbered;
  for (const KnownWriting& w : known_writings) {
    ems_map(w.page);  // as title_of does: the heap needs no mapping
    const TitleRecord* t = static_cast<const TitleRecord*>(w.record);
    int type = title_unselected(t->type_code);
    OutboxEntry e;
    e.file_name.assign(t->file_name, strnlen(t->file_name, sizeof t->file_name));
    e.type_code = type;
    e.title_text.assign(t->title_text, strnlen(t->title_text, sizeof t->title_text));
    for (size_t i = 0; i < reloaded_names.size(); ++i) {
      if (reloaded_names[i] != e.file_name) continue;
      e.reloaded = true;
      e.read_back_hash = reloaded_hashes[i];
    }
    numbered.emplace_back(w.sequence, e);
  }
  if (mapped != 100) ems_map(mapped);
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<OutboxEntry> entries;
  for (auto& n : numbered) entries.push_back(n.second);
  return entries;
}

std::string new_group_id() {
  static unsigned serial = 0;
  char id[64];
  snprintf(id, sizeof id, "%lx-%lx-%u", (unsigned long)time(nullptr),
           (unsigned long)getpid(), ++serial);
  return id;
}

int writing_number_of_name(const std::string& name) {
  if (name.size() < 7 || name.compare(0, 4, "ruko") != 0) return -1;
  if (name[4] < '0' || name[4] > '9') return 0;
  return static_cast<int>(read_decimal(text_field(name, 4), INT_MAX));
}

struct LockHold {
  std::string path;
  ~LockHold() { file_lock_release(path.c_str()); }
};

// Replaces the group's entry in the manifest by the entries that stay
// pending (none: the group goes).
bool keep_pending(const OutboxGroup& g, const std::vector<OutboxEntry>& pending) {
  OutboxGroup rest = g;
  rest.entries = pending;
  if (!g.files_prefix.empty()) {
    // A group from the state directory: its entry there is what waits.
    std::vector<std::string> files;
    for (const OutboxEntry& e : pending) {
      files.push_back(e.file_name);
      files.push_back(recipient_name_of(e.file_name));
    }
    if (pending.empty()) {
      outbox_state_forget_group(g.id);
      return true;
    }
    return outbox_state_store_group(g.id, state_text(rest, g.state_tmp), files);
  }
  // The copy follows: what was delivered must not come again from it.
  store_state_copy(rest);
  std::vector<OutboxGroup> groups = read_manifest();
  std::vector<OutboxGroup> kept;
  bool found = false;
  for (OutboxGroup& m : groups) {
    if (m.id != g.id) {
      kept.push_back(m);
      continue;
    }
    found = true;
    if (!pending.empty()) {
      kept.push_back(m);
      kept.back().entries = pending;
    }
  }
  if (!found && !pending.empty()) {
    kept.insert(kept.begin(), g);
    kept.front().entries = pending;
  }
  if (!found && pending.empty()) return true;
  return write_manifest(kept);
}

// The fingerprint of a writing's file as it lies now.
uint64_t file_hash(const OutboxGroup& g, const OutboxEntry& e) {
  std::string bytes;
  std::string path = (g.files_prefix.empty() ? std::string(temp_directory) : g.files_prefix) +
                     e.file_name;
  if (!dos_read_whole(path.c_str(), bytes)) return 0;
  return fingerprint(bytes);
}

// The blocks of a group as they would go into the upload file, each
// writing's span and state.
struct StagedGroup {
  std::string blocks;
  std::vector<size_t> starts, ends;
  std::vector<WritingState> states;
  std::vector<std::vector<std::string>> files;  // used up once delivered
  bool failed = false;
};

// Writes the group's blocks into a side file beside the upload file
// (opened by the caller) and reads them back as they lie on disk.
StagedGroup stage_group(const OutboxGroup& g, DosFile* up, const std::string& side) {
  StagedGroup st;
  for (const OutboxEntry& e : g.entries) {
    st.files.emplace_back();
    st.starts.push_back((size_t)dos_tell(up));
    st.states.push_back(write_writing_blocks(
        up, g.files_prefix.empty() ? temp_directory : g.files_prefix.c_str(), e.type_code,
        e.title_text.c_str(), e.file_name.c_str(), st.files.back()));
    st.ends.push_back((size_t)dos_tell(up));
  }
  st.failed = dos_error(up);
  if (dos_close(up) != 0) st.failed = true;
  if (!st.failed && !dos_read_whole(side.c_str(), st.blocks)) st.failed = true;
  return st;
}

}  // namespace

DeliveryAction decide_delivery(const DeliveryFacts& f) {
  // A writing read back from the upload file whose file is gone or
  // broken: only the upload file still holds it, so nothing of the
  // group may be written over it.
  if (f.reloaded_damaged) return DeliveryAction::HOLD;
  if (f.present && f.holds_exactly_blocks) return DeliveryAction::ALREADY_THERE;
  if (f.matches_base) {
    if (f.all_withdrawn) return f.present ? DeliveryAction::REMOVE : DeliveryAction::NOTHING;
    if (f.blocks_empty && !f.any_withdrawn) return DeliveryAction::NOTHING;
    return DeliveryAction::REPLACE;
  }
  return DeliveryAction::APPEND_NEW;
}

namespace {

// Carries out a decision on the upload file (HOLD is no action).  false
// when the upload file could not be changed.
bool apply_delivery(DeliveryAction action, const OutboxGroup& g, const StagedGroup& st,
                    const std::string& now, const std::string& target, GroupOutcome& out) {
  const char* upfile = g.upfile.c_str();
  switch (action) {
    case DeliveryAction::HOLD:
    case DeliveryAction::ALREADY_THERE:
    case DeliveryAction::NOTHING:
      return true;
    case DeliveryAction::REMOVE:
      // Every writing withdrawn by the member: no upload file remains.
      return dos_remove_synced(target.c_str()) == 0;
    case DeliveryAction::REPLACE:
      return dos_replace_whole(upfile, st.blocks, LinkRule::FOLLOW_LINK) == REPLACE_DONE;
    case DeliveryAction::APPEND_NEW: {
      std::string added;
      for (size_t i = 0; i < g.entries.size(); ++i) {
        const OutboxEntry& e = g.entries[i];
        if (st.states[i] != WritingState::SOUND) continue;
        // A writing read back went with the upload file as it was; one
        // the member edited since goes again, in the member's version.
        bool edited = e.reloaded && e.read_back_hash && file_hash(g, e) != e.read_back_hash;
        if (e.reloaded && !edited) continue;
        std::string block = st.blocks.substr(st.starts[i], st.ends[i] - st.starts[i]);
        if (block.empty() || now.find(block) != std::string::npos) continue;
        added += block;
        if (edited) out.edited_added.push_back(e.file_name);
      }
      if (added.empty()) return true;
      return dos_replace_whole(upfile, now + added, LinkRule::FOLLOW_LINK) == REPLACE_DONE;
    }
  }
  return true;
}

// Delivers one group (see the comment at the top): stages its blocks,
// decides by what the upload file holds now, acts, and lets go of what
// was delivered.  What the member must be told goes to the caller.
GroupOutcome deliver_group(const OutboxGroup& g) {
  GroupOutcome out;
  if (g.entries.empty()) {
    out.done = drop_group(g.id);
    return out;
  }
  const char* upfile = g.upfile.c_str();
  if (file_lock_acquire(upfile) == FileLock::BUSY) {
    out.problem = GroupProblem::IN_USE;
    return out;
  }
  LockHold hold{g.upfile};
  out.problem = GroupProblem::UNWRITABLE;
  if (dos_write_protected(upfile)) return out;
  std::string side;
  DosFile* up = dos_open_side(upfile, LinkRule::FOLLOW_LINK, side);
  if (!up) return out;
  StagedGroup st = stage_group(g, up, side);
  if (st.failed) {
    dos_remove(side.c_str());
    return out;
  }
  fault_point();
  DeliveryFacts facts;
  std::vector<OutboxEntry> pending;
  bool any_sound = false;
  for (size_t i = 0; i < g.entries.size(); ++i) {
    if (st.states[i] == WritingState::DAMAGED) {
      pending.push_back(g.entries[i]);
      out.damaged.push_back(g.entries[i].file_name);
      if (g.entries[i].reloaded) facts.reloaded_damaged = true;
    } else if (st.states[i] == WritingState::WITHDRAWN) {
      facts.any_withdrawn = true;
    } else {
      any_sound = true;
    }
  }
  facts.all_withdrawn = facts.any_withdrawn && !any_sound && pending.empty();
  facts.blocks_empty = st.blocks.empty();
  std::string target = dos_final_target(upfile);
  std::string now;
  facts.present = dos_read_whole(target.c_str(), now);
  facts.holds_exactly_blocks = facts.present && now == st.blocks;
  facts.matches_base = facts.present == g.base_present &&
                       (!facts.present ||
                        (now.size() == g.base_size && fingerprint(now) == g.base_hash));
  DeliveryAction action = decide_delivery(facts);
  dos_remove(side.c_str());  // the staged blocks are read; the actions write anew
  if (action == DeliveryAction::HOLD) {
    out.problem = GroupProblem::DAMAGED;
    return out;
  }
  bool ok = apply_delivery(action, g, st, now, target, out);
  if (!ok) return out;
  fault_point();
  out.problem = pending.empty() ? GroupProblem::NONE : GroupProblem::DAMAGED;
  // Until the manifest lets the writings go, their files are their only
  // proof; a manifest that cannot be rewritten keeps them (the next try
  // finds the upload file done and finishes).
  out.done = pending.empty();
  if (!keep_pending(g, pending)) return out;
  fault_point();
  for (size_t i = 0; i < g.entries.size(); ++i) {
    if (st.states[i] == WritingState::DAMAGED) continue;
    for (const std::string& path : st.files[i]) {
      dos_remove(path.c_str());
      fault_point();
    }
  }
  return out;
}

// The net whose upload file a group is for, by name; nullptr when no
// net of the configuration has it.
std::string net_name_of_upfile(const std::string& upfile) {
  uint16_t mapped = ems_mapped;
  std::string name;
  for (RecordNode* n = net_list.head; n && name.empty(); n = n->next) {
    const NetDefinition* net = net_of(n);
    if (outbox_upfile_of(net) == upfile)
      name.assign(net->NETNAME, strnlen(net->NETNAME, sizeof net->NETNAME));
  }
  if (mapped != 100) ems_map(mapped);
  return name;
}

// A writing read back and edited, whose upload file was sent (or
// changed) meanwhile: the member's version went in behind what is there.
void tell_edits_added(const GroupOutcome& out) {
  for (const std::string& file : out.edited_added) {
    char text[160];
    snprintf(text, sizeof text, "送信済みの書き込み【%s】を直した版も送ります", file.c_str());
    int width = (int)strlen(text);
    clear_span(1, 80, 22);
    put_text(width >= 78 ? 1 : 1 + (80 - width) / 2, 22, text, ATTR_NORMAL);
    wait_any_key();
  }
}

// Tells the member what stopped a group.  At start-up no net is open,
// so the net is named.
void tell_group_problem(const OutboxGroup& g, const GroupOutcome& out, bool name_net) {
  if (out.problem == GroupProblem::NONE) return;
  std::string name = name_net ? net_name_of_upfile(g.upfile) : std::string();
  switch (out.problem) {
    case GroupProblem::NONE:
      break;
    case GroupProblem::IN_USE:
      tell_file_in_use(g.upfile.c_str());
      break;
    case GroupProblem::UNWRITABLE:
      report_upload_unwritable(name.c_str());
      break;
    case GroupProblem::DAMAGED:
      for (const std::string& file : out.damaged) tell_damaged_writing(name.c_str(), file.c_str());
      break;
  }
}

// The name as the member should read it: at most 40 bytes, cut at a
// directory separator from the end when longer.
std::string shown_name(const char* path) {
  std::string name = path;
  if (name.size() <= 40) return name;
  size_t slash = name.find('/', name.size() - 37);
  if (slash == std::string::npos) slash = name.rfind('/');
  return "..." + name.substr(slash == std::string::npos ? 0 : slash);
}

}  // namespace

void tell_damaged_writing(const char* net_name, const char* file_name) {
  char text[160];
  if (net_name && *net_name)
    snprintf(text, sizeof text, "%s：書き込み【%s】が壊れているので送れません", net_name,
             file_name);
  else
    snprintf(text, sizeof text, "書き込み【%s】が壊れているので送れません", file_name);
  int width = (int)strlen(text);
  clear_span(1, 80, 22);
  put_text(width >= 78 ? 1 : 1 + (80 - width) / 2, 22, text, ATTR_NORMAL);
  wait_any_key();
}

void tell_state_unavailable() {
  clear_span(1, 80, 22);
  put_text(12, 22, "書き込みはテンポラリディレクトリにだけ保存されます", ATTR_NORMAL);
  wait_any_key();
}

void tell_file_in_use(const char* path) {
  char text[160];
  snprintf(text, sizeof text, "【%s】は他のＲＵＫＯが使用中です",
           shown_name(path).c_str());
  int width = (int)strlen(text);
  clear_span(1, 80, 22);
  put_text(width >= 78 ? 1 : 1 + (80 - width) / 2, 22, text, ATTR_NORMAL);
  wait_any_key();
  clear_span(1, 80, 22);
}

std::string outbox_upfile_of(const NetDefinition* net) {
  std::string name(net->UPFILE, strnlen(net->UPFILE, sizeof net->UPFILE));
  if (name.empty() || name[0] == '/') return name;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return name;
  return std::string(cwd) + "/" + name;
}

namespace {

// true when a waiting writing cannot give its blocks: its file is gone or
// lacks its header.
bool entry_damaged(const OutboxEntry& e) {
  if (title_is_withdrawn(e.type_code)) return false;
  DosFile* f = dos_open((std::string(temp_directory) + e.file_name).c_str(), "r");
  if (!f) return true;
  char line[DOS_LINE_BUFFER];
  int lines = 0;
  while (lines < 5 && dos_gets(line, sizeof line, f)) ++lines;
  dos_close(f);
  return lines < 5;
}

// Groups of earlier programs held back by a damaged writing come into
// the open title list of their net, so that the member sees what waits
// and can withdraw (D) the damaged ones: their writings made since are
// listed again (damaged or not), a damaged one read back is listed
// beside the sound copy the import read back from the upload file again;
// the sound ones read back are that copy already and go.
void adopt_damaged_groups() {
  std::vector<OutboxGroup> groups = read_manifest();
  std::vector<OutboxGroup> kept;
  std::vector<std::string> adopted_ids;
  for (OutboxGroup& g : groups) {
    bool damaged = false;
    if (g.id != session.id && g.upfile == session.upfile)
      for (const OutboxEntry& e : g.entries) damaged = damaged || entry_damaged(e);
    if (!damaged) {
      kept.push_back(g);
      continue;
    }
    adopted_ids.push_back(g.id);
    for (const OutboxEntry& e : g.entries) {
      bool broken = entry_damaged(e);
      std::string data = std::string(temp_directory) + e.file_name;
      if (title_is_withdrawn(e.type_code) || (e.reloaded && !broken)) {
        dos_remove(data.c_str());
        dos_remove((std::string(temp_directory) + recipient_name_of(e.file_name)).c_str());
        continue;
      }
      int number = writing_number_of_name(e.file_name);
      if (number > 0) append_writing_title(e.type_code, e.title_text.c_str(), number);
    }
  }
  if (adopted_ids.empty()) return;
  write_manifest(kept);
  for (const std::string& id : adopted_ids) outbox_state_forget_group(id);
}

}  // namespace

void outbox_begin(NetDefinition* net) {
  forget_known_writings();
  session = OutboxGroup{};
  session.id = new_group_id();
  session.upfile = outbox_upfile_of(net);
  std::string now;
  UploadReadBack& read = upload_read_back;
  if (read.read && read.upfile == std::string(net->UPFILE, strnlen(net->UPFILE, sizeof net->UPFILE))) {
    // What the reload read, not what the file holds by now: a change in
    // between is a change, and the writings made since are added to it.
    session.base_present = read.present;
    now = read.bytes;
  } else {
    session.base_present = dos_read_whole(dos_final_target(session.upfile.c_str()).c_str(), now);
  }
  session.base_size = now.size();
  session.base_hash = fingerprint(now);
  if (read.read && read.keep_as_is) {
    // Blocks that could not be read back live only in the upload file:
    // it is never replaced, only added to.
    session.base_present = true;
    session.base_size = UINT64_MAX;
  }
  read = UploadReadBack{};
  reloaded_names.clear();
  reloaded_hashes.clear();
  in_session = true;
  for (const OutboxEntry& e : title_list_writings()) {
    std::string bytes;
    dos_read_whole((std::string(temp_directory) + e.file_name).c_str(), bytes);
    reloaded_names.push_back(e.file_name);
    reloaded_hashes.push_back(fingerprint(bytes));
  }
  outbox_sync();
  adopt_damaged_groups();
  outbox_sync();
}

bool outbox_sync() {
  if (!in_session) return true;
  session.entries = title_list_writings();
  // This runs after every key: when the open list's writings are as the
  // last sync left them on disk, the manifest is not read again.
  std::string mine = manifest_text({session});
  if (!synced_session.empty() && mine == synced_session) {
    sync_state_copy();
    return true;
  }
  std::vector<OutboxGroup> groups = groups_with_session();
  bool unchanged = !last_written.empty() && manifest_text(groups) == last_written;
  std::string bytes;
  bool nothing = groups.empty() && last_written.empty() &&
                 !dos_read_whole(manifest_path().c_str(), bytes);
  if (!unchanged && !nothing && !write_manifest(groups)) return false;
  synced_session = mine;
  sync_state_copy();
  return true;
}

void outbox_end() {
  forget_known_writings();
  stored_state_signature.clear();
  synced_session.clear();
  in_session = false;
  session = OutboxGroup{};
  reloaded_names.clear();
}

void outbox_note_saved_edit_text() {
  if (!in_session) return;
  std::string text;
  if (!dos_read_whole(edit_text_path(), text) || text.empty()) return;
  session.has_edit = true;
  session.edit_size = text.size();
  session.edit_hash = fingerprint(text);
}

namespace {

// An edit text left by a program that ended after its writing was saved
// (the manifest names it) but before the text was removed: it is no
// unsaved text, and offering it back would send the writing twice.
void drop_saved_edit_text() {
  std::string text;
  if (!dos_read_whole(edit_text_path(), text) || text.empty()) return;
  std::vector<OutboxGroup> groups = read_manifest();
  std::string dir = outbox_state_directory();
  for (const std::string& id : outbox_state_groups()) {
    std::string bytes;
    if (!dos_read_whole((dir + id + ".grp").c_str(), bytes)) continue;
    if (bytes.find("\nTMP " + to_hex(temp_directory) + "\r") == std::string::npos) continue;
    for (OutboxGroup& g : parse_manifest(bytes)) groups.push_back(g);
  }
  for (const OutboxGroup& g : groups) {
    if (g.has_edit && g.edit_size == text.size() && g.edit_hash == fingerprint(text)) {
      dos_remove_synced(edit_text_path());
      return;
    }
  }
}

}  // namespace

bool outbox_deliver_all(NetDefinition* net) {
  // At start-up, before any group leaves the manifest.
  if (!net && !in_session) drop_saved_edit_text();
  bool implicit = false;
  if (!in_session && net && title_list.head) {
    // A title list that did not open the outbox (none read back).
    outbox_begin(net);
    reloaded_names.clear();
    session.entries = title_list_writings();
    implicit = true;
  }
  if (in_session) outbox_sync();
  std::string upfile = net ? outbox_upfile_of(net) : std::string();
  bool pending = false;
  std::vector<OutboxGroup> groups = groups_with_session();
  for (const OutboxGroup& g : groups) {
    GroupOutcome out = deliver_group(g);
    tell_group_problem(g, out, net == nullptr);
    tell_edits_added(out);
    bool delivered = out.problem == GroupProblem::NONE;
    if (delivered || out.problem == GroupProblem::DAMAGED) {
      // What was delivered left the open list's group; what stays is
      // in the manifest under this group.
      if (in_session && g.id == session.id) {
        session.entries.clear();
        synced_session.clear();
      }
    }
    // Damaged writings do not keep the net closed: its title list shows
    // them (see adopt_damaged_groups), where the member can withdraw them.
    if (!delivered && out.problem != GroupProblem::DAMAGED && !upfile.empty() &&
        g.upfile == upfile)
      pending = true;
  }
  if (implicit) outbox_end();
  return !pending;
}

void outbox_deliver_state() {
  std::string dir = outbox_state_directory();
  if (dir.empty()) return;
  // One start at a time delivers from it.
  int lock = outbox_state_lock();
  if (lock < 0) return;
  // Groups the manifest of this TMP still holds were just tried from it.
  std::vector<OutboxGroup> here = read_manifest();
  for (const std::string& id : outbox_state_groups()) {
    bool tried = false;
    for (const OutboxGroup& g : here) tried = tried || g.id == id;
    if (tried) continue;
    std::string bytes;
    if (!dos_read_whole((dir + id + ".grp").c_str(), bytes)) continue;
    std::string tmp;
    size_t at = bytes.find("\nTMP ");
    size_t end = at == std::string::npos ? at : bytes.find('\r', at + 5);
    if (end == std::string::npos || !from_hex(bytes.substr(at + 5, end - at - 5), tmp)) continue;
    // A program still running on that temporary directory owns it.
    if (tmp != temp_directory && outbox_temp_directory_in_use(tmp)) continue;
    for (OutboxGroup& g : parse_manifest(bytes)) {
      if (g.id != id) continue;
      g.files_prefix = dir + id + ".";
      g.state_tmp = tmp;
      GroupOutcome out = deliver_group(g);
      tell_group_problem(g, out, true);
      tell_edits_added(out);
    }
  }
  outbox_state_unlock(lock);
}

int outbox_free_number(int from) {
  std::vector<OutboxGroup> groups = read_manifest();
  int n = from;
  for (bool moved = true; moved;) {
    moved = false;
    for (const OutboxGroup& g : groups) {
      // The open list's own writings (some adopted from earlier groups,
      // with any numbers) hold their numbers too.
      const std::vector<OutboxEntry>& entries =
          in_session && g.id == session.id ? session.entries : g.entries;
      for (const OutboxEntry& e : entries)
        if (writing_number_of_name(e.file_name) == n) {
          n++;
          moved = true;
        }
    }
  }
  return n;
}

void outbox_wire_numbering() { writing_number_taken_check = outbox_free_number; }

void outbox_crash_at(int step) {
  crash_step = step;
  fault_count = 0;
}
