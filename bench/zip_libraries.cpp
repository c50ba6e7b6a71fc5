// libzip against libarchive on reading zip archives from memory, as the
// container walk does: every entry unpacked into a buffer of its size, CPU
// time the least of five runs, and the bytes of both compared. The inputs are
// the zip files named on the command line and a big zip made here by
// libzip's writer (100 entries of 2 MiB: disk images and pictures of the
// benchmark's scenes, deflated). Prints one line per input and library:
//   name <TAB> library <TAB> entries <TAB> bytes <TAB> CPU ms
//   celflip_zip_libraries [ZIP...]
#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <zip.h>

#include "support/adf_writer.h"

namespace {

constexpr int runs = 5;
using byte_vec = std::vector<std::uint8_t>;

double cpu_ms() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

std::vector<byte_vec> with_libzip(const byte_vec& data) {
    std::vector<byte_vec> out;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
    zip_t* z = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!z) return out;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        const std::string name = st.name ? st.name : "";
        if (!name.empty() && name.back() == '/') continue; // a folder
        byte_vec bytes(st.size);
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        if (!f) continue;
        std::size_t got = 0;
        for (zip_int64_t r;
             got < bytes.size() && (r = zip_fread(f, bytes.data() + got, bytes.size() - got)) > 0;)
            got += static_cast<std::size_t>(r);
        zip_fclose(f);
        bytes.resize(got);
        out.push_back(std::move(bytes));
    }
    zip_discard(z);
    zip_error_fini(&error);
    return out;
}

std::vector<byte_vec> with_libarchive(const byte_vec& data) {
    std::vector<byte_vec> out;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_memory(a, data.data(), data.size()) != ARCHIVE_OK) {
        archive_read_free(a);
        return out;
    }
    archive_entry* e;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        if (archive_entry_filetype(e) == AE_IFDIR) continue;
        byte_vec bytes(static_cast<std::size_t>(archive_entry_size(e)));
        std::size_t got = 0;
        for (la_ssize_t r; got < bytes.size() &&
                           (r = archive_read_data(a, bytes.data() + got, bytes.size() - got)) > 0;)
            got += static_cast<std::size_t>(r);
        bytes.resize(got);
        out.push_back(std::move(bytes));
    }
    archive_read_free(a);
    return out;
}

template <class Read>
double least_ms(Read read, const byte_vec& data, std::vector<byte_vec>& entries) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const double t0 = cpu_ms();
        entries = read(data);
        best = std::min(best, cpu_ms() - t0);
    }
    return best;
}

void measure(const std::string& name, const byte_vec& data) {
    std::vector<byte_vec> a, b;
    const double ta = least_ms(with_libzip, data, a);
    const double tb = least_ms(with_libarchive, data, b);
    auto total = [](const std::vector<byte_vec>& v) {
        std::size_t n = 0;
        for (const auto& e : v) n += e.size();
        return n;
    };
    std::printf("%s\tlibzip\t%zu\t%zu\t%.1f\n", name.c_str(), a.size(), total(a), ta);
    std::printf("%s\tlibarchive\t%zu\t%zu\t%.1f%s\n", name.c_str(), b.size(), total(b), tb,
                a == b ? "" : "\t(bytes differ)");
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const byte_vec data((std::istreambuf_iterator<char>(in)), {});
        measure(argv[i], data);
    }
    // 100 entries of 2 MiB: half disk images (mostly zeros and repeated
    // blocks), half noise-like pixel data, deflated.
    std::vector<fixture::adf_entry> entries;
    for (int i = 0; i < 100; ++i) {
        byte_vec bytes(2 << 20);
        std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(i);
        for (std::size_t j = 0; j < bytes.size(); ++j) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            bytes[j] = i % 2 ? static_cast<std::uint8_t>(x & 0x0F)
                             : static_cast<std::uint8_t>((j / 512) % 7 == 0 ? x : 0);
        }
        entries.push_back({"disks/entry" + std::to_string(i), bytes});
    }
    measure("big (100 x 2 MiB)", fixture::zip_bytes(entries));
    return 0;
}
