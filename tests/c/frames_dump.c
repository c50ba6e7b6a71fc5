/* Decodes an IFF file through the C API alone, as an outside program would:
 * prints the report lines on standard output and writes each frame's pixels
 * (the BMP layout: blue, green, red, rows bottom-up and padded to 4 bytes)
 * as STEM<N>.raw. Exits 0 when the worst fault is none, 1 otherwise, 2 when
 * it cannot run.
 *     frames_dump FILE STEM */
#include <stdio.h>
#include <stdlib.h>

#include "celflip/celflip.h"

static void print_line(void* context, const char* line, size_t length) {
    (void)context;
    fwrite(line, 1, length, stdout);
    fputc('\n', stdout);
}

static unsigned char* read_all(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    unsigned char* data = NULL;
    size_t used = 0, room = 0, got;
    if (!f) return NULL;
    do {
        if (used == room) {
            unsigned char* more;
            room = room ? 2 * room : 65536;
            more = realloc(data, room);
            if (!more) {
                free(data);
                fclose(f);
                return NULL;
            }
            data = more;
        }
        got = fread(data + used, 1, room - used, f);
        used += got;
    } while (got > 0);
    fclose(f);
    *size = used;
    return data;
}

int main(int argc, char** argv) {
    celflip_options options;
    celflip_decoder* decoder;
    celflip_frame frame;
    celflip_status status;
    size_t size = 0;
    unsigned char* data;
    int result;
    if (argc != 3) return 2;
    data = read_all(argv[1], &size);
    if (!data) return 2;
    celflip_options_init(&options);
    options.format = CELFLIP_BGR24_BOTTOM_UP;
    options.report = print_line;
    if (celflip_open(data, size, &options, &decoder) != CELFLIP_OK) return 2;
    while ((status = celflip_next_frame(decoder, &frame)) == CELFLIP_OK) {
        char name[4096];
        FILE* out;
        snprintf(name, sizeof name, "%s%d.raw", argv[2], (int)frame.number);
        out = fopen(name, "wb");
        if (!out || fwrite(frame.pixels, 1, frame.size, out) != frame.size || fclose(out) != 0)
            return 2;
    }
    result = status == CELFLIP_END && celflip_worst_fault(decoder) == CELFLIP_OK ? 0 : 1;
    celflip_close(decoder);
    free(data);
    return result;
}
