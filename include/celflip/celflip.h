/* libcelflip: Amiga IFF pictures (ILBM and its relatives) and animations
 * (ANIM), and the IFF pictures of Maya, CD-i and RGFX, decoded from bytes in
 * memory into frames of pixels.
 *
 * A decoder is made over a file held in memory and hands out its frames one
 * at a time, in file order, in the pixel format asked for. While it works it
 * reports every chunk it reads, as lines of text (the same lines as the
 * celflip command line's), to an optional callback. Nothing is global: each
 * decoder has its own state, so one process may run any number of them, each
 * on one thread at a time. No function aborts, throws or writes files.
 *
 *     celflip_options options;
 *     celflip_options_init(&options);
 *     celflip_decoder* d;
 *     if (celflip_open(data, size, &options, &d) == CELFLIP_OK) {
 *         celflip_frame frame;
 *         while (celflip_next_frame(d, &frame) == CELFLIP_OK)
 *             use(frame.pixels, frame.width, frame.height, frame.stride);
 *         worst = celflip_worst_fault(d);     (CELFLIP_OK: nothing was wrong)
 *         celflip_close(d);
 *     }
 */
#ifndef CELFLIP_CELFLIP_H
#define CELFLIP_CELFLIP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define CELFLIP_API __attribute__((visibility("default")))
#else
#define CELFLIP_API
#endif

#define CELFLIP_VERSION_MAJOR 0
#define CELFLIP_VERSION_MINOR 3
#define CELFLIP_VERSION_PATCH 0
#define CELFLIP_VERSION_STRING "0.3.0"

/* The library's version, "MAJOR.MINOR.PATCH"; equal to CELFLIP_VERSION_STRING
 * when the header and the library match. */
CELFLIP_API const char* celflip_version(void);

/* Outcomes. The faults (CELFLIP_ENDED_EARLY to CELFLIP_OUT_OF_MEMORY) are
 * ordered from the least to the most serious; a decoder keeps the worst one
 * it has met. The command line exits with status 0 when the worst fault is
 * CELFLIP_OK and every frame file was written, and 1 otherwise. */
typedef enum celflip_status {
    CELFLIP_OK = 0,               /* done as asked */
    CELFLIP_END = 1,              /* no more frames (not a fault) */
    CELFLIP_ENDED_EARLY = 2,      /* the input ended before what it announced */
    CELFLIP_UNSUPPORTED = 3,      /* valid data of a kind that is not decoded */
    CELFLIP_MALFORMED = 4,        /* the data contradicts itself */
    CELFLIP_OUT_OF_MEMORY = 5,    /* a buffer could not be had */
    CELFLIP_INVALID_ARGUMENT = 6, /* a null pointer or an unknown option value */
    CELFLIP_WRITE_FAILED = 7,     /* a write function refused the bytes */
    CELFLIP_CANCELLED = 8         /* stopped by celflip_cancel */
} celflip_status;

/* A fixed English text for each status ("ok", "input ended early", ...);
 * never null. */
CELFLIP_API const char* celflip_status_string(celflip_status status);

typedef enum celflip_pixel_format {
    CELFLIP_RGB24 = 0,           /* red, green, blue; rows top-down */
    CELFLIP_RGBA32 = 1,          /* red, green, blue, alpha; rows top-down */
    CELFLIP_BGR24_BOTTOM_UP = 2, /* a 24-bit BMP's pixel array: blue, green, red,
                                    rows bottom-up, each padded to 4 bytes */
    /* One palette index a pixel, rows top-down, with the frame's palette in
     * celflip_frame.palette. Only frames drawn through one palette and
     * without a mask plane come so: pictures of 1 to 8 planes
     * (Extra-Half-Brite included, HAM not: HAM6 with 5 or 6 planes, HAM8
     * with 7 or 8) without a per-line palette, those without a colour map in
     * their greys, PBM, CD-i palette codings and RGFX Chunky8. Every other
     * frame is handed out as CELFLIP_RGB24, or as CELFLIP_RGBA32 when it has
     * transparency (has_alpha), and celflip_frame.format says which it is. */
    CELFLIP_INDEXED8 = 3
} celflip_pixel_format;

/* Receives one report line, without its line feed. The line may hold any
 * byte (chunk IDs are written as their four bytes), so use its length. */
typedef void (*celflip_report_fn)(void* context, const char* line, size_t length);

