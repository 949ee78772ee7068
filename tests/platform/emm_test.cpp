// The emulated expanded-memory manager: what a page holds across maps,
// shrinks and growths.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/emm.h"

namespace {

uint8_t* frame_of() {
  uint8_t* f = nullptr;
  emm_page_frame(&f);
  return f;
}

void map_window(int handle, int first) {
  const int pairs[4][2] = {{first, 0}, {first + 1, 1}, {first + 2, 2}, {first + 3, 3}};
  ASSERT_EQ(emm_map_multiple(handle, pairs, 4), 0);
}

}  // namespace

// New pages read as zeros, also pages a shrink gave back and a growth
// took again after they had held data; written pages keep their bytes.
TEST(EmulatedManager, PagesStartAsZerosAndKeepWhatIsWritten) {
  emm_configure(true, 0x40, 64);
  int h = -1;
  ASSERT_EQ(emm_allocate(4, &h), 0);
  uint8_t* frame = frame_of();
  ASSERT_EQ(emm_reallocate(h, 12), 0);
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    for (int w = 4; w <= 8; w += 4) {
      map_window(h, w);
      for (int i = 0; i < 4 * EMM_PAGE_SIZE; i += 997) ASSERT_EQ(frame[i], 0) << w << " " << i;
      for (int i = 0; i < 4 * EMM_PAGE_SIZE; i += 997) frame[i] = (uint8_t)(w + i);
    }
    map_window(h, 4);  // window 8 goes back to its pages, window 4 comes in
    for (int i = 0; i < 4 * EMM_PAGE_SIZE; i += 997) ASSERT_EQ(frame[i], (uint8_t)(4 + i));
    map_window(h, 8);
    for (int i = 0; i < 4 * EMM_PAGE_SIZE; i += 997) ASSERT_EQ(frame[i], (uint8_t)(8 + i));
    map_window(h, 0);
    // Give the title windows back and take them again: zeros.
    ASSERT_EQ(emm_reallocate(h, 4), 0);
    ASSERT_EQ(emm_reallocate(h, 12), 0);
  }
  int free_pages = 0, total = 0;
  emm_unallocated_pages(&free_pages, &total);
  EXPECT_EQ(free_pages, 64 - 12);
  ASSERT_EQ(emm_reallocate(h, 4), 0);
  emm_unallocated_pages(&free_pages, &total);
  EXPECT_EQ(free_pages, 64 - 4);  // given-back pages count as free
  emm_deallocate(h);
}
