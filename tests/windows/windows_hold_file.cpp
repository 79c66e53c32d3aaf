// Holds a file open as another program would while the tool runs (an
// emulator running a game, a hex editor, a virus scanner):
//
//   hold_file PATH ACCESS SHARE
//
// ACCESS is r, w or rw; SHARE the letters of the sharing it allows others,
// r (reading), w (writing) and d (deleting, renaming), or - for none. Once
// PATH is open it writes "held" and a line feed to standard output, and it
// keeps the file open until its standard input ends. Exit status 0, or 2
// when the open failed (the Win32 error on standard output).

#include <string>

#include <windows.h>

namespace {

DWORD access_of(const std::wstring& word) {
    DWORD access = 0;
    if (word.find(L'r') != std::wstring::npos) {
        access |= GENERIC_READ;
    }
    if (word.find(L'w') != std::wstring::npos) {
        access |= GENERIC_WRITE;
    }
    return access;
}

DWORD sharing_of(const std::wstring& word) {
    DWORD share = 0;
    if (word.find(L'r') != std::wstring::npos) {
        share |= FILE_SHARE_READ;
    }
    if (word.find(L'w') != std::wstring::npos) {
        share |= FILE_SHARE_WRITE;
    }
    if (word.find(L'd') != std::wstring::npos) {
        share |= FILE_SHARE_DELETE;
    }
    return share;
}

void say(const std::string& text) {
    DWORD put = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &put,
              nullptr);
}

} // namespace

int main() {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr || count != 4) {
        say("usage: hold_file PATH ACCESS SHARE\n");
        return 2;
    }
    const HANDLE held = CreateFileW(words[1], access_of(words[2]), sharing_of(words[3]), nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        say("open failed: " + std::to_string(GetLastError()) + "\n");
        return 2;
    }
    say("held\n");
    char byte = 0;
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) != 0 && got != 0) {
    }
    CloseHandle(held);
    return 0;
}