typedef struct celflip_options {
    celflip_pixel_format format; /* CELFLIP_RGB24 */
    /* Largest planar buffer or pixel array a picture may need, in bytes;
     * a larger picture is refused (CELFLIP_UNSUPPORTED). 2^31 - 1; on a
     * 32-bit host never more, whatever is asked. */
    int64_t max_buffer_bytes;
    /* Most frames handed out; 0 for no limit. */
    int32_t max_frames;
    celflip_report_fn report; /* null: no report */
    void* report_context;
} celflip_options;

/* Fills in the defaults shown above. */
CELFLIP_API void celflip_options_init(celflip_options* options);

typedef struct celflip_decoder celflip_decoder;

/* Makes a decoder over `size` bytes at `data`, which must stay unchanged and
 * in place until celflip_close (the decoder does not copy them). `options`
 * may be null for the defaults. On CELFLIP_OK *decoder is set; on any other
 * status it is null. */
CELFLIP_API celflip_status celflip_open(const uint8_t* data, size_t size,
                                        const celflip_options* options, celflip_decoder** decoder);

/* Frees the decoder and everything it handed out; null is allowed. */
CELFLIP_API void celflip_close(celflip_decoder* decoder);

typedef struct celflip_frame {
    int32_t number; /* from 0, as the command line numbers its files */
    int32_t width, height;
    size_t stride; /* bytes from one stored row to the next */
    celflip_pixel_format format;
    /* The pixels, valid until the next call on the decoder. */
    const uint8_t* pixels;
    size_t size; /* bytes at `pixels` */
    /* Display time in 1/60 s from the frame's ANHD, 0 when it has none. */
    int32_t delay_jiffies;
    /* Pixel aspect (x / y) from the BMHD, or the IPAR (CD-i) or RGHD (RGFX);
     * 0 when unknown. */
    int32_t aspect_x, aspect_y;
    /* BMHD masking 2 (or an RGFX colour table's transparent colour): the
     * palette entry drawn as transparent, and its colour. */
    int32_t has_transparent_colour;
    int32_t transparent_index;
    uint8_t transparent_rgb[3];
    /* BMHD masking 1: the mask plane, one byte a pixel (0 or 255), rows
     * top-down, `width` bytes each; null when the picture has none. In the
     * RGBA format it is also the alpha. */
    const uint8_t* mask;
    /* The worst fault met while making this frame (CELFLIP_OK when none):
     * a damaged frame is still handed out, drawn as far as its data went. */
    celflip_status fault;
    /* CELFLIP_INDEXED8 frames: 256 palette entries of red, green and blue
     * (768 bytes), of which the pixels can reach the first palette_size
     * (2 to the number of planes, 256 for PBM and RGFX, 128 for CD-i CLUT7
     * and RL7, 16 for CLUT4). Null and 0 in other formats. */
    const uint8_t* palette;
    int32_t palette_size;
    /* 1 when some pixels of the picture may be transparent: it has a mask
     * plane (masking 1), a transparent colour in a picture drawn through a
     * palette (masking 2; ignored in HAM and true-colour pictures), or alpha
     * (32 and 64 planes, a DEEP alpha element, Maya RGBA, RGFX with alpha). The RGBA format carries
     * it as the alpha (0 transparent to 255 opaque); in a CELFLIP_INDEXED8 frame it can only be the
     * transparent colour (transparent_index). 0: every pixel is opaque. */
    int32_t has_alpha;
} celflip_frame;

/* Decodes the next frame into *frame. Returns CELFLIP_OK with a frame,
 * CELFLIP_END when there are no more (or max_frames were handed out), or
 * CELFLIP_OUT_OF_MEMORY / CELFLIP_INVALID_ARGUMENT / CELFLIP_CANCELLED,
 * after which the decoder gives no more frames. Faults in the data do not
 * stop it: they are reported, kept (celflip_worst_fault) and named in
 * frame->fault. */
CELFLIP_API celflip_status celflip_next_frame(celflip_decoder* decoder, celflip_frame* frame);

/* Asks the decoder to stop, as a caller with a time limit does. This is the
 * one call that may be made from another thread while a thread is in
 * celflip_next_frame on the same decoder (never with or after
 * celflip_close). The decoder looks at the request before each chunk it
 * reads and before each frame, so it stops within the work of one chunk;
 * celflip_next_frame then returns CELFLIP_CANCELLED from then on, and the
 * report has no closing lines. A frame already handed out stays valid until
 * the next call. Null is allowed. */
