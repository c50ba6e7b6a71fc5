// The WebAssembly entry of the page: a thin layer over the C API of
// include/celflip/celflip.h that the page's worker (web/page/worker.js) calls.
//
// A session holds one file's bytes and its decoder. Its report is the one the
// command line prints for the same file: the banner, the library's lines, and
// the lines the program adds for each frame file it writes ("Allocating file
// header! (Once)", "Saving as  NAME0.bmp ..."), so that the page's report and
// `celflip NAME` read the same. Frames come out one at a time in RGBA (the
// mask plane, where the picture has one, as the alpha); their numbers are
// read by the worker from a small table of 32-bit fields, frame_field below.
// Once they are all out, the picture's colour cycle is planned (cfw_cycle_plan)
// and its frames' colours and pixels drawn by the library, so that the page
// plays and saves the loop the command line writes.
//
// A walk (cfw_walk_*) opens a disk image for the page: it identifies what a
// file is by its content and hands out the files inside a disk, each with
// its chain name ("disk.adf:Pics/Title") and its faults. This build reads
// AmigaDOS disks and hard-disk images itself; the page unpacks gzip and zip
// in JavaScript and gives the bytes back here.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "celflip/celflip.h"
#include "version.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#define CFW_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
#else
#define CFW_EXPORT extern "C"
#endif

namespace {

// Indexes into a session's field table; worker.js names the same numbers.
enum frame_field {
    field_number,
    field_width,
    field_height,
    field_delay_jiffies,
    field_aspect_x,
    field_aspect_y,
    field_fault,
    field_has_mask,
    field_has_transparent_colour,
    field_transparent_rgb,   // 0xRRGGBB
    field_pixels,            // address of the RGBA pixels
    field_size,              // their length in bytes
    field_format,            // of a cycle's frame: a celflip_pixel_format
    field_palette,           // of an indexed one: the address of its palette
    field_palette_size,      // and its entries
    field_transparent_index, // the entry drawn transparent, -1 for none
    field_count
};

// Indexes into a session's table of the decoder's description
// (celflip_describe); session.js names the same numbers. Texts are
// addresses of NUL-terminated strings, 0 for none; IDs are their four bytes
// as one big-endian number.
enum describe_field {
    describe_group,
    describe_form_type,
    describe_family,
    describe_has_picture,
    describe_width,
    describe_height,
    describe_planes,
    describe_display_mode,
    describe_line_palette,
    describe_coding,
    describe_colours,
    describe_masking,
    describe_compression,
    describe_aspect_x,
    describe_aspect_y,
    describe_has_camg,
    describe_camg,
    describe_method_count,
    describe_methods, // address of the methods, 32-bit each
    describe_frame_count,
    describe_fault_count,
    describe_faults_left_out,
    describe_worst_fault,
    describe_no_picture,
    describe_count
};

// A fault's fields (cfw_describe_fault).
enum fault_field {
    fault_kind,
    fault_chunk,
    fault_offset,
    fault_frame,
    fault_text,
    fault_text_size,
    fault_count
};

// Indexes into a session's table of its picture's colour cycle; session.js
// names the same numbers.
enum cycle_field {
    cycle_moves,
    cycle_frame_count,
    cycle_indexed, // frames come as indexes through the still palette
    cycle_width,
    cycle_height,
    cycle_values, // address of the pixel values (0: none, as in HAM)
    cycle_ranges, // the ranges that move shown pixels
    cycle_cut,
    cycle_still_reason, // address of a NUL-terminated text (0: none)
    cycle_cut_line,     // the same
    cycle_times,        // address of frame_count + 1 doubles: the frames' starts and the end, s
    cycle_delays,       // address of 2 frame_count 16-bit numbers: each frame's APNG delay
    cycle_field_count
};

// Indexes into a walk's table of the entry last handed out; session.js names
// the same numbers. Texts and data are addresses, valid until the next call.
enum walk_field {
    walk_chain,
    walk_path,
    walk_data,
    walk_size,
    walk_depth,
    walk_holder,
    walk_kind,
    walk_is_container,
    walk_fault_count,
    walk_worst_fault,
    walk_field_count
};

} // namespace

