// Expanded memory as the program uses it: one handle, always a whole
// 64 KB window of four consecutive logical pages mapped at once.
#include <cstring>

#include "platform/emm.h"
#include "store/store.h"

int16_t ems_handle = -1;
uint8_t* ems_frame = nullptr;
uint16_t ems_mapped = 100;

/* Probes the manager (device name, status, version 4.0 or later, page
 * count), allocates the first window and names the handle.  Any failure
 * leaves expanded memory unused, silently. */
int ems_open() {
  ems_handle = -1;
  ems_mapped = 100;
  if (!emm_installed()) return -1;
  if (emm_status() != 0) return -1;
  int version = 0;
  if (emm_version(&version) != 0 || version < 0x40) return -1;
  int free_pages = 0, total_pages = 0;
  if (emm_unallocated_pages(&free_pages, &total_pages) != 0) return -1;
  int handle = -1;
  if (emm_allocate(4, &handle) != 0) return -1;
  uint8_t* frame = nullptr;
  emm_page_frame(&frame);
  ems_frame = frame;
  emm_set_handle_name(handle, "RUKO(^^)");
  ems_handle = (int16_t)handle;
  return handle;
}

/* Maps the window starting at logical page `page` (ems_map, inline,
 * comes here only when it is not the one mapped). */
void ems_map_window(int page) {
  if (ems_handle == -1 || page == -1 || page == ems_mapped) return;
  const int pairs[4][2] = {{page, 0}, {page + 1, 1}, {page + 2, 2}, {page + 3, 3}};
  emm_map_multiple(ems_handle, pairs, 4);
  ems_mapped = (uint16_t)page;
}

/* Grows or shrinks the handle.  A window that a shrink takes away is
 * no longer known to be mapped, so that the next use of its page number
 * (after a later growth) maps it for real. */
int ems_resize(int pages) {
  if (ems_handle == -1) return -1;
  if (emm_reallocate(ems_handle, pages) != 0) return -1;
  if (ems_mapped != 100 && ems_mapped + 4 > pages) ems_mapped = 100;
  return 0;
}

void ems_close() {
  if (ems_handle == -1) return;
  emm_deallocate(ems_handle);
  ems_handle = -1;
  ems_mapped = 100;
}

void ems_forget_mapping() { ems_mapped = 100; }