CELFLIP_API void celflip_cancel(celflip_decoder* decoder);

/* Whether `size` bytes at `data`, the first bytes of a file, open an IFF
 * file that a decoder reads: its first four bytes are FORM, LIST, "CAT ",
 * FOR4, CAT4, LIS4 or FOR8 (a file shorter than four bytes: as one of them
 * begins). 1 or 0. What the file holds is only known by decoding it: a FORM
 * may hold a sound (a decoder then says so). */
CELFLIP_API int celflip_probe(const uint8_t* data, size_t size);

/* The worst fault met so far, CELFLIP_OK when none. After CELFLIP_END it
 * covers the whole file, including a file that held no picture, unless the
 * frames stopped at max_frames: then it covers the file as far as those
 * frames (what comes after them is never read). */
CELFLIP_API celflip_status celflip_worst_fault(const celflip_decoder* decoder);

/* Text chunks of the file (NAME, AUTH, "(c) ", ANNO), in file order, found
 * when the decoder was made. The data points into the input. */
typedef struct celflip_text {
    char id[4];
    const uint8_t* data;
    size_t size;
} celflip_text;

CELFLIP_API size_t celflip_text_count(const celflip_decoder* decoder);
/* Returns CELFLIP_OK and fills *text, or CELFLIP_INVALID_ARGUMENT when
 * index is out of range. */
CELFLIP_API celflip_status celflip_text_at(const celflip_decoder* decoder, size_t index,
                                           celflip_text* text);

/* A fault as the report names it. */
typedef struct celflip_fault_entry {
    celflip_status kind; /* CELFLIP_ENDED_EARLY, CELFLIP_UNSUPPORTED or CELFLIP_MALFORMED */
    char chunk[4];       /* the ID of the chunk it was met in (zeros when none was read) */
    uint64_t offset;     /* where that chunk's header starts in the input */
    int32_t frame;       /* the frame being made, counted as celflip_frame.number */
    const char* text;    /* the report line that names it, NUL-terminated; a chunk ID */
    size_t text_length;  /* in it is copied as read and may hold a zero byte */
} celflip_fault_entry;

/* A nested FORM that holds no picture (a sound in an animation), passed over. */
typedef struct celflip_skipped_form {
    char type[4];    /* its form type, such as "8SVX" */
    uint64_t offset; /* where its header starts in the input */
    uint32_t size;   /* its size field */
} celflip_skipped_form;

/* A DRNG cell that holds a record: a register (DIndex) or a fixed colour
 * (DColor). */
typedef struct celflip_range_cell {
    int32_t cell;   /* its number, from the range's low to its high */
    int32_t reg;    /* the register in it; -1 for a fixed colour */
    uint8_t rgb[3]; /* the fixed colour (zeros for a register) */
} celflip_range_cell;

/* A colour range: a CRNG (Deluxe Paint), CCRT (Graphicraft) or DRNG (DPaint
 * IV) chunk, which names colour registers whose colours rotate while the
 * pixels stay put. */
typedef struct celflip_range {
    char chunk[4];   /* "CRNG", "CCRT" or "DRNG" */
    uint64_t offset; /* where its header starts in the input */
    /* "active" (it cycles), "inactive" (it says it does not: unused ranges
     * look so) or "ignored" (damaged or unusable, why_ignored says why:
     * "short chunk", "reserved flag bits", "rate out of range", "low above
     * high", "registers past the palette", "direction out of range",
     * "negative time", "min above max", "cell outside min..max", "cell
     * twice"; "" otherwise). */
    const char* state;
    const char* why_ignored;
    /* "up" (each colour moves to the next higher register, the highest's
     * to the lowest), "down" (the opposite; a CCRT of direction 1 turns so)
     * or "cells" (a DRNG: in rising cell number). */
    const char* direction;
    int32_t low, high; /* first and last register (DRNG: first and last cell) */
    /* Seconds a step takes at 60 Hz, exactly: step_num / step_den in lowest
     * terms (16384 / (60 x rate), or a CCRT's seconds and microseconds);
     * 0 / 1 for a range that never steps. */
    uint64_t step_num, step_den;
    uint32_t rate, flags;          /* as stored (CRNG and DRNG) */
    int32_t ccrt_direction;        /* as stored (CCRT: 1, -1 or 0) */
    int64_t seconds, microseconds; /* as stored (CCRT) */
    size_t cell_count;             /* DRNG: its cells, in rising cell number */
    const celflip_range_cell* cells;
} celflip_range;

