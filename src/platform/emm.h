// An emulated LIM 4.0 expanded-memory manager.
//
// Logical pages of 16 KB live in a bounded pool; the 64 KB page frame is
// a buffer whose contents are saved to the mapped pages and loaded from
// the new ones on every map call, so that a missing map reads the wrong
// record, as on the real machine.  Results follow the manager's
// convention: 0 is success, anything else the error code (AH).
#pragma once
#include <cstdint>

constexpr int EMM_PAGE_SIZE = 16384;

bool emm_installed();                 // the device name check
int emm_status();
int emm_version(int* version);        // 0x40 for 4.0
int emm_unallocated_pages(int* free_pages, int* total_pages);
int emm_allocate(int pages, int* handle);
int emm_page_frame(uint8_t** frame);
int emm_set_handle_name(int handle, const char name[8]);
int emm_map_multiple(int handle, const int (*pairs)[2], int count);
int emm_reallocate(int handle, int pages);
int emm_deallocate(int handle);

// Test controls: whether a manager is installed, its version, and how
// many pages its pool has; emm_calls counts every call above.
void emm_configure(bool installed, int version, int pool_pages);
long emm_calls();
