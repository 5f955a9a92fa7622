// Kit allocation: every kit record is a zero-filled block from mem_get.
#pragma once

#include <cstddef>

// A zero-filled block, or null with TW_ERR = TWE_NOMEM; reports as "mem_get". Free with
// mem_free.
void* mem_get(std::size_t size);
void mem_free(void* block);
// Test seam: make the nth mem_get from now fail (0 = never).
void mem_fail_after(int nth);
