#pragma once
// A fresh folder of its own under the system's temporary folder, removed with
// everything in it when the object goes out of scope.
#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

class temp_dir {
  public:
    // The folder is named celflip-<what>-XXXXXX, the last part made unique.
    explicit temp_dir(const std::string& what);
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The names of the entries in the folder, sorted.
    std::vector<std::string> names() const;

  private:
    std::filesystem::path path_;
};

} // namespace fixture
