#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace screenlift {

// The name of every file the run reads, writes, creates or deletes: the
// executables, their screen files, the patch script, the template and the
// scratch file, and for episodes 4 to 6 the pictures and text screen images,
// the BMPs and the text screens. No two of them are written as one file.
std::span<const std::string_view> run_file_names();

// Whether `file_name` (a name without directories) is one of the six game
// executables the run reads, in any case, since a file system that ignores
// case finds them by it.
bool is_run_executable(std::string_view file_name);

// The form of the file a run lifts one of its outputs from.
enum class LiftedForm {
    RunLengthPicture, // a BMP comes from a run-length picture
    TextScreenImage,  // an episode's <e>SCREEN<i>.BIN from a text screen image
    BareScreen,       // a screen from an executable: the bare screen the patch script lists
};

struct LiftedFrom {
    std::string name; // as the run reads it (or, for a bare screen, writes it)
    LiftedForm form = LiftedForm::BareScreen;
};

// Where an edit of one of the run's outputs goes back, by the output's name
// (without directories) with any extension or none, in any case:
// <e>MSC000<i>.BMP to the run-length picture <e>MSC000<i>.BIN, <e>SCREEN<i>
// to the text screen image <e>MSC000<i>.BIN, and the screens lifted from the
// executables (1SCREEN0 to 3SCREEN0, 4LOADING to 6LOADING) to themselves
// as bare .BIN screens, since the executables take them through the patch
// script. Nothing for any other name.
std::optional<LiftedFrom> lifted_from(std::string_view file_name);

} // namespace screenlift