struct cfw_walk {
    std::uint8_t* data = nullptr; // the input, from malloc; freed with the walk
    celflip_container* container = nullptr;
    std::int32_t fields[walk_field_count] = {};
    std::string fault; // the last fault asked for: "malformed: ... (Pics)"
};

struct cfw_session {
    std::uint8_t* data = nullptr; // the file, from malloc; freed with the session
    std::size_t size = 0;
    std::string name;   // the file's name, as the command line would be given it
    std::string report; // lines not yet taken by the worker, each ending in '\n'
    celflip_decoder* decoder = nullptr;
    bool announced = false; // "Allocating file header! (Once)" is out
    std::int32_t fields[field_count] = {};
    const celflip_description* described = nullptr; // until the next call on the decoder
    std::int32_t facts[describe_count] = {};
    std::int32_t fault[fault_count] = {};
    // The colour cycle, once planned (the record is the decoder's).
    const celflip_cycle* cycle = nullptr;
    std::int32_t cycle_fields[cycle_field_count] = {};
    std::vector<double> times;
    std::vector<std::uint16_t> delays;
    std::uint8_t colours[768 + 256] = {}; // a palette and its register map
};

namespace {

void add_line(cfw_session& s, const std::string& line) {
    s.report += line;
    s.report += '\n';
}

void take_line(void* context, const char* line, std::size_t length) {
    auto& s = *static_cast<cfw_session*>(context);
    s.report.append(line, length);
    s.report += '\n';
}

// The command line's name for a frame file: the input up to the first "." of
// its last component (a leading "." does not count), the number, ".bmp".
std::string frame_file_name(const std::string& path, std::int32_t number) {
    const std::size_t slash = path.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find('.', base + 1);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + std::to_string(number) +
           ".bmp";
}

std::int32_t address(const void* p) {
    return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(p));
}

std::int32_t id_number(const char (&id)[4]) {
    std::uint32_t n = 0;
    for (const char c : id) n = n << 8 | static_cast<std::uint8_t>(c);
    return static_cast<std::int32_t>(n);
}

} // namespace

// Opens a session over `size` bytes at `data`, which must come from malloc:
// the session owns them from here on, also when it cannot be made (null).
CFW_EXPORT cfw_session* cfw_open(std::uint8_t* data, std::size_t size, const char* name) {
    auto* s = new (std::nothrow) cfw_session;
    if (!s) {
        std::free(data);
        return nullptr;
    }
    s->data = data;
    s->size = size;
    s->name = name ? name : "";
    add_line(*s, "Celflip " CELFLIP_VERSION " (" CELFLIP_RELEASE_DATE ")");
    add_line(*s, "--------------------------------------------------------");
    celflip_options options;
    celflip_options_init(&options);
    options.format = CELFLIP_RGBA32;
    options.report = take_line;
    options.report_context = s;
    if (celflip_open(data, size, &options, &s->decoder) != CELFLIP_OK)
        add_line(*s, "Could not convert the file: out of memory");
    return s;
}

// Decodes the next frame: CELFLIP_OK with its fields filled in, CELFLIP_END
// when there are no more, or the status that stopped the decoder.
CFW_EXPORT int cfw_next(cfw_session* s) {
    if (!s) return CELFLIP_INVALID_ARGUMENT;
    if (!s->decoder) return CELFLIP_OUT_OF_MEMORY;
    celflip_frame frame;
    const celflip_status status = celflip_next_frame(s->decoder, &frame);
    if (status == CELFLIP_END) return status;
    if (status != CELFLIP_OK) {
        add_line(*s, std::string{"Could not convert the file: "} + celflip_status_string(status));
        return status;
    }
    if (!s->announced) {
        add_line(*s, "Allocating file header! (Once)");
        s->announced = true;
    }
    add_line(*s, "Saving as  " + frame_file_name(s->name, frame.number) + " ...");
    std::int32_t* f = s->fields;
    f[field_number] = frame.number;
    f[field_width] = frame.width;
    f[field_height] = frame.height;
    f[field_delay_jiffies] = frame.delay_jiffies;
    f[field_aspect_x] = frame.aspect_x;
    f[field_aspect_y] = frame.aspect_y;
    f[field_fault] = frame.fault;
    f[field_has_mask] = frame.mask != nullptr;
    f[field_has_transparent_colour] = frame.has_transparent_colour;
    f[field_transparent_rgb] =
        frame.transparent_rgb[0] << 16 | frame.transparent_rgb[1] << 8 | frame.transparent_rgb[2];
    f[field_pixels] = address(frame.pixels);
    f[field_size] = static_cast<std::int32_t>(frame.size);
    return status;
}

