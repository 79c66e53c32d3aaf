#pragma once

// Whole files for the commands beside the run: one input read at once, one
// output replaced at once. Names are taken as the user typed them, relative
// to the host's directory. Every failure ends the command through
// `fail_command` with a message that starts with the file's name.

#include "platform/os.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace screenlift {

// The whole content of the regular file `name`. It is opened without
// waiting, so a FIFO, socket or device in its place is refused (named as
// what it is) and never read; so is a directory. A file longer than
// `max_bytes` is refused before its content is read past that.
std::vector<std::uint8_t> read_whole_file(Os& os, const std::string& name, std::int64_t max_bytes);

// Makes `name` a regular file holding exactly `bytes`: they are written to a
// new temporary file, created exclusively beside `name` in its directory,
// synced, and renamed over `name`. Whatever `name` was (a file, a symbolic
// link, nothing) is replaced, never written through, and a reader sees the
// old file or the new one, never part of either. On any failure the
// temporary file is removed again and `name` is left as it was; so it is
// when an ending signal is noted before the rename (`stop_if_signalled`).
void replace_file(Os& os, const std::string& name, std::span<const std::uint8_t> bytes);

// When the host has noted an ending signal (SIGINT, SIGTERM, SIGHUP), ends
// the process by it; a host that returns from that ends the command with
// "interrupted". Call it only where nothing is left half done.
void stop_if_signalled(Os& os);

} // namespace screenlift
