// The member table: member IDs and handles, kept up to date from the logs.
//
// The table is a member-shaped record list whose records may lie in the
// expanded-memory member area; every access maps the record's window in
// first (member_of).  The change list collects the new members and the
// handle changes of one import and lives on the heap.
#include "logimport/members.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/screen.h"
#include "console/widgets.h"
#include "core/settings.h"
#include "platform/dosreplace.h"
#include "platform/dosfile.h"

RecordList member_table;
RecordList change_list;

namespace {

const char SYSOP_LINE[] = "SYSOP    SYSOP   \n";
const char MEMBER_FILE_LOCKED[] = "会員データファイルが書き込み禁止です";

}  // namespace

// An index from ID to the first node with that ID, one for the table
// and one for the change list: every sender of a log is looked up, and
// a walk through thousands of members for each would dominate the
// import.  It follows appends by itself; anything that frees nodes or
// moves records between them drops it, and the next lookup rebuilds it.
struct IdIndex {
  RecordNode* head = nullptr;
  RecordNode* last = nullptr;  // last node taken in
  uint32_t drops = 0;          // member_nodes_dropped when built
  // Open addressing over packed IDs, linear probing, at most half full.
  // Key 0 marks a free slot; the empty ID, which packs to 0, is kept
  // apart in `empty_id`.  A slot holds where its node's record lies as
  // well, so that a lookup reads one slot and the record, not the node.
  struct Slot {
    uint64_t key;
    RecordNode* node;
    void* record;
    int16_t page;
  };
  std::vector<Slot> slots;
  size_t used = 0;
  RecordNode* empty_id = nullptr;
  // One bit per group of IDs, set for every ID taken in: an ID whose bit
  // is clear is not there, found without touching the slots (the change
  // list is asked about every sender and holds few of them).
  uint64_t present[8] = {};
};

