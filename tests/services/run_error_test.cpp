/*
 * Checks how a RunError is built, carried and put into words. An error has a number and the Site
 * that raised it, and may also hold a host failure, a refusal, a file name and a stage. Two texts
 * are made from it: error_report gives the console's form, with the number's message and a
 * location taken from the Site, while error_note gives one line with the file, cause and stage but
 * no location.
 */
#include "services/run_error.h"

#include "tests/support/report_text.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <string>
#include <utility>

namespace screenlift {
namespace {

TEST(RunError, EveryNumberHasItsText) {
    const std::pair<int, const char*> table[] = {
        {5, "Illegal function call"},   {6, "Overflow"},        {7, "Out of memory"},
        {11, "Division by zero"},       {25, "Device fault"},   {52, "Bad file name or number"},
        {53, "File not found"},         {54, "Bad file mode"},  {55, "File already open"},
        {57, "Device I/O error"},       {61, "Disk full"},      {63, "Bad record number"},
        {64, "Bad file name"},          {67, "Too many files"}, {68, "Device unavailable"},
        {70, "Permission denied"},      {71, "Disk not ready"}, {72, "Disk-media error"},
        {75, "Path/File access error"}, {76, "Path not found"},
    };
    for (const auto& [number, text] : table) {
        SCOPED_TRACE(number);
        EXPECT_EQ(message_text(number), text);
    }
    // Numbers around and between the known ones, such as 56 between 55 and 57, get one common text
    // instead of failing.
    for (const int number : {0, 1, 4, 56, 62, 77, 200, 255}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(message_text(number), "Unprintable error");
    }
}

TEST(RunError, RaiseCarriesNumberAndSite) {
    // Taken here and passed on, so the error has to carry the site it was given and not the line
    // of the raise.
    const Site here = Site::current();
    try {
        raise_error(ErrorCode::DiskFull, here);
        FAIL() << "raise_error returned";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), 61);
        EXPECT_EQ(error.where().line(), here.line());
        EXPECT_STREQ(error.where().file_name(), here.file_name());
    }
}

TEST(RunError, HostFailureTravelsWithTheErrorButIsNotPrinted) {
    const Site here = Site::current();
    try {
        raise_error(ErrorCode::DiskFull, HostFailure{HostStep::Write, 28}, here);
        FAIL() << "raise_error returned";
    } catch (const RunError& error) {
        ASSERT_TRUE(error.cause().has_value());
        EXPECT_EQ(error.cause()->step, HostStep::Write);
        EXPECT_EQ(error.cause()->host_errno, 28);
        // Both sides need the same site, as the location is part of the report. Only the cause
        // differs, and it leaves no trace in the text.
        EXPECT_EQ(error_report(error).view(), error_report(RunError(61, here)).view());
    }
    try {
        raise_error(ErrorCode::Overflow, here);
        FAIL() << "raise_error returned";
    } catch (const RunError& error) {
        EXPECT_FALSE(error.cause().has_value());
    }
}

TEST(RunError, ReportBytes) {
    const std::pair<int, std::string> cases[] = {
        {61, "Disk full"},
        {75, "Path/File access error"},
        {200, "Unprintable error"},
    };
    for (const auto& [number, text] : cases) {
        SCOPED_TRACE(number);
        const RunError error(number, Site::current());
        const std::string report(error_report(error).view());
        const std::string head = "\r\n" + text + " in module SOURCE   at address ";
        // Nine bytes of location and two of line end follow the head: for "Disk full" that is 42 +
        // 9 + 2 = 53. A wrong size ends the test here, since the substr calls below depend on it.
        ASSERT_EQ(report.size(), head.size() + 9 + 2);
        EXPECT_EQ(report.substr(0, head.size()), head);
        EXPECT_TRUE(testing::is_location(report.substr(head.size(), 9)))
            << report.substr(head.size(), 9);
        EXPECT_EQ(report.substr(head.size() + 9), "\r\n");
        EXPECT_EQ(report.substr(head.size(), 9), location_text(error.where()));
    }
}

// The line on standard error: the file, the message, the cause in words
// and the stage, each left out when unknown. The cause is what stood in the
// file's place, or the host's words for its errno (a link the host refused
// told as the link it is); a name's bytes that could act on a terminal are
// never written.
TEST(RunError, NoteNamesWhatIsKnown) {
    struct Case {
        const char* label;
        RunError error;
        const char* file;
        const char* stage;
        const char* note;
    };
    const Site here = Site::current();
    const HostFailure full{HostStep::Write, ENOSPC};
    // An empty file or stage leaves its part out. A refusal supplies the cause even when the errno
    // is 0, while errno 0 alone gives none. In the last case ESC and DEL each become a question
    // mark and the printable bytes between them stay.
    const Case cases[] = {
        {"nothing known", RunError(6, here), "", "", "screenlift: Overflow\n"},
        {"a refusal", RunError(75, here, std::nullopt, Refusal::Directory), "HEADER.000", "",
         "screenlift: HEADER.000: Path/File access error (a directory)\n"},
        {"an errno", RunError(61, here, full), "4MSC0001.BMP", "converting it",
         "screenlift: 4MSC0001.BMP: Disk full (No space left on device) while converting it\n"},
        {"a link the host refused", RunError(75, here, HostFailure{HostStep::OpenOutput, ELOOP}),
         "PATCH.PAT", "",
         "screenlift: PATCH.PAT: Path/File access error (a symbolic link; a file the run writes "
         "is never reached through one)\n"},
        {"a short write",
         RunError(61, here, HostFailure{HostStep::Write, 0}, Refusal::PartialWrite), "1SCREEN0.BIN",
         "", "screenlift: 1SCREEN0.BIN: Disk full (the medium took only part of a write)\n"},
        {"no errno", RunError(75, here, HostFailure{HostStep::Write, 0}), "X", "",
         "screenlift: X: Path/File access error\n"},
        {"control bytes", RunError(53, here), "A\x1b]0;B\x7f", "",
         "screenlift: A?]0;B?: File not found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // name_file and set_stage change the error, so each case works on a copy of its constant
        // table entry.
        RunError error = c.error;
        error.name_file(c.file);
        error.set_stage(c.stage);
        EXPECT_EQ(error_note(error).view(), c.note);
    }
}

// The first name given stays: the innermost operation knows its file.
TEST(RunError, FirstNameStays) {
    RunError error(75, Site::current());
    error.name_file("TEMP.000");
    error.name_file("4MSC0001.BIN");
    EXPECT_EQ(error.file(), "TEMP.000");
}

TEST(RunError, ReportTextDropsWhatDoesNotFit) {
    ReportText text;
    text.append("Out of memory");
    // The first text takes 13 bytes, so only kRoom - 13 of these fit. An append is cut where the
    // room ends, not refused whole, and what stood there before stays.
    text.append(std::string(ReportText::kRoom, 'x'));
    EXPECT_EQ(text.view().size(), ReportText::kRoom);
    EXPECT_TRUE(text.view().starts_with("Out of memoryxxx"));
    text.append("more");
    EXPECT_EQ(text.view().size(), ReportText::kRoom);
}

// The site is the line inside the helper, not that of its caller, so two calls of one helper give
// the same location. The second helper has the same body on another line, which is all that makes
// its location differ.
Site site_of_first_line() {
    return Site::current();
}
Site site_of_second_line() {
    return Site::current();
}

TEST(RunError, LocationNamesTheCallSite) {
    const std::string first = location_text(site_of_first_line());
    EXPECT_EQ(location_text(site_of_first_line()), first);
    EXPECT_NE(location_text(site_of_second_line()), first);
}

} // namespace
} // namespace screenlift
