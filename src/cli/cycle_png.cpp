// --cycle with --format png and apng: the loop's frames as PNG files (one a
// frame), or all of them in one APNG, each frame showing for its exact time.
// Frame 0 carries the file's metadata, and GrafX2's crNg chunk when it comes
// as palette indexes: its palette is the picture's own.
#include <string>
#include <vector>

#include "api/frame_png.h"
#include "api/png_ranges.h"
#include "cli/convert_cycle.h"
#include "cli/frame_files.h"
#include "output/apng.h"
#include "output/png.h"

namespace celflip {
namespace {

png_metadata metadata_of(const cycle_files& files, const celflip_frame& frame) {
    png_metadata m = png_metadata_of(frame, files.texts.data(), files.texts.size());
    add_range_chunk(files.decoder, frame, m);
    return m;
}

bool save(const cycle_files& files, bmp_writer_state& names, const std::string& name,
          const write_status& status, const std::vector<std::uint8_t>& file) {
    announce_file(names, name, files.out);
    if (!status.ok()) {
        report_encode_error(name, status.detail, files.options.sink, files.out);
        return false;
    }
    return save_file(name, file, files.options.sink, files.out);
}

} // namespace

bool write_cycle_pngs(const cycle_files& files) {
    bmp_writer_state names;
    png_memory memory;
    png_method method = png_method::deflate;
    std::vector<std::uint8_t> file;
    if (!files.moves()) {
        const celflip_frame& f = *files.still;
        const write_status status =
            encode_smallest_png(image_of(f), metadata_of(files, f), file, method, &memory);
        return save(files, names, files.name(0, ".png"), status, file);
    }
    bool ok = true;
    for (std::size_t j = 0; j < files.cycle->frame_count; ++j) {
        const std::string name = files.name(static_cast<std::int32_t>(j), ".png");
        celflip_frame f;
        if (!files.draw(j, CELFLIP_INDEXED8, f, name)) {
            ok = false;
            continue;
        }
        file.clear();
        // The first frame is tried both ways; its method serves the others.
        const write_status status =
            j == 0 ? encode_smallest_png(image_of(f), metadata_of(files, f), file, method, &memory)
                   : encode_png(image_of(f), metadata_of(files, f), {method}, file, &memory);
        if (!save(files, names, name, status, file)) ok = false;
    }
    return ok;
}

bool write_cycle_apng(const cycle_files& files) {
    const std::string name = files.name(-1, ".png");
    apng_encoder animation(apng_encoder::layout::as_first);
    write_status status;
    bool ok = true;
    if (!files.moves()) {
        const celflip_frame& f = *files.still;
        animation.add(image_of(f), metadata_of(files, f), f.delay_jiffies, status);
    } else {
        for (std::size_t j = 0; j < files.cycle->frame_count && status.ok(); ++j) {
            celflip_frame f;
            if (!files.draw(j, CELFLIP_INDEXED8, f, name)) return false;
            const celflip_cycle_frame& at = files.cycle->frames[j];
            if (animation.add(image_of(f), j == 0 ? metadata_of(files, f) : png_metadata{},
                              frame_delay{at.delay_num, at.delay_den},
                              status) != apng_encoder::outcome::added &&
                status.ok())
                status = {write_fault::bad_picture, png_empty_picture};
        }
    }
    std::vector<std::uint8_t> file;
    if (status.ok()) status = animation.finish(files.options.zero_time_fps, !files.moves(), file);
    bmp_writer_state names;
    if (!save(files, names, name, status, file)) ok = false;
    return ok;
}

} // namespace celflip