/* What a decoder has found out about its input: the facts its report shows.
 * They grow as frames are decoded; after CELFLIP_END they cover the whole
 * input. Strings are NUL-terminated and fixed ("ILBM", "HAM6", ...). */
typedef struct celflip_description {
    char group[4];     /* the outer group's ID: "FORM", "FOR4", "CAT ", "LIST", ... */
    char form_type[4]; /* its form type: "ILBM", "ANIM", "8SVX", ... */
    /* The family Celflip reads it as: "ILBM", "ANIM", "PBM", "ACBM", "RGBN",
     * "RGB8", "DEEP", "Maya", "CD-i" or "RGFX"; NULL for a form it does not
     * draw. */
    const char* family;
    /* The picture of the first frame; has_picture 0 until a frame is out. */
    int32_t has_picture;
    int32_t width, height;
    int32_t planes; /* bitplanes of ILBM, ACBM and ANIM pictures (PBM: 8); 0 for chunky ones */
    /* "palette", "Extra-Half-Brite", "HAM6", "HAM8" or "true colour". */
    const char* display_mode;
    const char* line_palette; /* "SHAM", "CTBL" or "PCHG" when one is used, else NULL */
    int32_t colours;          /* of the colour map, or the palette's entries */
    int32_t masking;          /* BMHD masking: 0 none, 1 mask plane, 2 colour, 3 lasso */
    int32_t compression;      /* BMHD compression */
    int32_t aspect_x, aspect_y;
    int32_t has_camg;
    uint32_t camg;
    /* The delta methods the DLTA chunks name, in the order first met. */
    size_t delta_method_count;
    const int32_t* delta_methods;
    /* The ANHD time of each frame handed out, in 1/60 s (0 where none). */
    size_t frame_count;
    const int32_t* frame_jiffies;
    /* Every fault, in the order met; faults past the first 1000 are only
     * counted in faults_left_out. */
    size_t fault_count;
    const celflip_fault_entry* faults;
    uint64_t faults_left_out;
    celflip_status worst_fault; /* as celflip_worst_fault */
    /* The nested FORMs passed over as holding no picture; past the first
     * 1000 they are only counted in skipped_forms_left_out. */
    size_t skipped_form_count;
    const celflip_skipped_form* skipped_forms;
    uint64_t skipped_forms_left_out;
    /* Once the whole input is read and it held no picture, why: "empty",
     * "not IFF" (its first bytes open no IFF group), "another form" (an IFF
     * file of a form that is not drawn, such as 8SVX) or "colour map only"
     * (a palette file). NULL otherwise: it held a picture, or it is a
     * picture file that ended before its first frame. */
    const char* no_picture;
    /* The pixel coding of the first Maya, CD-i or RGFX picture as its header
     * names it ("RGBA 8 bits", "RL7 8 bits", "Rgb32 32 bits with alpha");
     * NULL for the other families. */
    const char* coding;
    /* The colour ranges of the first picture's FORM (of an ANIM: its first
     * frame's), in file order, judged with the first picture's colour
     * registers (2 to the planes, 32 for Extra-Half-Brite, 16 for HAM6, 64
     * for HAM8, none for true colour); the report names their chunks as
     * ones it does not read. At most 64 are kept; later ones are counted in
     * ranges_left_out. An ANIM's ranges are listed, never played. */
    size_t range_count;
    const celflip_range* ranges;
    uint32_t ranges_left_out;
} celflip_description;

/* The decoder's description of its input so far; valid until the next call
 * on the decoder. NULL for a null decoder or when there is no memory for it. */
CELFLIP_API const celflip_description* celflip_describe(celflip_decoder* decoder);

/* Colour cycling: a picture whose ranges turn colours its pixels show
 * plays as its artist made it move. The calls below take the picture a
 * decoder has read: call them once celflip_next_frame has returned
 * CELFLIP_END for want of frames (the ranges may follow the picture's BODY
 * in an animation). Times are exact: t is t_num / t_den seconds (t_den not
 * 0) from the start of the cycle, when every range stands as the file has
 * it; a range makes its k-th step at k times its step time, and at that
 * instant the new colours hold. Several ranges turn in file order, each
 * from the colours the ones before it left; Extra-Half-Brite halves follow
 * their registers. An animation (ANIM) is not cycled. */
