/*
 * Makes a uniquely named folder with mkdtemp, which fills in the XXXXXX and creates the folder,
 * and removes it with its contents on destruction.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <stdlib.h>
#include <system_error>

namespace fixture {

namespace fs = std::filesystem;

temp_dir::temp_dir(const std::string& what) {
    std::string name = (fs::temp_directory_path() / ("celflip-" + what + "-XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + name);
    path_ = name;
}

temp_dir::~temp_dir() {
    std::error_code ignored;
    // The error code keeps the destructor from throwing, whatever remove_all meets.
    fs::remove_all(path_, ignored);
}

std::vector<std::string> temp_dir::names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace fixture
