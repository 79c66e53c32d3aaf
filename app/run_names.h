#pragma once

// The run's names, each spelt here once: the fixed names, and the parts the
// stages make the others of from an episode's digit <e> and a screen
// index's digit <i>.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace screenlift {

constexpr const char* kPatchScriptName = "PATCH.PAT";
constexpr const char* kHeaderTemplateName = "HEADER.000";
constexpr const char* kScratchName = "TEMP.000";

// The executables: KEEN<e>.EXE for episodes 1 to 3 and 6, KEEN<e>E.EXE for
// episodes 4 and 5.
constexpr const char* kExecutableStem = "KEEN";
constexpr const char* kExecutableEnd = ".EXE";
constexpr const char* kLaterExecutableEnd = "E.EXE";
// Their screens: <e>SCREEN0.BIN for episodes 1 to 3, <e>LOADING.BIN for 4 to 6.
constexpr const char* kEarlyScreenEnd = "SCREEN0.BIN";
constexpr const char* kLoadingScreenEnd = "LOADING.BIN";
// For episodes 4 to 6: the pictures and text screen images <e>MSC000<i>.BIN,
// the BMPs <e>MSC000<i>.BMP made of the pictures and the text screens
// <e>SCREEN<i>.BIN made of the images.
constexpr const char* kPictureStem = "MSC000";
constexpr const char* kPictureEnd = ".BIN";
constexpr const char* kBmpEnd = ".BMP";
constexpr const char* kTextScreenStem = "SCREEN";
constexpr const char* kTextScreenEnd = ".BIN";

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
    std::string name;
    RunNameRole role;
    // For a file the run writes from another one, that one; empty otherwise.
    std::string source;
};

// The name of every file the run reads, writes, creates or deletes: the
// executables, their screen files, the patch script, the template and the
// scratch file, and for episodes 4 to 6 the pictures (screen index 1 and 2)
// and text screen images (0 and 3), the BMPs and the text screens. No two of
// them are written as one file.
const std::vector<std::string>& run_file_names();

// The same names, in the same order, with what each is to the run.
const std::vector<RunName>& run_names();

// The entry of `name`, its letters in any case; nullptr for a name that is
// none of the run's.
const RunName* find_run_name(std::string_view name);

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
// (without directories) with any extension or none, in any case: a BMP to
// its run-length picture, a text screen to its text screen image, and a
// screen lifted from an executable to itself, the bare screen the patch
// script puts into the executable. Nothing for any other name.
std::optional<LiftedFrom> lifted_from(std::string_view file_name);

// Whether the run reads a file of this role to make others of it.
bool is_input(RunNameRole role);

// The inputs in words for a person: the first and the last executable, and
// the form of the pictures' and images' names, with "e" for the episode's
// digit and "n" for the screen index's.
std::string run_inputs_in_words();

} // namespace screenlift