typedef struct celflip_cycle_options {
    /* The clock the ranges' rates count ticks of: 60 (NTSC: DPaint's "60
     * per second", the default) or 50 (PAL Amigas). */
    int32_t clock_hz;
    /* The speed: every time is multiplied by speed_den / speed_num (both 1
     * to 65535; 1 / 1). */
    uint32_t speed_num, speed_den;
    /* The loop is written with at most this many frames (1 to 8191; 1000):
     * a longer one is cut, and an animation of it jumps back to its start. */
    uint32_t max_frames;
} celflip_cycle_options;

/* Fills in the defaults shown above. */
CELFLIP_API void celflip_cycle_options_init(celflip_cycle_options* options);

/* A frame of the loop. */
typedef struct celflip_cycle_frame {
    uint64_t start_num, start_den; /* when it starts, in seconds, exactly */
    /* How long it shows, in an APNG's 16-bit terms: delay_num / delay_den
     * seconds, exact where they hold it, else aimed at the frame's exact end
     * so that the frames never drift from their times. */
    uint16_t delay_num, delay_den;
} celflip_cycle_frame;

typedef struct celflip_cycle {
    int32_t moves; /* 1 when the picture visibly cycles: more than one frame */
    /* Why it does not, when moves is 0: "no picture", "an animation",
     * "several pictures", "no range cycles", "per-line palettes" or "no
     * pixel shows a colour its ranges turn"; NULL when it moves. */
    const char* still_reason;
    /* The ranges that change shown pixels; the others turn only registers
     * no pixel shows (or colours all alike) and are left out of the loop. */
    size_t moving_range_count;
    /* The frames of one loop as written (at least 1); frame j shows from
     * its start to the next one's, the last to end. Consecutive steps that
     * show the same colours make one frame. */
    size_t frame_count;
    const celflip_cycle_frame* frames;
    uint64_t end_num, end_den;
    /* The whole loop: after period_num / period_den seconds every moving
     * range is back where it began (period_known 0: too long to hold in 64
     * bits); loop_frames of its steps (0 when not counted). */
    int32_t period_known;
    uint64_t period_num, period_den;
    uint64_t loop_frames;
    /* 1 when the loop has more frames than max_frames: the frames stop
     * there, and cut_line says so as the command line reports it ("cycle
     * loop of N frames (T s) cut to M frames (t s)"); "" otherwise. */
    int32_t cut;
    const char* cut_line;
    /* 1 when frames drawn as CELFLIP_INDEXED8 come as indexes through the
     * still picture's palette (a palette picture whose moving ranges hold
     * no DColor cell): one palette serves every frame. Otherwise they come
     * in colours (HAM, where a base register changes whole rows, included). */
    int32_t indexed;
    /* Register r's pixels change when bit r % 8 of byte r / 8 is set. */
    uint8_t moving_registers[32];
    /* The picture's pixel values, one byte a pixel, rows top-down, width
     * bytes each, for a picture drawn through its palette: a player repaints
     * the pixels whose registers move with celflip_cycle_palette_at's
     * colours. NULL for HAM (its values are not registers) and for a
     * picture that is not held (no picture, true colour). */
    const uint8_t* values;
    int32_t width, height;
} celflip_cycle;

/* Plans the cycle of the decoder's picture and points *cycle at it (valid
 * until the next celflip_cycle_plan or celflip_close). options may be null
 * for the defaults. Returns CELFLIP_OK, also for a picture that does not
 * move; CELFLIP_INVALID_ARGUMENT for a null decoder or cycle, options out of
 * range, or a decoder that has not read its whole input; or
 * CELFLIP_OUT_OF_MEMORY. */
CELFLIP_API celflip_status celflip_cycle_plan(celflip_decoder* decoder,
                                              const celflip_cycle_options* options,
                                              const celflip_cycle** cycle);

/* The colours of the 256 registers at time t, red, green and blue each, in
 * palette[768]; and, when `registers` is not null, in registers[256] the
 * register of the still picture whose colour each register shows (the map
 * that draws indexed frames; each register itself when the cycle is not
 * indexed). Returns CELFLIP_OK, or CELFLIP_INVALID_ARGUMENT (no plan, a null
 * palette, t_den 0). */
