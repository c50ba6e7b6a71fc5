#pragma once
// The file a thumbnail is asked for: file managers give a path (%i) or a
// file URI (%u) on the command line.
#include <optional>
#include <string>
#include <string_view>

namespace celflip::thumbnail {

// The local path an argument names: a "file:" URI (file:///path,
// file://localhost/path or file:/path, its %XX escapes decoded) or, for
// anything else, the argument itself. Nothing for a URI of another host, an
// escape that is not two hex digits or one that decodes to a NUL byte, or an
// empty path.
std::optional<std::string> local_path(std::string_view argument);

} // namespace celflip::thumbnail
