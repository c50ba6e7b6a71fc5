// gzip and zip fixtures, made by the libraries' own writers (zlib, libzip).
#include <stdexcept>

#include "support/adf_writer.h"

#if CELFLIP_FIXTURES_ZLIB
#include <zlib.h>
#endif
#if CELFLIP_FIXTURES_LIBZIP
#include <zip.h>
#endif

namespace fixture {

// Compresses in one deflate call at level 9; window bits 16 + MAX_WBITS make zlib write a gzip
// header and trailer. Without zlib the result is empty.
byte_vec gzip_bytes(const byte_vec& data) {
#if CELFLIP_FIXTURES_ZLIB
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound plus some slack lets the single Z_FINISH call finish the stream; anything short
    // of Z_STREAM_END throws.
    byte_vec out(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    // total_out is read before deflateEnd frees the stream.
    out.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
#else
    (void)data;
    return {};
#endif
}

byte_vec zip_bytes(const std::vector<adf_entry>& files, bool stored) {
#if CELFLIP_FIXTURES_LIBZIP
    zip_error_t error;
    zip_error_init(&error);
    // The archive is written into an empty in-memory source; zip_source_keep gives it an extra
    // reference so it outlives zip_close.
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* z = target ? zip_open_from_source(target, ZIP_TRUNCATE, &error) : nullptr;
    if (!z) throw std::runtime_error("zip_open_from_source");
    zip_source_keep(target);
    for (const adf_entry& f : files) {
        // Each entry's source points at f.data without copying, and that data stays valid until
        // zip_close writes the archive; names go in as raw bytes.
        zip_source_t* s = zip_source_buffer(z, f.data.data(), f.data.size(), 0);
        const zip_int64_t i = zip_file_add(z, f.path.c_str(), s, ZIP_FL_ENC_RAW);
        if (i < 0) throw std::runtime_error("zip_file_add");
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i),
                                 stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(z) != 0) throw std::runtime_error("zip_close");
    byte_vec out;
    zip_stat_t st;
    zip_stat_init(&st);
    // The finished archive is read back from the source; if stat or open fails the result is
    // empty.
    if (zip_source_stat(target, &st) == 0 && zip_source_open(target) == 0) {
        out.resize(st.size);
        const zip_int64_t n = zip_source_read(target, out.data(), out.size());
        out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        zip_source_close(target);
    }
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
#else
    (void)files;
    (void)stored;
    return {};
#endif
}

} // namespace fixture