CELFLIP_API celflip_status celflip_cycle_palette_at(celflip_decoder* decoder, uint64_t t_num,
                                                    uint64_t t_den, uint8_t* palette,
                                                    uint8_t* registers);

/* Draws the picture as it shows at time t into *frame, valid until the
 * next call on the decoder. CELFLIP_INDEXED8 gives indexes through the still
 * picture's palette when the cycle is indexed, else RGB24 (RGBA32 with
 * transparency); the other formats come as asked. The frame's number and
 * delay are 0. Returns CELFLIP_OK, CELFLIP_INVALID_ARGUMENT (no plan, a null
 * frame, t_den 0, an unknown format), CELFLIP_UNSUPPORTED (a picture the
 * cycle does not hold: values is NULL and it is not HAM) or
 * CELFLIP_OUT_OF_MEMORY. */
CELFLIP_API celflip_status celflip_cycle_frame_at(celflip_decoder* decoder, uint64_t t_num,
                                                  uint64_t t_den, celflip_pixel_format format,
                                                  celflip_frame* frame);

/* Receives the bytes of an encoded file, in order, in one or more pieces.
 * Returns nonzero when it took them all, 0 to stop the encoding. */
typedef int (*celflip_write_fn)(void* context, const uint8_t* data, size_t size);

/* Encodes a frame handed out by celflip_next_frame (before the next call on
 * its decoder; any pixel format) as a PNG file and hands it to `write`; a
 * frame the caller filled in itself (its own pixels, such as a scaled copy,
 * with a null decoder) is encoded the same way when its fields describe its
 * pixels, the fields it does not use left 0. A
 * CELFLIP_INDEXED8 frame becomes a palette-indexed PNG of 1, 2, 4 or 8 bits
 * a pixel, its transparent colour marked in a tRNS chunk; any other frame an
 * RGB PNG, or RGBA when it comes in CELFLIP_RGBA32 and has_alpha is set, so
 * ask for CELFLIP_INDEXED8 frames to keep everything in the smallest file.
 * Pixels that are not square (aspect_x and aspect_y non-zero and unequal)
 * give a pHYs chunk of that ratio, unit unknown. With a decoder, its text
 * chunks become tEXt chunks: NAME Title, AUTH Author, "(c) " Copyright and
 * ANNO Comment, without the bytes that are not Latin-1 text (control
 * characters but the line feed); a chunk with nothing left is left out.
 * Returns CELFLIP_OK, CELFLIP_INVALID_ARGUMENT (null frame or write, or a
 * frame whose fields do not describe its pixels), CELFLIP_OUT_OF_MEMORY, or
 * CELFLIP_WRITE_FAILED when write returned 0. */
CELFLIP_API celflip_status celflip_write_png(const celflip_decoder* decoder,
                                             const celflip_frame* frame, celflip_write_fn write,
                                             void* context);

/* Disks, archives and crunched files.
 *
 * An input of bytes may be a container of files: an ADF floppy image or an
 * HDF hard-disk image (AmigaDOS OFS and FFS volumes; a Rigid Disk Block and
 * its partitions, or one bare partition), gzip (ADZ, HDZ, .gz), a DMS disk
 * archive, an LhA or zip archive, or a file crunched with PowerPacker, XPK or
 * Imploder. It is recognised by its bytes, never by its name.
 * celflip_identify tells what an input is without opening it; a container
 * walk opens it and hands out every file inside as an entry, opening the
 * containers inside it in turn (a zip of ADZ images, an LhA on a disk, a
 * crunched file in an archive), to a depth limit:
 *
 *     celflip_container* c;
 *     celflip_container_entry e;
 *     if (celflip_container_open(data, size, "disk.adf", NULL, &c) == CELFLIP_OK) {
 *         while (celflip_container_next(c, &e) == CELFLIP_OK)
 *             if (!e.is_container && e.kind == CELFLIP_INPUT_IFF)
 *                 convert(e.chain, e.data, e.size);   (celflip_open on e.data)
 *         celflip_container_close(c);
 *     }
 *
 * Entries come in the order the containers hold them. Each container (the
 * input itself too) also gives an entry of its own, after the entries of the
 * files inside it, with is_container set: the faults that hit the container
 * as a whole (a damaged directory, a bad checksum in a directory block, a file
 * system that is not read, a library this build lacks) are given there, once;
 * the faults of one file (a CRC error, blocks that run out) are given on that
 * file's entry. What could still be read is handed out either way. An input
 * that is not a container is one entry, itself, at depth 0.
 *
 * Names: each entry's chain is the input's name given to
 * celflip_container_open, then ":" and the path inside each container
 * ("set.zip:disks/a.adz:Pics/Title"), in UTF-8 (Amiga and LhA names are
 * read as Latin-1). gzip, DMS and the crunchers hold one file without a name:
 * what they unpack to keeps the name of the packed file. A partition of an
 * HDF is the first folder of its files' paths ("work.hdf:DH0/Pics/Title").
 * Hard links and soft links on a disk give no entry (a hard link names a file
 * the walk finds under its own name; a soft link holds only a path).
 *
 * Bounds: the bytes unpacked in one walk, the containers open one inside
 * another and the entries are capped (celflip_container_options); every
 * unpacked size is checked against what is left before anything is
 * allocated, and a container that would go past the limit (a decompression
 * bomb) is given the fault "unsupported: unpacked bytes past the limit for
 * one container; the rest is not read", after which the walk ends. */

