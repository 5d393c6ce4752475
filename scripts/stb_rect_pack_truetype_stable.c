// stb's rectangle packer and font rasteriser for the Windows build, compiled as Debian's libstb
// compiles them (its stb_rect_pack_truetype.c) but sorting with a stable merge sort instead of the
// C library's qsort.
//
// The packer orders the font atlas's glyph rectangles by height and then width only, so among
// rectangles of one size the order, and with it every glyph's place in the atlas, is whatever the
// sort leaves. glibc's qsort is a merge sort and keeps such rectangles in the order given; the
// Windows C library's qsort is a quicksort and does not. Text is drawn by sampling the atlas between
// texels, so a glyph placed elsewhere comes out a step lighter or darker in a few pixels. A stable
// sort lays the atlas out exactly as on Linux.

#include <stdlib.h>
#include <string.h>

typedef int (*item_compare)(const void *, const void *);

// Merges the sorted runs [0, middle) and [middle, count) of `items` into `out`; of two equal items
// the one from the first run goes first.
static void merge_runs(const unsigned char *items, size_t middle, size_t count, size_t size, item_compare compare,
                       unsigned char *out) {
  size_t left = 0, right = middle;
  while (left < middle && right < count) {
    const size_t pick = compare(items + right * size, items + left * size) < 0 ? right++ : left++;
    memcpy(out, items + pick * size, size);
    out += size;
  }
  memcpy(out, items + left * size, (middle - left) * size);
  out += (middle - left) * size;
  memcpy(out, items + right * size, (count - right) * size);
}

static void swap_items(unsigned char *a, unsigned char *b, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const unsigned char byte = a[i];
    a[i] = b[i];
    b[i] = byte;
  }
}

// Stable and in place, for when no memory is left for the merge.
static void insertion_sort(unsigned char *items, size_t count, size_t size, item_compare compare) {
  for (size_t i = 1; i < count; ++i)
    for (size_t j = i; j > 0 && compare(items + (j - 1) * size, items + j * size) > 0; --j)
      swap_items(items + (j - 1) * size, items + j * size, size);
}

// qsort's interface, with equal items kept in their order: bottom-up merges between the array and
// a scratch copy.
static void stable_sort(void *base, size_t count, size_t size, item_compare compare) {
  if (count < 2 || size == 0) return;
  unsigned char *scratch = malloc(count * size);
  if (!scratch) {
    insertion_sort(base, count, size, compare);
    return;
  }
  unsigned char *from = base, *to = scratch;
  for (size_t width = 1; width < count; width *= 2) {
    for (size_t start = 0; start < count; start += 2 * width) {
      const size_t rest = count - start;
      merge_runs(from + start * size, width < rest ? width : rest, 2 * width < rest ? 2 * width : rest, size, compare,
                 to + start * size);
    }
    unsigned char *merged = to;
    to = from;
    from = merged;
  }
  if (from != base) memcpy(base, from, count * size);
  free(scratch);
}

#define STBRP_SORT stable_sort
#include "stb_rect_pack_truetype.c"
