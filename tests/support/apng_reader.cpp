/*
 * Splits an APNG into its chunks, rebuilds each frame as a standalone PNG and composites the
 * decoded pixels onto a running RGBA canvas. read_apng first records every chunk and keeps the
 * header, palette and transparency, plus a pending record per fcTL whose compressed data grows
 * with each following fdAT. It then decodes the frames in order, copying the canvas into each
 * frame after drawing and applying that frame's dispose before the next. A failed decode or a
 * frame outside the canvas returns early with ok false.
 */
#include "support/apng_reader.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "support/png_reader.h"

namespace fixture {
namespace {

constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int dispose_background = 1, dispose_previous = 2, blend_over = 1;

std::uint32_t be32(std::span<const std::uint8_t> d, std::size_t at) {
    return std::uint32_t{d[at]} << 24 | std::uint32_t{d[at + 1]} << 16 |
           std::uint32_t{d[at + 2]} << 8 | d[at + 3];
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// Writes length, type, data and a CRC-32 over type and data, which are the bytes appended since
// from.
void put_chunk(std::vector<std::uint8_t>& out, const char* type,
               std::span<const std::uint8_t> data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, static_cast<std::uint32_t>(
                   crc32(0, out.data() + from, static_cast<uInt>(out.size() - from))));
}

struct pending {
    apng_frame frame;
    std::vector<std::uint8_t> data;
};

} // namespace

// chunks and chunk_datas are parallel, so index i of one matches index i of the other; the first
// match wins.
std::vector<std::uint8_t> apng_file::chunk_data(const std::string& type) const {
    for (std::size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i] == type) return chunk_datas[i];
    return {};
}

apng_file read_apng(std::span<const std::uint8_t> file) {
    apng_file f;
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) return f;
    std::vector<std::uint8_t> ihdr, plte, trns;
    std::vector<pending> frames;
    bool idat_seen = false, crc_ok = true;
    // Each chunk needs 12 bytes of length, type and CRC around its data; a length that would run
    // past the file ends parsing with ok false.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = be32(file, at);
        if (length > file.size() - at - 12) return f;
        const auto data = file.subspan(at + 8, length);
        const std::string type(reinterpret_cast<const char*>(file.data() + at + 4), 4);
        // A CRC mismatch is remembered but parsing goes on, so the frames can still be read; only
        // ok reports it.
        if (crc32(0, file.data() + at + 4, length + 4) != be32(file, at + 8 + length))
            crc_ok = false;
        f.chunks.push_back(type);
        f.chunk_datas.emplace_back(data.begin(), data.end());
        at += 12 + length;
        if (type == "IHDR") {
            ihdr.assign(data.begin(), data.end());
            f.width = static_cast<int>(be32(data, 0));
            f.height = static_cast<int>(be32(data, 4));
            f.colour_type = data[9];
        } else if (type == "PLTE") {
            plte.assign(data.begin(), data.end());
        } else if (type == "tRNS") {
            trns.assign(data.begin(), data.end());
        } else if (type == "acTL") {
            f.animated = true;
            f.num_plays = be32(data, 4);
        } else if (type == "fcTL") {
            // Fields after the 4-byte sequence number: size, offset, delay as two 16-bit numbers,
            // then dispose and blend.
            pending p;
            p.frame.width = static_cast<int>(be32(data, 4));
            p.frame.height = static_cast<int>(be32(data, 8));
            p.frame.x = static_cast<int>(be32(data, 12));
            p.frame.y = static_cast<int>(be32(data, 16));
            p.frame.delay_num = static_cast<std::uint16_t>(data[20] << 8 | data[21]);
            p.frame.delay_den = static_cast<std::uint16_t>(data[22] << 8 | data[23]);
            p.frame.dispose = data[24];
            p.frame.blend = data[25];
            frames.push_back(std::move(p));
        } else if (type == "IDAT") {
            // Such an image gets a full-size frame with dispose and blend 0; when an fcTL came
            // first, the IDAT data joins that frame instead.
            if (!idat_seen && frames.empty()) { // a default image that is no frame, or a plain PNG
                pending p;
                p.frame.width = f.width;
                p.frame.height = f.height;
                frames.push_back(std::move(p));
            }
            idat_seen = true;
            frames.back().data.insert(frames.back().data.end(), data.begin(), data.end());
        } else if (type == "fdAT" && !frames.empty()) {
            // fdAT data starts after its 4-byte sequence number.
            frames.back().data.insert(frames.back().data.end(), data.begin() + 4, data.end());
        }
    }
    if (ihdr.size() != 13 || frames.empty()) return f;
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(f.width) * f.height * 4, 0);
    for (pending& p : frames) {
        apng_frame& frame = p.frame;
        std::vector<std::uint8_t> png(signature, signature + 8);
        // The picture's header with the frame's width and height written into its first 8 bytes,
        // the remaining fields kept.
        std::vector<std::uint8_t> header = ihdr;
        for (int k = 0; k < 4; ++k) {
            header[static_cast<std::size_t>(k)] =
                static_cast<std::uint8_t>(static_cast<std::uint32_t>(frame.width) >> (24 - 8 * k));
            header[static_cast<std::size_t>(4 + k)] =
                static_cast<std::uint8_t>(static_cast<std::uint32_t>(frame.height) >> (24 - 8 * k));
        }
        put_chunk(png, "IHDR", header);
        if (!plte.empty()) put_chunk(png, "PLTE", plte);
        if (!trns.empty()) put_chunk(png, "tRNS", trns);
        put_chunk(png, "IDAT", p.data);
        put_chunk(png, "IEND", {});
        const png_file picture = read_png(png);
        // Frames already composed stay in f when a later one fails.
        if (!picture.ok || frame.x + frame.width > f.width || frame.y + frame.height > f.height)
            return f;
        std::vector<std::uint8_t> before;
        // For dispose previous the canvas before drawing is kept and put back once the frame's own
        // canvas is recorded.
        if (frame.dispose == dispose_previous) before = canvas;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const std::uint8_t* src =
                    picture.rgba.data() + (std::size_t(y) * frame.width + x) * 4;
                std::uint8_t* dst =
                    canvas.data() + (std::size_t(frame.y + y) * f.width + frame.x + x) * 4;
                if (frame.blend == blend_over && src[3] == 0) continue;
                std::copy(src, src + 4, dst); // blend over is exact only for alpha 0 or 255
            }
        // The frame keeps the canvas as shown; its dispose only changes the canvas the next frame
        // starts from.
        frame.canvas = canvas;
        if (frame.dispose == dispose_previous) canvas.swap(before);
        // Dispose background clears the frame's rectangle to transparent black.
        if (frame.dispose == dispose_background)
            for (int y = 0; y < frame.height; ++y)
                std::fill_n(canvas.data() + (std::size_t(frame.y + y) * f.width + frame.x) * 4,
                            std::size_t(frame.width) * 4, 0);
        f.frames.push_back(std::move(frame));
    }
    // ok is set only here, after every frame decoded, and only when no CRC failed.
    f.ok = crc_ok;
    return f;
}

} // namespace fixture