typedef enum celflip_input_kind {
    CELFLIP_INPUT_OTHER = 0,                  /* none of these */
    CELFLIP_INPUT_IFF = 1,                    /* FORM, LIST, CAT (and FOR4, ...) */
    CELFLIP_INPUT_EXECUTABLE = 2,             /* an AmigaDOS program: not opened */
    CELFLIP_INPUT_ADF = 3,                    /* "DOS" floppy image, 901120 or 1802240 bytes */
    CELFLIP_INPUT_NON_DOS_DISK = 4,           /* floppy image of no AmigaDOS volume */
    CELFLIP_INPUT_HDF_RDB = 5,                /* hard-disk image with a Rigid Disk Block */
    CELFLIP_INPUT_HDF_PARTITION = 6,          /* hard-disk image of one partition */
    CELFLIP_INPUT_GZIP = 7,                   /* gzip: .gz, ADZ, HDZ */
    CELFLIP_INPUT_DMS = 8,                    /* DiskMasher disk archive */
    CELFLIP_INPUT_LHA = 9,                    /* LhA, LHarc, LArc, PMarc */
    CELFLIP_INPUT_ZIP = 10,                   /* zip archive */
    CELFLIP_INPUT_POWERPACKER = 11,           /* PP20 */
    CELFLIP_INPUT_POWERPACKER_ENCRYPTED = 12, /* PX20: refused */
    CELFLIP_INPUT_XPK = 13,                   /* XPKF */
    CELFLIP_INPUT_IMPLODER = 14               /* IMP! and its clones */
} celflip_input_kind;

/* What `size` bytes at `data` are, from their content; null data or size 0
 * is CELFLIP_INPUT_OTHER. */
CELFLIP_API celflip_input_kind celflip_identify(const uint8_t* data, size_t size);

/* A short English name of the kind ("ADF disk image", "LhA archive", ...);
 * never null. */
CELFLIP_API const char* celflip_input_kind_name(celflip_input_kind kind);

/* 1 when the walk opens inputs of this kind (CELFLIP_INPUT_ADF and the kinds
 * after it), 0 for files (other, IFF, executables). */
CELFLIP_API int celflip_input_kind_is_container(celflip_input_kind kind);

/* 1 when this build reads the kind's contents: every container but LhA
 * (liblhasa), zip (libzip), gzip (zlib) and DMS, PowerPacker, XPK and
 * Imploder (libancient) is read in every build; a build without one of these
 * libraries gives the fault "unsupported: LhA archive (this build has no
 * liblhasa)" and the like on such a container. Encrypted PowerPacker is
 * never read. */
CELFLIP_API int celflip_input_kind_readable(celflip_input_kind kind);

typedef struct celflip_container_options {
    /* Bytes unpacked in one walk, all containers inside the input together
     * (the input itself not counted): 4 GiB. */
    uint64_t max_unpacked_bytes;
    /* Containers open one inside another, the input included: 8. A
     * container deeper than this is an entry with the fault "unsupported:
     * containers nested deeper than the limit" and is not opened. */
    int32_t max_depth;
    /* Files and containers met inside the input: 100000; past it the walk
     * ends with "unsupported: more entries than the limit; the rest is not
     * read". */
    uint64_t max_entries;
} celflip_container_options;

/* Fills in the defaults shown above. */
CELFLIP_API void celflip_container_options_init(celflip_container_options* options);

