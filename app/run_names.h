#pragma once

// The run's names, each spelt here once: the fixed names, and the parts the
// stages make the others of from an episode's digit <e> and a screen
// index's digit <i>.

#include <string>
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

// The name of every file the run reads, writes, creates or deletes: the
// executables, their screen files, the patch script, the template and the
// scratch file, and for episodes 4 to 6 the pictures (screen index 1 and 2)
// and text screen images (0 and 3), the BMPs and the text screens. No two of
// them are written as one file.
const std::vector<std::string>& run_file_names();

} // namespace screenlift