CFW_EXPORT const std::int32_t* cfw_fields(const cfw_session* s) {
    return s ? s->fields : nullptr;
}

// The report lines written since the last cfw_report_clear.
CFW_EXPORT const char* cfw_report(const cfw_session* s) {
    return s ? s->report.data() : nullptr;
}

CFW_EXPORT std::size_t cfw_report_size(const cfw_session* s) {
    return s ? s->report.size() : 0;
}

CFW_EXPORT void cfw_report_clear(cfw_session* s) {
    if (s) s->report.clear();
}

// The worst fault met so far (CELFLIP_OUT_OF_MEMORY when no decoder could be made).
CFW_EXPORT int cfw_worst_fault(const cfw_session* s) {
    if (!s) return CELFLIP_INVALID_ARGUMENT;
    return s->decoder ? celflip_worst_fault(s->decoder) : CELFLIP_OUT_OF_MEMORY;
}

CFW_EXPORT const char* cfw_status_string(int status) {
    return celflip_status_string(static_cast<celflip_status>(status));
}

// Text chunks: the count, then for each one its ID, data and size written to
// fields 0 to 2 (the ID's four bytes as one big-endian number, the data's
// address, its size).
CFW_EXPORT int cfw_text_count(const cfw_session* s) {
    return s && s->decoder ? static_cast<int>(celflip_text_count(s->decoder)) : 0;
}

CFW_EXPORT int cfw_text_at(cfw_session* s, int index) {
    celflip_text text;
    if (!s || !s->decoder || index < 0 ||
        celflip_text_at(s->decoder, static_cast<std::size_t>(index), &text) != CELFLIP_OK)
        return CELFLIP_INVALID_ARGUMENT;
    std::uint32_t id = 0;
    for (const char c : text.id) id = id << 8 | static_cast<std::uint8_t>(c);
    s->fields[0] = static_cast<std::int32_t>(id);
    s->fields[1] = address(text.data);
    s->fields[2] = static_cast<std::int32_t>(text.size);
    return CELFLIP_OK;
}

// What the decoder has found out so far (celflip_describe), in the table of
// describe_field; null when there is no decoder or no memory for it. Valid,
// with cfw_describe_fault, until the next call on the session.
CFW_EXPORT const std::int32_t* cfw_describe(cfw_session* s) {
    if (!s || !s->decoder || !(s->described = celflip_describe(s->decoder))) return nullptr;
    const celflip_description& d = *s->described;
    std::int32_t* f = s->facts;
    f[describe_group] = id_number(d.group);
    f[describe_form_type] = id_number(d.form_type);
    f[describe_family] = address(d.family);
    f[describe_has_picture] = d.has_picture;
    f[describe_width] = d.width;
    f[describe_height] = d.height;
    f[describe_planes] = d.planes;
    f[describe_display_mode] = address(d.display_mode);
    f[describe_line_palette] = address(d.line_palette);
    f[describe_coding] = address(d.coding);
    f[describe_colours] = d.colours;
    f[describe_masking] = d.masking;
    f[describe_compression] = d.compression;
    f[describe_aspect_x] = d.aspect_x;
    f[describe_aspect_y] = d.aspect_y;
    f[describe_has_camg] = d.has_camg;
    f[describe_camg] = static_cast<std::int32_t>(d.camg);
    f[describe_method_count] = static_cast<std::int32_t>(d.delta_method_count);
    f[describe_methods] = address(d.delta_methods);
    f[describe_frame_count] = static_cast<std::int32_t>(d.frame_count);
    f[describe_fault_count] = static_cast<std::int32_t>(d.fault_count);
    f[describe_faults_left_out] = static_cast<std::int32_t>(d.faults_left_out);
    f[describe_worst_fault] = d.worst_fault;
    f[describe_no_picture] = address(d.no_picture);
    return f;
}