typedef struct celflip_container celflip_container;

/* Starts a walk over `size` bytes at `data`, which must stay unchanged and in
 * place until celflip_container_close. `name` (UTF-8; null for "") begins
 * every entry's chain; `options` may be null for the defaults. Nothing is
 * read yet: an input that is no container gives one entry. On CELFLIP_OK
 * *container is set; on any other status (CELFLIP_INVALID_ARGUMENT,
 * CELFLIP_OUT_OF_MEMORY) it is null. */
CELFLIP_API celflip_status celflip_container_open(const uint8_t* data, size_t size,
                                                  const char* name,
                                                  const celflip_container_options* options,
                                                  celflip_container** container);

/* Frees the walk and every entry it handed out; null is allowed. */
CELFLIP_API void celflip_container_close(celflip_container* container);

typedef struct celflip_container_entry {
    /* "disk.adf:Pics/Title": the input's name, then each container's inside
     * path after a ':'. NUL-terminated UTF-8. */
    const char* chain;
    /* The path inside the container that holds it ("Pics/Title"); "" for the
     * input itself. NUL-terminated UTF-8; see celflip_safe_path. */
    const char* path;
    /* The entry's bytes: the file as unpacked, as far as it could be read
     * (a container's entry: the container's own bytes). */
    const uint8_t* data;
    size_t size;
    int32_t depth;              /* containers around it: 0 for the input itself */
    celflip_input_kind holder;  /* the container it came out of (OTHER at depth 0) */
    celflip_input_kind kind;    /* what its bytes are */
    int32_t is_container;       /* 1: the entry of a container, after its files */
    size_t fault_count;         /* faults met; see celflip_container_fault_at */
    celflip_status worst_fault; /* the most serious of them, CELFLIP_OK when none */
} celflip_container_entry;

/* Hands out the next entry. Returns CELFLIP_OK with an entry, CELFLIP_END
 * when there are no more, or CELFLIP_OUT_OF_MEMORY / CELFLIP_INVALID_ARGUMENT,
 * after which the walk gives no more. The entry's pointers stay valid until
 * the next call on the walk. Damage is never a status here: it is given as
 * the entry's faults. */
CELFLIP_API celflip_status celflip_container_next(celflip_container* container,
                                                  celflip_container_entry* entry);

typedef struct celflip_container_fault {
    /* CELFLIP_ENDED_EARLY, CELFLIP_UNSUPPORTED or CELFLIP_MALFORMED. */
    celflip_status status;
    /* Fixed wording with its kind first, "malformed: a block is met twice",
     * "unsupported: file system PFS\1 (only AmigaDOS OFS and FFS are read)". */
    const char* text;
    /* Where in the container it was met ("Pics", "DH1"), or "" for the
     * container as a whole or the entry itself. */
    const char* where;
} celflip_container_fault;

/* Fills *fault with fault `index` of the entry last handed out, valid until
 * the next call on the walk. Returns CELFLIP_OK, or CELFLIP_INVALID_ARGUMENT
 * when index is out of range. */
CELFLIP_API celflip_status celflip_container_fault_at(const celflip_container* container,
                                                      size_t index, celflip_container_fault* fault);

/* Writes into `out` (`out_size` bytes, NUL included) a relative path made from
 * `path` (an entry's path or chain) that is safe to create under an output
 * folder on any host and never leads out of it. Each name separated by '/'
 * (and by ':' when colon_separates is nonzero, for a whole chain) is read as
 * UTF-8, and as Latin-1 where it is not valid UTF-8, and written in UTF-8;
 * control characters and \ : * ? " < > | become '_', as do dots and spaces at
 * the end of a name (".." becomes "__"); an empty name becomes "_"; Windows
 * device names (CON, NUL, COM1, LPT1, ...) get a leading '_'; a name over 200
 * bytes is cut and ends in '~' and 8 hex digits of its hash, as does the folder
 * part of a path over 1024 bytes. The same path always gives the same result;
 * names that then differ only in case are not told apart here. Returns the
 * length of the whole result, without its NUL (like snprintf: larger than
 * out_size - 1 means it was cut; out may be null when out_size is 0). */
CELFLIP_API size_t celflip_safe_path(const char* path, int colon_separates, char* out,
                                     size_t out_size);

#ifdef __cplusplus
}
#endif

#endif /* CELFLIP_CELFLIP_H */
