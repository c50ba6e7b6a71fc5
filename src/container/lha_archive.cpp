// LhA archives (LhA, LHarc, LArc and PMarc, header levels 0 to 3), through
// liblhasa, which decodes every method Amiga LhA wrote (-lh0- stored, -lh1-
// of LHarc, -lh4- to -lh7-) and more. Each header names a path (folders
// end in '/') and a file name, in Latin-1 on the Amiga; the original size
// is read from it and taken from the budget before the file is unpacked into
// a buffer that grows to that size as the data comes, and the CRC-16 stored in the header is
// checked against the bytes unpacked. Directories (-lhd-, or a file of 0 bytes with no name, as
// LhA 1.22 stores them) give no file. liblhasa stops at a header it cannot read: if bytes other
// than the archive's closing zero are left, the archive is reported damaged there.
#include <algorithm>
#include <cstring>
#include <string>
extern "C" {
#include <lhasa.h>
}

#include "container/latin1.h"
#include "container/layer.h"

namespace celflip {
namespace {

// liblhasa reads through these callbacks from the bytes in memory.
struct memory_stream {
    bytes data;
    std::size_t at = 0;
};

int stream_read(void* handle, void* buf, std::size_t length) {
    auto* s = static_cast<memory_stream*>(handle);
    const std::size_t n = std::min(length, s->data.size() - s->at);
    if (n > 0) std::memcpy(buf, s->data.data() + s->at, n);
    s->at += n;
    return static_cast<int>(n);
}

int stream_skip(void* handle, std::size_t length) {
    auto* s = static_cast<memory_stream*>(handle);
    if (length > s->data.size() - s->at) {
        s->at = s->data.size();
        return 0;
    }
    s->at += length;
    return 1;
}

void stream_close(void*) {}

const LHAInputStreamType stream_type = {stream_read, stream_skip, stream_close};

// CRC-16 of LhA: the reflected polynomial 0xA001, starting from 0.
std::uint16_t lha_crc16(bytes data) {
    std::uint16_t crc = 0;
    for (const std::uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

class lha_layer : public layer {
  public:
    explicit lha_layer(bytes data) : stream_{data, 0} {
        input_ = lha_input_stream_new(&stream_type, &stream_);
        if (!input_) throw std::bad_alloc();
        reader_ = lha_reader_new(input_);
        if (!reader_) {
            lha_input_stream_free(input_);
            throw std::bad_alloc();
        }
    }
    ~lha_layer() override {
        lha_reader_free(reader_);
        lha_input_stream_free(input_);
    }
    lha_layer(const lha_layer&) = delete;
    lha_layer& operator=(const lha_layer&) = delete;

    bool next(member& out, unpack_budget& budget) override {
        for (;;) {
            LHAFileHeader* h = lha_reader_next_file(reader_);
            if (!h) {
                report_end();
                return false;
            }
            if (std::strcmp(h->compress_method, LHA_COMPRESS_TYPE_DIR) == 0) continue;
            if (!h->filename || h->filename[0] == '\0') {
                if (h->length == 0) continue; // a folder stored as an empty file
            }
            std::string path;
            if (h->path) append_latin1(path, h->path);
            if (h->filename) append_latin1(path, h->filename);
            if (!lha_decoder_for_name(h->compress_method)) {
                std::string method(h->compress_method, strnlen(h->compress_method, 5));
                for (char& c : method)
                    if (static_cast<unsigned char>(c) < 0x20 ||
                        static_cast<unsigned char>(c) >= 0x7F)
                        c = '?';
                faults.add(decode_fault::unsupported, "LhA method " + method, path);
                continue;
            }
            const std::uint64_t size = h->length;
            if (!host_can_hold(size) || !budget.take(size)) {
                faults.add(decode_fault::unsupported, over_budget_text, path);
                budget.exhaust();
                return false;
            }
            out.path = std::move(path);
            read_growing(size, out.bytes, [this](std::uint8_t* buf, std::size_t n) {
                return static_cast<long long>(lha_reader_read(reader_, buf, n));
            });
            budget.give_back(size - out.bytes.size());
            if (out.bytes.size() < size)
                out.faults.add(decode_fault::ended_early, "LhA data ends before the file's size");
            else if (lha_crc16(out.bytes) != h->crc)
                out.faults.add(decode_fault::malformed, "LhA data fails its CRC");
            return true;
        }
    }

  private:
    // liblhasa gives no header both at the end and at a damaged one: the
    // bytes left tell them apart.
    void report_end() {
        if (ended_) return;
        ended_ = true;
        const bytes rest = stream_.data.subspan(std::min(stream_.at, stream_.data.size()));
        if (std::any_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b != 0; }))
            faults.add(decode_fault::malformed, "LhA header damaged; the rest is not read");
    }

    memory_stream stream_;
    LHAInputStream* input_ = nullptr;
    LHAReader* reader_ = nullptr;
    bool ended_ = false;
};

} // namespace

bool lha_available() {
    return true;
}

std::unique_ptr<layer> open_lha(bytes data) {
    return std::make_unique<lha_layer>(data);
}

} // namespace celflip