// Fault `index` of the last cfw_describe, in the table of fault_field (its
// offset's low 32 bits: an input here is under 4 GiB); null past the last.
CFW_EXPORT const std::int32_t* cfw_describe_fault(cfw_session* s, int index) {
    if (!s || !s->described || index < 0 ||
        static_cast<std::size_t>(index) >= s->described->fault_count)
        return nullptr;
    const celflip_fault_entry& e = s->described->faults[index];
    std::int32_t* f = s->fault;
    f[fault_kind] = e.kind;
    f[fault_chunk] = id_number(e.chunk);
    f[fault_offset] = static_cast<std::int32_t>(e.offset);
    f[fault_frame] = e.frame;
    f[fault_text] = address(e.text);
    f[fault_text_size] = static_cast<std::int32_t>(e.text_length);
    return f;
}

// Plans the colour cycle of the session's picture once its frames are all
// out: CELFLIP_OK with cfw_cycle_fields filled in, or the status of
// celflip_cycle_plan.
CFW_EXPORT int cfw_cycle_plan(cfw_session* s) {
    if (!s || !s->decoder) return CELFLIP_INVALID_ARGUMENT;
    const celflip_cycle* c = nullptr;
    const celflip_status status = celflip_cycle_plan(s->decoder, nullptr, &c);
    s->cycle = c;
    if (status != CELFLIP_OK) return status;
    s->times.clear();
    s->delays.clear();
    for (std::size_t j = 0; j < c->frame_count; ++j) {
        const celflip_cycle_frame& f = c->frames[j];
        s->times.push_back(static_cast<double>(f.start_num) / static_cast<double>(f.start_den));
        s->delays.push_back(f.delay_num);
        s->delays.push_back(f.delay_den);
    }
    s->times.push_back(static_cast<double>(c->end_num) / static_cast<double>(c->end_den));
    std::int32_t* f = s->cycle_fields;
    f[cycle_moves] = c->moves;
    f[cycle_frame_count] = static_cast<std::int32_t>(c->frame_count);
    f[cycle_indexed] = c->indexed;
    f[cycle_width] = c->width;
    f[cycle_height] = c->height;
    f[cycle_values] = address(c->values);
    f[cycle_ranges] = static_cast<std::int32_t>(c->moving_range_count);
    f[cycle_cut] = c->cut;
    f[cycle_still_reason] = address(c->still_reason);
    f[cycle_cut_line] = address(c->cut_line);
    f[cycle_times] = address(s->times.data());
    f[cycle_delays] = address(s->delays.data());
    return CELFLIP_OK;
}

CFW_EXPORT const std::int32_t* cfw_cycle_fields(const cfw_session* s) {
    return s ? s->cycle_fields : nullptr;
}

// The colours of the 256 registers at the start of frame `index` of the
// loop (768 bytes), then the register map that draws its indexes (256).
CFW_EXPORT const std::uint8_t* cfw_cycle_colours(cfw_session* s, int index) {
    if (!s || !s->cycle || index < 0 || static_cast<std::size_t>(index) >= s->cycle->frame_count)
        return nullptr;
    const celflip_cycle_frame& f = s->cycle->frames[index];
    if (celflip_cycle_palette_at(s->decoder, f.start_num, f.start_den, s->colours,
                                 s->colours + 768) != CELFLIP_OK)
        return nullptr;
    return s->colours;
}

// Draws frame `index` of the loop in `format` (a celflip_pixel_format) into
// the frame fields. Returns the status of celflip_cycle_frame_at.
CFW_EXPORT int cfw_cycle_frame(cfw_session* s, int index, int format) {
    if (!s || !s->cycle || index < 0 || static_cast<std::size_t>(index) >= s->cycle->frame_count)
        return CELFLIP_INVALID_ARGUMENT;
    const celflip_cycle_frame& at = s->cycle->frames[index];
    celflip_frame frame;
    const celflip_status status = celflip_cycle_frame_at(
        s->decoder, at.start_num, at.start_den, static_cast<celflip_pixel_format>(format), &frame);
    if (status != CELFLIP_OK) return status;
    std::int32_t* f = s->fields;
    f[field_number] = index;
    f[field_width] = frame.width;
    f[field_height] = frame.height;
    f[field_pixels] = address(frame.pixels);
    f[field_size] = static_cast<std::int32_t>(frame.size);
    f[field_format] = frame.format;
    f[field_palette] = address(frame.palette);
    f[field_palette_size] = frame.palette_size;
    f[field_transparent_index] = frame.has_transparent_colour ? frame.transparent_index : -1;
    return status;
}

