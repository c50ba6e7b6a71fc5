#pragma once
// Reading back an animated PNG frame by frame, with libpng for the pixels:
// each frame's data (its IDAT or fdAT chunks) is put in a PNG file of its
// own with the picture's header, palette and transparency and decoded by
// support/png_reader.h, then laid on the canvas as its fcTL says (offset,
// dispose, blend). The chunks' CRCs are checked.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fixture {

struct apng_frame {
    int x = 0, y = 0, width = 0, height = 0;
    std::uint16_t delay_num = 0, delay_den = 0;
    int dispose = 0, blend = 0;
    std::vector<std::uint8_t> canvas; // RGBA of the whole picture once the frame is shown
};

struct apng_file {
    bool ok = false; // every chunk whole with its CRC, every frame decoded
    int width = 0, height = 0;
    int colour_type = -1;
    bool animated = false; // has acTL
    std::uint32_t num_plays = 0;
    std::vector<std::string> chunks; // types in file order
    std::vector<apng_frame> frames;  // a plain PNG: its picture as the one frame
    // The data of the first chunk of `type`, empty when there is none.
    std::vector<std::uint8_t> chunk_data(const std::string& type) const;
    std::vector<std::vector<std::uint8_t>> chunk_datas;
};

apng_file read_apng(std::span<const std::uint8_t> file);

} // namespace fixture
