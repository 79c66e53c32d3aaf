/*
 * Prepares the process for the program: byte-exact standard streams, arguments as UTF-8, no system
 * error boxes, and the current directory. The functions share no state, and text changes between
 * UTF-8 and UTF-16 at the Win32 calls.
 */
#include "platform/host.h"

#include "platform/windows/errors.h"
#include "platform/windows/host_parts.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

#include <shellapi.h>

namespace screenlift {
using namespace windows;

void prepare_standard_streams() {
    // Text mode would turn \n into \r\n on output and end input at a Ctrl-Z byte.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> program_arguments(int /*argc*/, char** /*argv*/) {
    std::vector<std::string> words;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return words;
    }
    // Word 0 is the program's own name.
    for (int i = 1; i < count; ++i) {
        words.push_back(to_utf8(wide[i]));
    }
    // One block holds the pointers and the strings, so one call frees both.
    LocalFree(static_cast<HLOCAL>(wide));
    return words;
}

void prepare_process() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

int change_directory(const std::string& directory) {
    std::wstring path;
    if (!to_wide(directory, path)) {
        return EILSEQ;
    }
    if (path.empty()) {
        return ENOENT;
    }
    // Windows would take a device name (NUL, CON:) for some directory.
    if (is_device_name(path)) {
        return ENODEV;
    }
    if (SetCurrentDirectoryW(path.c_str()) != 0) {
        return 0;
    }
    // Read before GetFileAttributesW, which may overwrite it.
    const DWORD code = GetLastError();
    // A name that leads to a file, not a directory.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return ENOTDIR;
    }
    return errno_from_win32(code);
}

} // namespace screenlift
