#pragma once

#include <span>
#include <string_view>

namespace screenlift {

// The name of every file the run reads, writes, creates or deletes: the
// executables, their screen files, the patch script, the template and the
// scratch file, and for episodes 4 to 6 the pictures and text screen images,
// the BMPs and the text screens. No two of them are written as one file.
std::span<const std::string_view> run_file_names();

} // namespace screenlift
