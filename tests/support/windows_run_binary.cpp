// run_binary on Windows: the child is started with CreateProcessW, its
// standard handles set as `Output` asks. What Windows has no counterpart for
// here (a file-size or memory limit, a medium that is always full) is told in
// BinaryRun::err and the child is not started; an ordinary user is the
// current one.

#include "tests/support/run_binary.h"

#include "tests/support/temp_dir.h"

#include <fstream>
#include <iterator>
#include <string>

#include <windows.h>

namespace screenlift::testing {
namespace {

#ifdef SCREENLIFT_BINARY
constexpr const char* kToolBinary = SCREENLIFT_BINARY;
#else
constexpr const char* kToolBinary = "screenlift.exe";
#endif

std::wstring wide(const std::string& text) {
    // UTF-16 never needs more units than UTF-8 has bytes (two bytes become one unit, four become
    // two), so the text's size is room enough. The result is then cut to the units written; a
    // failed conversion gives an empty string.
    std::wstring out(text.size(), L'\0');
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<std::size_t>(std::max(size, 0)));
    return out;
}

// One word of a command line as the C runtime's parser and
// CommandLineToArgvW split it again.
std::wstring quoted(const std::wstring& word) {
    // An empty word must be quoted or it would vanish from the command line. Backslashes alone
    // need no quoting, since they are special only before a quote.
    if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) {
        return word;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // The closing quote follows this last run, so it is doubled too; a single backslash at the end
    // would otherwise escape that quote and join the next argument to this one.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// An inheritable handle on a file the parent reads back afterwards.
HANDLE open_capture(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // The sharing flags let the file be opened again or deleted even while another handle on it is
    // still open.
    return CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

HANDLE open_null() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Open for both directions because one handle serves as the child's input, which ends at once,
    // and for Output::Nothing as its output.
    return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, OPEN_EXISTING, 0, nullptr);
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes the handle by reference and clears it, so run_binary can call it again on a path where the
// handle was closed earlier or never opened.
void close_if_open(HANDLE& handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    handle = nullptr;
}

} // namespace

BinaryRun run_binary(const std::filesystem::path& directory, const RunOptions& options) {
    BinaryRun run;
    if (options.file_size_limit || options.memory_limit || options.output == Output::FullMedium) {
        run.err = "no file-size or memory limit and no always-full medium on Windows\n";
        return run;
    }
    const TempDir captures;
    HANDLE out = open_capture(captures / "out");
    HANDLE err = open_capture(captures / "err");
    HANDLE null = open_null();
    HANDLE pipe_read = nullptr;
    HANDLE pipe_write = nullptr;
    const bool piped =
        options.output == Output::BrokenPipe || options.output == Output::HeadOneByte;
    if (piped) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        CreatePipe(&pipe_read, &pipe_write, &inherit, 0);
        // The reader stays with the parent.
        SetHandleInformation(pipe_read, HANDLE_FLAG_INHERIT, 0);
        if (options.output == Output::BrokenPipe) {
            close_if_open(pipe_read); // no reader from the start: every write fails
        }
    }

    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = null;
    start.hStdOutput = out;
    start.hStdError = err;
    switch (options.output) {
    case Output::ToFile:
    case Output::FullMedium:
        break;
    case Output::WithError:
        start.hStdError = out;
        break;
    case Output::Nothing:
        start.hStdOutput = null;
        break;
    case Output::Closed:
        start.hStdOutput = nullptr;
        break;
    case Output::AllClosed:
        start.hStdInput = nullptr;
        start.hStdOutput = nullptr;
        start.hStdError = nullptr;
        break;
    case Output::BrokenPipe:
    case Output::HeadOneByte:
        start.hStdOutput = pipe_write;
        break;
    }

    const std::wstring binary = wide(options.binary.empty() ? kToolBinary : options.binary);
    std::wstring command = quoted(binary);
    for (const std::string& arg : options.args) {
        command += L" " + quoted(wide(arg));
    }
    PROCESS_INFORMATION child{};
    // Under wine a machine busy with many tests now and then fails a start
    // with ERROR_INTERNAL_ERROR before anything of the child ran; it is
    // tried again a few times then.
    BOOL started = FALSE;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        started = CreateProcessW(binary.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 directory.wstring().c_str(), &start, &child);
        if (started != 0 || GetLastError() != ERROR_INTERNAL_ERROR) {
            break;
        }
        Sleep(static_cast<DWORD>(attempt) * 200);
    }
    close_if_open(pipe_write);
    if (started == 0) {
        run.err = "CreateProcessW failed with error " + std::to_string(GetLastError()) + "\n";
    } else {
        if (options.output == Output::HeadOneByte) {
            // One byte is read, then the reader is gone.
            char byte = 0;
            DWORD got = 0;
            if (ReadFile(pipe_read, &byte, 1, &got, nullptr) == 0 || got != 1) {
                run.err = "no byte came through the pipe\n";
            }
            close_if_open(pipe_read);
        }
        const DWORD limit =
            options.timeout_ms > 0 ? static_cast<DWORD>(options.timeout_ms) : INFINITE;
        if (WaitForSingleObject(child.hProcess, limit) == WAIT_TIMEOUT) {
            run.timed_out = true;
            TerminateProcess(child.hProcess, 1);
            WaitForSingleObject(child.hProcess, INFINITE);
        }
        DWORD status = 0;
        GetExitCodeProcess(child.hProcess, &status);
        run.exit_status = static_cast<int>(status);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    close_if_open(pipe_read);
    close_if_open(out);
    close_if_open(err);
    close_if_open(null);
    run.out = slurp(captures / "out");
    run.err += slurp(captures / "err");
    if (options.list_files) {
        run.files = snapshot(directory);
    }
    return run;
}

} // namespace screenlift::testing
