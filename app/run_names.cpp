/*
 * Holds the fixed table of the run's file names and hands it out as a read-only view.
 */
#include "app/run_names.h"

#include <array>

namespace screenlift {
namespace {

// With the size spelled out, a name dropped from the list would still compile and leave an empty
// view at the end, so change both together.
constexpr std::array<std::string_view, 39> kRunFileNames{
    "KEEN1.EXE",    "KEEN2.EXE",    "KEEN3.EXE",    "KEEN4E.EXE",   "KEEN5E.EXE",   "KEEN6.EXE",
    "1SCREEN0.BIN", "2SCREEN0.BIN", "3SCREEN0.BIN", "4LOADING.BIN", "5LOADING.BIN", "6LOADING.BIN",
    "PATCH.PAT",    "HEADER.000",   "TEMP.000",     "4MSC0000.BIN", "4MSC0001.BIN", "4MSC0002.BIN",
    "4MSC0003.BIN", "4MSC0001.BMP", "4MSC0002.BMP", "4SCREEN0.BIN", "4SCREEN3.BIN", "5MSC0000.BIN",
    "5MSC0001.BIN", "5MSC0002.BIN", "5MSC0003.BIN", "5MSC0001.BMP", "5MSC0002.BMP", "5SCREEN0.BIN",
    "5SCREEN3.BIN", "6MSC0000.BIN", "6MSC0001.BIN", "6MSC0002.BIN", "6MSC0003.BIN", "6MSC0001.BMP",
    "6MSC0002.BMP", "6SCREEN0.BIN", "6SCREEN3.BIN",
};

} // namespace

// The span points into static storage, so it stays valid for the whole program.
std::span<const std::string_view> run_file_names() {
    return kRunFileNames;
}

} // namespace screenlift
