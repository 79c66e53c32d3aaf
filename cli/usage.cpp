/*
 * Builds the usage texts from lists of command forms and the sentences around them. forms_text
 * lays out the forms; the run's usage passes it all three lists while the other two pass their
 * own, so a form is edited in one place. Sizes are put in through helpers that draw on shared
 * constants. The texts are assembled on each call and returned as strings; nothing here prints.
 */
#include "cli/usage.h"

#include "formats/text_screen_format.h"
#include "look/glyph_table.h"

#include <initializer_list>
#include <string>

namespace screenlift {
namespace {

using Forms = std::initializer_list<const char*>;

// Where the whole manual is: Windows has no man, so its archive carries the
// page as HTML beside the program.
#if defined(_WIN32)
constexpr const char* kManual = "screenlift-manual.html";
#else
constexpr const char* kManual = "screenlift(1)";
#endif

// An initializer_list at namespace scope keeps its array for as long as itself, so these lists
// stay usable for the whole program. Copying one, as the argument of forms_text does, copies no
// strings.
const Forms kRunForms = {"screenlift [-C DIR] [-n | --dry-run] [DIR]"};
const Forms kShowForms = {
    "screenlift show [--ice] FILE",
    "screenlift show --png OUT.png [--cell 9|8] [--ice] [--force] FILE",
    "screenlift show --xb OUT.XB [--ice] [--force] FILE",
    "screenlift show --sauce OUT.BIN [--cell 9|8] [--ice] [--force] FILE",
};
const Forms kPackForms = {
    "screenlift pack [--bare] [--force] FILE [OUT]",
};

// The forms, one a line: "usage: " before the first, spaces as wide before
// the rest.
std::string forms_text(std::initializer_list<Forms> groups) {
    std::string text;
    for (const Forms& forms : groups) {
        for (const char* form : forms) {
            // The text is empty only before the very first form, so "usage: " appears once even
            // when several lists are given. The other string is seven spaces, the width of "usage:
            // ", which keeps the forms in one column.
            text += text.empty() ? "usage: " : "       ";
            text += form;
            text += '\n';
        }
    }
    return text;
}

std::string screen_bytes_text() {
    return std::to_string(kScreenBytes);
}

// The size of a screen's PNG with cells `width` dots wide.
std::string picture_size_text(std::size_t width) {
    // The width is a parameter because show_usage gives the size for both 9-dot and 8-dot cells.
    return std::to_string(kScreenColumns * width) + "x" +
           std::to_string(kScreenRows * static_cast<std::size_t>(kGlyphHeight));
}

} // namespace

std::string run_usage() {
    // The order of the lists is the order of the printed lines. A new command needs its list added
    // here as well as in its own usage.
    return forms_text({kRunForms, kShowForms, kPackForms}) +
           "Run with no arguments in a game directory. Writes the executables' text screens\n"
           "(1SCREEN0.BIN to 3SCREEN0.BIN, 4LOADING.BIN to 6LOADING.BIN) and PATCH.PAT, turns\n"
           "<e>MSC0001.BIN and <e>MSC0002.BIN into BMP files and <e>MSC0000.BIN and\n"
           "<e>MSC0003.BIN into bare text screens. -C DIR runs in DIR instead, as\n"
           "cd DIR && screenlift would; so does DIR alone (a folder dropped on the\n"
           "program). -n (--dry-run) runs the whole run with every\n"
           "change kept in memory and lists what a run would create, change, leave as it\n"
           "is and delete, touching nothing.\n"
           "show draws a text screen in the terminal, or a text screen or a BMP as a PNG,\n"
           "or puts a text screen out as an XBin or binary text for a text-art editor\n"
           "(see screenlift show --help).\n"
           "pack puts an edited BMP back as a run-length picture, or a bare screen, an XBin\n"
           "or binary text as a text screen image or a bare screen (see screenlift pack\n"
           "--help). See " +
           std::string(kManual) + ".\n";
}

std::string show_usage() {
    // forms_text returns a std::string, which is what lets the '+' that follow join text;
    // neighbouring literals are joined before that. The line breaks are set by hand around the
    // inserted numbers, so a longer number makes its line longer.
    return forms_text({kShowForms}) + "Shows a text screen (a bare " + screen_bytes_text() +
           "-byte screen or a text screen image) in the\n"
           "terminal, or writes it, or a 1-bit BMP, as a PNG picture: " +
           picture_size_text(9) + " with 9-dot\ncells, " + picture_size_text(8) +
           " with --cell 8. --ice: attribute bit 7 gives bright backgrounds\n"
           "instead of blinking. --xb and --sauce write the screen for text-art editors:\n"
           "an XBin, or the " +
           screen_bytes_text() +
           " bytes with a SAUCE record; `screenlift pack` takes either\n"
           "back. An existing OUT is replaced only when it holds what is written there (a\n"
           "PNG, an XBin, a file with a SAUCE record), or with --force. See " +
           std::string(kManual) + ".\n";
}

std::string pack_usage() {
    // Used twice below. The "an" before the first use is part of the literal, so a size that is
    // read with "a" would need the sentence changed too.
    const std::string size = screen_size_text();
    return forms_text({kPackForms}) +
           "Packs FILE, a picture, into a run-length picture, or a text screen into a text\n"
           "screen image, the forms the run lifts from; with --bare the screen stays a\n"
           "bare " +
           screen_bytes_text() +
           "-byte one. A picture is a BMP (1-bit: pixels of palette entry 0 are\n"
           "value 0, of entry 1 value 1) or, of black and one other colour, any other BMP\n"
           "or a PNG (black is value 0, the other colour value 1).\n"
           "A text screen is a bare " +
           screen_bytes_text() + "-byte screen, an " + size + " XBin or " + size +
           " binary\n"
           "text with a SAUCE record. Without OUT, a FILE named as the run names what it\n"
           "writes (4MSC0001.BMP, 4SCREEN0.XB, 1SCREEN0.XB: any extension) goes back\n"
           "where the run lifts it from (4MSC0001.BIN, 4MSC0000.BIN, 1SCREEN0.BIN). OUT\n"
           "is replaced as a whole, or left as it was when anything fails; an existing OUT\n"
           "only when it holds the kind written (a run-length picture, or a text screen\n"
           "image or bare screen) and is none of the game's executables, or with --force.\n"
           "See " +
           std::string(kManual) + ".\n";
}

} // namespace screenlift
