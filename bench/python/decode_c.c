/* The C side of the Python benchmark (bench/python/run.py), loaded into the
 * same process with ctypes so that C and Python runs take turns under the
 * same load:
 *   celflip_bench_decode: decodes every frame of an input through the C API
 *     in the Python package's layout (palette indexes where a frame has
 *     them), reading one byte a frame and writing nothing, and returns the
 *     thread's CPU time in nanoseconds;
 *   celflip_bench_keep_line: a report callback that keeps lines in C, for
 *     the ctypes layer measured beside the extension (ctypes_layer.py). */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "celflip/celflip.h"

static int64_t thread_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

typedef struct {
    char* text;
    size_t size, capacity, lines;
} kept_lines;

__attribute__((visibility("default"))) void celflip_bench_keep_line(void* context, const char* line,
                                                                    size_t length) {
    kept_lines* k = context;
    if (k->size + length > k->capacity) {
        size_t room = k->capacity ? k->capacity : 4096;
        char* more;
        while (room < k->size + length) room *= 2;
        more = realloc(k->text, room);
        if (!more) return;
        k->text = more;
        k->capacity = room;
    }
    memcpy(k->text + k->size, line, length);
    k->size += length;
    ++k->lines;
}

__attribute__((visibility("default"))) void* celflip_bench_new_lines(void) {
    return calloc(1, sizeof(kept_lines));
}

__attribute__((visibility("default"))) size_t celflip_bench_free_lines(void* lines) {
    kept_lines* k = lines;
    size_t count = k->lines;
    free(k->text);
    free(k);
    return count;
}

/* Returns the thread CPU time of one decode in ns, or -1; *frames gets the count. */
__attribute__((visibility("default"))) int64_t celflip_bench_decode(const uint8_t* data,
                                                                    size_t size, int* frames) {
    const int64_t start = thread_ns();
    celflip_options options;
    celflip_decoder* decoder;
    celflip_frame frame;
    unsigned sum = 0;
    int64_t spent;
    celflip_options_init(&options);
    options.format = CELFLIP_INDEXED8;
    if (celflip_open(data, size, &options, &decoder) != CELFLIP_OK) return -1;
    *frames = 0;
    while (celflip_next_frame(decoder, &frame) == CELFLIP_OK) {
        sum += frame.pixels[frame.size / 2];
        ++*frames;
    }
    celflip_close(decoder);
    spent = thread_ns() - start;
    return sum == 0xFFFFFFFFu ? spent + 1 : spent; /* the sum is used */
}
