// An emulated LIM 4.0 expanded-memory manager.
//
// Logical pages live in a bounded pool and are only allocated when a
// handle first needs them.  The page frame is one 64 KB buffer of four
// physical pages; mapping saves what a physical page holds back to its
// logical page and loads the new one, so data is only where the mapping
// says it is, exactly as with a real manager.
#include "platform/emm.h"

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int PHYSICAL_PAGES = 4;
constexpr int ERR_BAD_HANDLE = 0x83;
constexpr int ERR_BAD_PAGE = 0x8A;
constexpr int ERR_NO_PAGES = 0x88;
constexpr int ERR_NO_HANDLES = 0x85;
constexpr int ERR_BAD_COUNT = 0x8B;

struct alignas(64) Page {
  bool zero = true;  // never written back: all its bytes are zero
  alignas(64) uint8_t bytes[EMM_PAGE_SIZE];
};

struct Mapping {
  int handle = -1;
  int logical = -1;
};

bool installed = true;
int version_code = 0x40;
int pool_pages = 1024;  // 16 MB
int pages_in_use = 0;
long calls = 0;
int next_handle = 1;
alignas(64) uint8_t frame[PHYSICAL_PAGES * EMM_PAGE_SIZE];
Mapping mapped[PHYSICAL_PAGES];
std::map<int, std::vector<std::unique_ptr<Page>>> handles;
// Pages given back by a shrinking handle, kept for the next growth (a
// title list gives back and takes again up to a hundred windows every
// time it is read in); they count as free pages of the pool.
std::vector<std::unique_ptr<Page>> spare_pages;

/* A page of zeros, from the spares when there are any.  Its bytes are
 * only made zero when it is first mapped (see load_physical). */
std::unique_ptr<Page> fresh_page() {
  if (spare_pages.empty()) return std::unique_ptr<Page>(new Page);
  std::unique_ptr<Page> p = std::move(spare_pages.back());
  spare_pages.pop_back();
  p->zero = true;
  return p;
}

Page* logical_page(int handle, int logical) {
  auto it = handles.find(handle);
  if (it == handles.end() || logical < 0 || logical >= (int)it->second.size()) return nullptr;
  return it->second[logical].get();
}

/* Copies one page out of the frame.  With clear, the frame's page is
 * left all zero (the page mapped next there is one that was never
 * written). */
void copy_page_out(uint8_t* to, uint8_t* from, bool clear) {
  memcpy(to, from, EMM_PAGE_SIZE);
  if (clear) memset(from, 0, EMM_PAGE_SIZE);
}

/* Writes a physical page back to the logical page it shows; with
 * clear, leaves the frame's page zero (see copy_page_out).  false when
 * it shows none (nothing was written, nothing cleared). */
bool save_physical(int physical, bool clear = false) {
  Mapping& m = mapped[physical];
  if (Page* p = logical_page(m.handle, m.logical)) {
    copy_page_out(p->bytes, frame + physical * EMM_PAGE_SIZE, clear);
    p->zero = false;
    return true;
  }
  return false;
}

/* Shows a logical page in a physical page. */
void load_physical(int physical, const Page* p) {
  uint8_t* to = frame + physical * EMM_PAGE_SIZE;
  if (p->zero)
    memset(to, 0, EMM_PAGE_SIZE);
  else
    memcpy(to, p->bytes, EMM_PAGE_SIZE);
}

void unmap_handle(int handle) {
  for (Mapping& m : mapped)
    if (m.handle == handle) m = Mapping{};
}

}  // namespace

void emm_configure(bool is_installed, int version, int pages) {
  for (auto& h : handles) unmap_handle(h.first);
  handles.clear();
  spare_pages.clear();
  installed = is_installed;
  version_code = version;
  pool_pages = pages;
  pages_in_use = 0;
  calls = 0;
  next_handle = 1;
  memset(frame, 0, sizeof frame);
}

long emm_calls() { return calls; }

bool emm_installed() {
  calls++;
  return installed;
}

int emm_status() {
  calls++;
  return installed ? 0 : 0x80;
}

int emm_version(int* version) {
  calls++;
  *version = version_code;
  return 0;
}

int emm_unallocated_pages(int* free_pages, int* total_pages) {
  calls++;
  *free_pages = pool_pages - pages_in_use;
  *total_pages = pool_pages;
  return 0;
}

int emm_allocate(int pages, int* handle) {
  calls++;
  if (pages <= 0) return ERR_BAD_COUNT;
  if (handles.size() >= 254) return ERR_NO_HANDLES;
  if (pages > pool_pages - pages_in_use) return ERR_NO_PAGES;
  std::vector<std::unique_ptr<Page>> list;
  for (int i = 0; i < pages; i++) list.push_back(fresh_page());
  pages_in_use += pages;
  *handle = next_handle++;
  handles[*handle] = std::move(list);
  return 0;
}

int emm_page_frame(uint8_t** out) {
  calls++;
  *out = frame;
  return 0;
}

int emm_set_handle_name(int handle, const char[8]) {
  calls++;
  return handles.count(handle) ? 0 : ERR_BAD_HANDLE;
}

int emm_map_multiple(int handle, const int (*pairs)[2], int count) {
  calls++;
  if (!handles.count(handle)) return ERR_BAD_HANDLE;
  for (int i = 0; i < count; i++) {
    int logical = pairs[i][0], physical = pairs[i][1];
    if (physical < 0 || physical >= PHYSICAL_PAGES) return ERR_BAD_PAGE;
    if (logical != -1 && !logical_page(handle, logical)) return ERR_BAD_PAGE;
  }
  for (int i = 0; i < count; i++) {
    int logical = pairs[i][0], physical = pairs[i][1];
    Mapping& m = mapped[physical];
    if (m.handle == handle && m.logical == logical) continue;
    Page* next = logical_page(handle, logical);
    // A page never written gets the zeros in the pass that saves the
    // page before it.
    bool cleared = save_physical(physical, next && next->zero);
    m.handle = logical == -1 ? -1 : handle;
    m.logical = logical;
    if (next && !(cleared && next->zero)) load_physical(physical, next);
  }
  return 0;
}

int emm_reallocate(int handle, int pages) {
  calls++;
  auto it = handles.find(handle);
  if (it == handles.end()) return ERR_BAD_HANDLE;
  if (pages < 0) return ERR_BAD_COUNT;
  auto& list = it->second;
  int now = (int)list.size();
  if (pages > now && pages - now > pool_pages - pages_in_use) return ERR_NO_PAGES;
  // Pages that go away are no longer mapped anywhere.
  for (int p = 0; p < PHYSICAL_PAGES; p++)
    if (mapped[p].handle == handle && mapped[p].logical >= pages) mapped[p] = Mapping{};
  while ((int)list.size() > pages) {
    spare_pages.push_back(std::move(list.back()));
    list.pop_back();
  }
  while ((int)list.size() < pages) list.push_back(fresh_page());
  pages_in_use += pages - now;
  return 0;
}

int emm_deallocate(int handle) {
  calls++;
  auto it = handles.find(handle);
  if (it == handles.end()) return ERR_BAD_HANDLE;
  unmap_handle(handle);
  pages_in_use -= (int)it->second.size();
  handles.erase(it);
  return 0;
}
