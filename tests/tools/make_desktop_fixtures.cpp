// Writes one small file of every form Celflip reads into DIR and prints a
// line "NAME TYPE" for each: the file type the desktop's MIME database must
// give it (tests/desktop/check_install.sh checks that, with and without the
// extension).
//   make_desktop_fixtures DIR
#include <cstdio>
#include <string>

#include "support/desktop_fixtures.h"
#include "support/file_bytes.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_desktop_fixtures DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const fixture::desktop_sample& s : fixture::one_of_each_form()) {
        if (!fixture::write_file(dir + "/" + s.name, s.data)) {
            std::perror((dir + "/" + s.name).c_str());
            return 1;
        }
        std::printf("%s %s\n", s.name.c_str(), s.mime_type.c_str());
    }
    return 0;
}