namespace {

// An ID (at most 7 bytes before its zero) packed into one number, the
// key of the index: no text is built or hashed as a string per lookup.
// Byte k of the ID is byte k of the number, up to the first zero.
uint64_t id_key(const MemberRecord& r) {
  uint64_t key = 0;
  for (size_t k = 0; k < 7 && k < sizeof r.id && r.id[k]; k++)
    key |= uint64_t{static_cast<unsigned char>(r.id[k])} << (8 * k);
  return key;
}
IdIndex table_index, change_index;

void drop_index(IdIndex& ix) {
  ix.head = nullptr;
  ix.last = nullptr;
  ix.slots.clear();
  ix.used = 0;
  std::memset(ix.present, 0, sizeof ix.present);
  ix.empty_id = nullptr;
}

size_t slot_of(uint64_t key, size_t mask) {
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

// The bit of `present` that stands for the key (other bits of the same
// product than the slot's).
unsigned present_bit(uint64_t key) {
  return static_cast<unsigned>((key * 0x9E3779B97F4A7C15ull) >> 55);  // 0 to 511
}

bool may_hold(const IdIndex& ix, uint64_t key) {
  unsigned bit = present_bit(key);
  return (ix.present[bit / 64] >> (bit % 64)) & 1;
}

// Takes a node in unless its ID is there already (the first one counts).
void index_add(IdIndex& ix, uint64_t key, RecordNode* n) {
  if (key == 0) {
    if (!ix.empty_id) ix.empty_id = n;
    return;
  }
  if ((ix.used + 1) * 2 > ix.slots.size()) {
    std::vector<IdIndex::Slot> old = std::move(ix.slots);
    size_t size = old.empty() ? 1024 : old.size() * 2;
    ix.slots.assign(size, IdIndex::Slot{0, nullptr, nullptr, -1});
    ix.used = 0;
    for (const IdIndex::Slot& slot : old)
      if (slot.key) index_add(ix, slot.key, slot.node);
  }
  size_t mask = ix.slots.size() - 1;
  for (size_t i = slot_of(key, mask);; i = (i + 1) & mask) {
    IdIndex::Slot& slot = ix.slots[i];
    if (slot.key == key) return;
    if (slot.key == 0) {
      slot = IdIndex::Slot{key, n, n->record, n->page};
      ix.used++;
      unsigned bit = present_bit(key);
      ix.present[bit / 64] |= uint64_t{1} << (bit % 64);
      return;
    }
  }
}

// The slot of the ID's first node, or nullptr (not for the empty ID).
const IdIndex::Slot* index_find(const IdIndex& ix, uint64_t key) {
  if (ix.slots.empty()) return nullptr;
  size_t mask = ix.slots.size() - 1;
  for (size_t i = slot_of(key, mask);; i = (i + 1) & mask) {
    const IdIndex::Slot& slot = ix.slots[i];
    if (slot.key == key) return &slot;
    if (slot.key == 0) return nullptr;
  }
}

IdIndex& index_of(RecordNode* const& head) {
  return &head == &member_table.head ? table_index : change_index;
}

// Appends a record to the list given by head and tail and fills it with
// the candidate, the list placed as `placement` says.
MemberRecord* append_to(RecordNode*& head, RecordNode*& tail,
                        const MemberRecord& m, MemberPlacement placement) {
  RecordNode* n = new_member_node(tail, placement);
  if (head == nullptr) head = n;
  tail = n;
  MemberRecord* r = member_of(n);
  *r = m;
  return r;
}

// Frees a list from its tail.
void free_list(RecordNode*& head, RecordNode*& tail) {
  drop_index(index_of(head));
  RecordNode* n = tail;
  while (n != nullptr) n = drop_member_node(n);
  head = nullptr;
  tail = nullptr;
}

}  // namespace

// Releases the member table (when the net is left).
void free_member_table() { free_list(member_table.head, member_table.tail); }
// Releases the change list, or the stand-alone records of lookups.
void free_change_list() { free_list(change_list.head, change_list.tail); }

namespace {

// The record of the list whose mark and ID equal the candidate's
// byte for byte, or nullptr.  The list is given by its index, head and
// tail; laid into each caller, where which list it is is known.
[[gnu::always_inline]] inline MemberRecord* find_exact(IdIndex& ix, RecordNode* head,
                                                       RecordNode* tail, const MemberRecord& m,
                                                       uint64_t key) {
  if (ix.head != head || ix.drops != member_nodes_dropped) {
    drop_index(ix);
    ix.head = head;
    ix.drops = member_nodes_dropped;
  }
  // Nodes appended since the last lookup are taken in.
  if (ix.last != tail) {
    for (RecordNode* n = ix.last ? ix.last->next : head; n != nullptr; n = n->next) {
      index_add(ix, id_key(*member_of(n)), n);
      ix.last = n;
    }
  }
  MemberRecord* r = nullptr;
  if (key == 0) {
    if (ix.empty_id) r = member_of(ix.empty_id);
  } else if (!may_hold(ix, key)) {
    return nullptr;
  } else if (const IdIndex::Slot* hit = index_find(ix, key)) {
    ems_map(hit->page);  // as member_of(hit->node) does
    r = static_cast<MemberRecord*>(hit->record);
  }
  if (r == nullptr) return nullptr;
  if (r->mark == m.mark) return r;
  // A selected member (mark "*") with that ID: walk for another one.
  for (RecordNode* n = head; n != nullptr; n = n->next) {
    r = member_of(n);
    if (r->mark == m.mark && strcmp(r->id, m.id) == 0) return r;
  }
  return nullptr;
}

// Writes one change line to the change file (when there is one) and
// records it in the screen rows: rows 0 to 10 fill up first, after that
// the rows scroll so that the newest change stands in the last row.
void record_change(const char* id, const char* old_handle,
                   const char* new_handle, DosFile* change_file,
                   int* change_count, ChangeRow* rows) {
  if (change_file != nullptr) {
    if (old_handle[0] == '\0')
      dos_printf(change_file, "%-6s:「        」→「%-8s」\n", id, new_handle);
    else
      dos_printf(change_file, "%-6s:「%-8s」→「%-8s」\n", id, old_handle, new_handle);
  }
  int count = *change_count;
  if (rows != nullptr) {
    int slot = count;
    if (count >= MAX_CHANGE_ROWS) {
      memmove(&rows[0], &rows[1], sizeof(ChangeRow) * (MAX_CHANGE_ROWS - 1));
      slot = MAX_CHANGE_ROWS - 1;
    }
    ChangeRow& row = rows[slot];
    memset(&row, 0, sizeof row);
    snprintf(row.id, sizeof row.id, "%s", id);
    snprintf(row.old_handle, sizeof row.old_handle, "%s", old_handle);
    snprintf(row.new_handle, sizeof row.new_handle, "%s", new_handle);
  }
  if (count < 0x7FFF) *change_count = count + 1;
}

// Two handles of records the same (same_member_text); most often they
// are the same byte for byte, zero fill included, which one compare of
// the whole field answers.
bool same_handle(const char (&a)[sizeof MemberRecord::handle],
                 const char (&b)[sizeof MemberRecord::handle]) {
  return std::memcmp(a, b, sizeof a) == 0 || same_member_text(a, b);
}

// Records a member seen in a log.  The change list is searched first,
// so a member seen several times with the same new handle gives one
// change only; then the table.  Handles compare without letter case.
MemberRecord* note_member(const MemberRecord& m, DosFile* change_file,
                          int* change_count, ChangeRow* rows) {
  uint64_t key = id_key(m);
  if (MemberRecord* c = find_exact(change_index, change_list.head, change_list.tail, m, key)) {
    if (same_handle(c->handle, m.handle)) return c;
    char old_handle[sizeof c->handle];
    memcpy(old_handle, c->handle, sizeof old_handle);
    record_change(c->id, old_handle, m.handle, change_file, change_count, rows);
    memcpy(c->handle, m.handle, sizeof c->handle);
    return c;
  }
  ems_map(0);
  if (MemberRecord* t = find_exact(table_index, member_table.head, member_table.tail, m, key)) {
    if (same_handle(t->handle, m.handle)) return t;
    record_change(t->id, t->handle, m.handle, change_file, change_count, rows);
    return append_to(change_list.head, change_list.tail, m, MemberPlacement::HEAP_ONLY);
  }
  record_change(m.id, "", m.handle, change_file, change_count, rows);
  return append_to(change_list.head, change_list.tail, m, MemberPlacement::HEAP_ONLY);
}

}  // namespace

// Builds a candidate from a line and applies the operation to it:
// APPEND appends it to the table, FIND looks it up (a member the table
// does not know gets a stand-alone record in the change-list slot, which
// the caller releases), NOTE records it as seen in a log.  The change
// file, count and rows serve NOTE.
MemberRecord* parse_member_line(const char* line, int id_column,
                                int handle_column, DosFile* change_file,
                                int* change_count, ChangeRow* rows,
                                MemberLine operation) {
  MemberRecord m = make_candidate(line, id_column, handle_column);
  switch (operation) {
    case MemberLine::APPEND:
      return append_to(member_table.head, member_table.tail, m, MemberPlacement::WINDOW_FIRST);
    case MemberLine::FIND: {
      ems_map(0);
      if (MemberRecord* t = find_exact(table_index, member_table.head, member_table.tail, m, id_key(m)))
        return t;
      return append_to(change_list.head, change_list.tail, m, MemberPlacement::HEAP_ONLY);
    }
    case MemberLine::NOTE: {
      int local_count = 0;
      if (change_count == nullptr) change_count = &local_count;
      return note_member(m, change_file, change_count, rows);
    }
  }
  return nullptr;
}

MemberRecord* note_member_line(const char* line, size_t length, int id_column,
                               int handle_column, DosFile* change_file, int* change_count,
                               ChangeRow* rows) {
  MemberRecord m = make_candidate(line, length, id_column, handle_column);
  int local_count = 0;
  if (change_count == nullptr) change_count = &local_count;
  return note_member(m, change_file, change_count, rows);
}

// Builds the table from the member data file.  The SYSOP record always
// comes first.  A missing or empty file gives the SYSOP record only.
// Every line is a record, an empty one included (it is written back as
// it was read, blank-filled); only the rest of an overlong line is
// passed over.
void load_member_table(NetDefinition* net) {
  free_member_table();
  ems_map(0);
  DosFile* f = net != nullptr ? dos_open(net->MEMBER, "r") : nullptr;
  if (f == nullptr) {
    parse_member_line(SYSOP_LINE, 0, 9, nullptr, nullptr, nullptr, MemberLine::APPEND);
    return;
  }
  DosFileGuard guard(f);
  char line[512];
  bool first = true;
  bool continuation = false;
  while (dos_gets(line, sizeof line, f) != nullptr) {
    size_t len = strlen(line);
    bool piece = continuation;
    continuation = len == 0 || line[len - 1] != '\n';
    if (piece) continue;
    MemberRecord m = make_candidate(line, 0, 9);
    if (first) {
      first = false;
      if (!starts_with_sysop(line))
        parse_member_line(SYSOP_LINE, 0, 9, nullptr, nullptr, nullptr, MemberLine::APPEND);
    }
    append_to(member_table.head, member_table.tail, m, MemberPlacement::WINDOW_FIRST);
  }
  if (first)
    parse_member_line(SYSOP_LINE, 0, 9, nullptr, nullptr, nullptr, MemberLine::APPEND);
}

namespace {

// Sorts the table by mark and ID in byte order, by insertion, from the
// third record on; the first record (SYSOP) keeps its place and equal
// keys keep their order.
void sort_member_table() {
  if (member_table.head == nullptr || member_table.head->next == nullptr) return;
  for (RecordNode* n = member_table.head->next->next; n != nullptr; n = n->next) {
    RecordNode* cur = n;
    while (cur->prev != member_table.head &&
           strcmp(&member_of(cur->prev)->mark, &member_of(cur)->mark) > 0) {
      MemberRecord t = *member_of(cur->prev);
      *member_of(cur->prev) = *member_of(cur);
      *member_of(cur) = t;
      cur = cur->prev;
    }
  }
}

// Tells the member that the member data file cannot be written.
void report_member_file_locked() {
  put_text(22, 22, MEMBER_FILE_LOCKED, ATTR_NORMAL);
  wait_any_key();
}

// Writes the table to a new file beside the member data file and moves
// it into place, so the old file stays whole until the new one is
// complete; it keeps the old file's permission bits.  A write-protected
// old file is left alone.  Returns false when nothing was replaced.
bool write_member_file(const char* path) {
  if (path[0] == '\0') return false;
  if (dos_write_protected(path)) return false;
  // Beside the link's target when the member file is a symbolic link,
  // so that the link stays and the terminal program reads the new table.
  // A special file at its name is never replaced.
  std::string side;
  DosFile* f = dos_open_side(path, LinkRule::FOLLOW_LINK, side);
  if (f == nullptr) return false;
  ems_map(0);
  for (RecordNode* n = member_table.head; n != nullptr; n = n->next) {
    MemberRecord* r = member_of(n);
    dos_printf(f, "%-6s   %-8s\n", r->id, r->handle);
  }
  return dos_replace_file(f, side, path, LinkRule::FOLLOW_LINK) == REPLACE_DONE;
}

}  // namespace

// Merges the change list into the table (IDs compared without letter
// case), sorts the table and rewrites the member data file.  When the
// file cannot be written the member is told and the old file stays;
// the table in memory keeps the merged handles.
void save_member_table(NetDefinition* net) {
  ems_map(0);
  if (member_table.head == nullptr)
    parse_member_line(SYSOP_LINE, 0, 9, nullptr, nullptr, nullptr, MemberLine::APPEND);
  for (RecordNode* c = change_list.head; c != nullptr; c = c->next) {
    MemberRecord change = *member_of(c);
    ems_map(0);
    MemberRecord* found = nullptr;
    for (RecordNode* n = member_table.head; n != nullptr; n = n->next) {
      MemberRecord* r = member_of(n);
      if (r->mark == change.mark && same_member_text(r->id, change.id)) {
        found = r;
        break;
      }
    }
    if (found != nullptr)
      memcpy(found->handle, change.handle, sizeof found->handle);
    else
      append_to(member_table.head, member_table.tail, change, MemberPlacement::WINDOW_FIRST);
  }
  sort_member_table();
  drop_index(table_index);  // the sort moved records between nodes
  if (net == nullptr || !write_member_file(net->MEMBER)) report_member_file_locked();
}