CFW_EXPORT void cfw_close(cfw_session* s) {
    if (!s) return;
    celflip_close(s->decoder);
    std::free(s->data);
    delete s;
}

// What `size` bytes at `data` are (a celflip_input_kind), from their content.
CFW_EXPORT int cfw_identify(const std::uint8_t* data, std::size_t size) {
    return celflip_identify(data, size);
}

CFW_EXPORT const char* cfw_kind_name(int kind) {
    return celflip_input_kind_name(static_cast<celflip_input_kind>(kind));
}

CFW_EXPORT int cfw_kind_readable(int kind) {
    return celflip_input_kind_readable(static_cast<celflip_input_kind>(kind));
}

// Opens a walk over `size` bytes at `data`, which must come from malloc: the
// walk owns them from here on, also when it cannot be made (null). The
// limits are what the page has left of its own: unpacked bytes (a double, as
// they may pass 2 GiB), containers that may still open one inside another,
// and entries.
CFW_EXPORT cfw_walk* cfw_walk_open(std::uint8_t* data, std::size_t size, const char* name,
                                   double max_unpacked_bytes, int max_depth, int max_entries) {
    auto* w = new (std::nothrow) cfw_walk;
    if (!w) {
        std::free(data);
        return nullptr;
    }
    w->data = data;
    celflip_container_options options;
    celflip_container_options_init(&options);
    if (max_unpacked_bytes >= 0 && max_unpacked_bytes < static_cast<double>(UINT64_MAX))
        options.max_unpacked_bytes = static_cast<std::uint64_t>(max_unpacked_bytes);
    options.max_depth = max_depth;
    options.max_entries = static_cast<std::uint64_t>(max_entries < 0 ? 0 : max_entries);
    if (celflip_container_open(data, size, name, &options, &w->container) != CELFLIP_OK) {
        std::free(data);
        delete w;
        return nullptr;
    }
    return w;
}

// The next entry: CELFLIP_OK with cfw_walk_fields filled in, CELFLIP_END, or
// the status that ended the walk.
CFW_EXPORT int cfw_walk_next(cfw_walk* w) {
    if (!w) return CELFLIP_INVALID_ARGUMENT;
    celflip_container_entry e;
    const celflip_status status = celflip_container_next(w->container, &e);
    if (status != CELFLIP_OK) return status;
    std::int32_t* f = w->fields;
    f[walk_chain] = address(e.chain);
    f[walk_path] = address(e.path);
    f[walk_data] = address(e.data);
    f[walk_size] = static_cast<std::int32_t>(e.size);
    f[walk_depth] = e.depth;
    f[walk_holder] = e.holder;
    f[walk_kind] = e.kind;
    f[walk_is_container] = e.is_container;
    f[walk_fault_count] = static_cast<std::int32_t>(e.fault_count);
    f[walk_worst_fault] = e.worst_fault;
    return status;
}

CFW_EXPORT const std::int32_t* cfw_walk_fields(const cfw_walk* w) {
    return w ? w->fields : nullptr;
}

// Fault `index` of the entry last handed out, as one line: its text, then
// where it was met in brackets; null past the last.
CFW_EXPORT const char* cfw_walk_fault(cfw_walk* w, int index) {
    celflip_container_fault fault;
    if (!w || index < 0 ||
        celflip_container_fault_at(w->container, static_cast<std::size_t>(index), &fault) !=
            CELFLIP_OK)
        return nullptr;
    w->fault = fault.text;
    if (fault.where && *fault.where) w->fault = w->fault + " (" + fault.where + ")";
    return w->fault.c_str();
}

CFW_EXPORT void cfw_walk_close(cfw_walk* w) {
    if (!w) return;
    celflip_container_close(w->container);
    std::free(w->data);
    delete w;
}
