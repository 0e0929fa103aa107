/* The sort kernel of the executor-against-qemu comparison. */
#include <stdint.h>

void insertion_sort(uint32_t *keys, unsigned n) {
    for (unsigned i = 1; i < n; ++i) {
        const uint32_t key = keys[i];
        unsigned j = i;
        while (j > 0 && keys[j - 1] > key) {
            keys[j] = keys[j - 1];
            --j;
        }
        keys[j] = key;
    }
}
