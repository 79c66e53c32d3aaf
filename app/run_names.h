#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace screenlift {

// What a name is to the run.
enum class RunNameRole {
    Executable,       // read: searched for its text screen (an empty one is deleted)
    ExecutableScreen, // written: the screen lifted from its executable
    PatchScript,      // written: the patch script
    Template,         // read: the BMP header template (made empty when absent)
    Scratch,          // made and deleted during each picture's conversion
    Picture,          // read: a run-length picture (an empty one is deleted)
    TextScreenImage,  // read: a text screen image (an empty one is deleted)
    Bitmap,           // written: the BMP of a picture
    TextScreen,       // written: the bare screen of a text screen image
};

struct RunName {
    std::string_view name;
    RunNameRole role;
    // For a written file the run makes from another one, that one; empty
    // otherwise.
    std::string_view source;
};

// The one table of the run's names: every file the run reads, writes,
// creates or deletes, with what it is to the run. No two of them are written
// as one file.
std::span<const RunName> run_names();

// The name of every file the run reads, writes, creates or deletes: the
// executables, their screen files, the patch script, the template and the
// scratch file, and for episodes 4 to 6 the pictures and text screen images,
// the BMPs and the text screens, in the order of run_names.
std::span<const std::string_view> run_file_names();

// The entry of the table that `name` is, its letters in any case.
std::optional<RunName> find_run_name(std::string_view name);

// The inputs in words for a person: the first and last executable, and the
// form of the screen files with the episode digit as "e" and the screen
// index as "n".
std::string run_inputs_in_words();

} // namespace screenlift
