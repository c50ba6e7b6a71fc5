#pragma once
// Frame files: a BMP header and the frame's pixel array, written under a
// temporary name in the same folder and renamed into place when complete, so
// that a file of the same name is only ever replaced by a whole frame.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/report.h"

namespace celflip {

// A file written (or handed to the sink), and, when it was left under its
// temporary name for the caller to move into place, that name.
struct written_file {
    std::string name;
    std::string temp;
    std::uint64_t bytes = 0;
};

// What the writes of one input did: the files, in the order written, and a
// line for each that failed ("open NAME: REASON", as the report says).
struct written_files {
    std::vector<written_file> files;
    std::vector<std::string> failures;
    // Not empty: every file is left under NAME.partPID-TAG (a name of its
    // own beside another input's), to be renamed by the caller.
    std::string defer_tag;
};

// Where finished frame files go. Without a `write` function they are written
// to disk; with one (tests, fuzzing) the whole file is handed to it instead,
// and a false result counts as a failed write. It may be called from another
// thread than the caller's (cli/bmp_frames.h), never from two at once.
struct file_sink {
    bool (*write)(void* context, std::string_view name, bytes file) = nullptr;
    void* context = nullptr;
    written_files* written = nullptr; // null: not kept
    bool make_folders = false;        // a file's missing folders are created
};

struct bmp_writer_state {
    bool announced = false; // "Allocating file header! (Once)" printed
};

// Writes one frame file of the BMP pixel array `pixels`. Returns false, after
// reporting why, when the file could not be created or written in full.
bool save_bmp(bmp_writer_state& state, std::int32_t width, std::int32_t height, bytes pixels,
              const std::string& name, const file_sink& sink, report& out);

// The same without the lines before the file (announce_file): only the
// write, and the lines of a failed one.
bool write_bmp(std::int32_t width, std::int32_t height, bytes pixels, const std::string& name,
               const file_sink& sink, report& out);

// The lines before a file is made: "Allocating file header! (Once)" before
// the first, then "Saving as NAME ...".
void announce_file(bmp_writer_state& state, const std::string& name, report& out);

// Writes a whole file of another format, announced before. Returns false,
// after reporting why, when it could not be created or written in full.
bool save_file(const std::string& name, bytes file, const file_sink& sink, report& out);

// Reports a file that could not be encoded, as a write error: "Error Writing
// Save File:", then "encode NAME: REASON".
void report_encode_error(const std::string& name, const std::string& reason, const file_sink& sink,
                         report& out);

} // namespace celflip
