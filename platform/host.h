#pragma once

// The real host of the system the tool is built for, and what a command
// does with the process around it: one body per system.

#include "platform/host_text.h"

#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include "platform/windows/windows_os.h"
#else
#include "platform/posix/posix_os.h"
#endif

namespace screenlift {

#ifdef _WIN32
using HostOs = WindowsOs;
#else
using HostOs = PosixOs;
#endif

// The first thing a program does: the C library's standard streams pass
// bytes as they are (no line end is translated on any system).
void prepare_standard_streams();

// The words of the command line after the program's name, in UTF-8. On
// Windows they are read from the process's UTF-16 command line, so that a
// name may hold any character; elsewhere they are argv's bytes.
std::vector<std::string> program_arguments(int argc, char** argv);

// Process set-up for a command-line run, before any file is touched. On
// POSIX, standard descriptors that are closed are reopened on /dev/null (so
// no file the tool opens can land on them), and SIGPIPE and SIGXFSZ are
// ignored, so a broken pipe or a file-size limit shows up as a failed call
// instead of ending the process; freed memory is kept for reuse
// rather than handed back to the kernel. On Windows, a drive without a medium fails
// the call instead of showing a dialog box that waits for a user.
void prepare_process();

// Makes `directory` the working directory (as cd does); 0, or the errno.
int change_directory(const std::string& directory);

// From now on the requests to end the process (SIGINT, SIGTERM and SIGHUP;
// on Windows Ctrl-C, Ctrl-Break and closing the console) are noted for
// `Os::pending_signal` instead of ending it at once (a second one still
// does, after removing the temporary file of `Os::create_temporary`, if one
// is held); one that was ignored when the process started stays ignored.
void note_ending_signals();

// Whether standard error is a terminal (on Windows, the console), where a
// person reads what the tool says beside its output.
bool standard_error_is_terminal();

// Writes a message to standard error, dropping it when that fails; on a
// console it is shown as the UTF-8 it is.
void write_standard_error(std::string_view text);

// Writes a command's text to standard output, all of it (on a console as
// the UTF-8 it is): 0, or the errno of the failed write. A standard output
// that was closed when the process started fails with EBADF, also after
// `prepare_process` put /dev/null in its place.
int write_standard_output_text(std::string_view text);

// Closes standard output at the end of a command, as coreutils do, so that
// a failure the system tells only then is not lost: 0, or the errno. One
// that was closed already (EBADF) is no failure, since every write to it
// was checked.
int close_standard_output();

} // namespace screenlift
