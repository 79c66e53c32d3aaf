// run_rounds: times screenlift against `cat` of the same input files, run by
// run, in rounds that alternate which of the two goes first.
//
//   run_rounds SCREENLIFT SOURCE RUN ROUNDS WARMUP
//              [--alone | --against OTHER | --beside OTHER_SOURCE]
//
// RUN becomes a copy of the directory SOURCE, and the tool runs in it with no
// arguments; `cat` gets every file of SOURCE, in name order, as arguments.
// Both write to /dev/null. Before each run of the tool, what an earlier run
// left in RUN is undone: every file SOURCE lacks is removed and every file of
// SOURCE that has gone or changed size is copied back (the tool never writes
// into its inputs otherwise; the end checks that it did not). Machines are
// shared and noisy, so the figure to trust is the median of the per-round
// ratios, each taken from two runs made right after each other. --alone
// times the tool only; --against takes OTHER, another build of the tool run
// the same way, in place of `cat`, to compare two builds; --beside runs the
// tool itself in place of `cat`, in RUN-beside, a copy of OTHER_SOURCE, to
// compare two inputs (such as a file and one of half its size).
//
// Prints one line per round, "ROUND TOOL_S CAT_S RATIO", then
// "median TOOL_S CAT_S RATIO" (with --alone, CAT_S and RATIO are 0).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "run_rounds: %s\n", what.c_str());
    std::exit(1);
}

std::vector<std::string> file_names(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts RUN back into the state of SOURCE.
void restore(const fs::path& source, const fs::path& run, const std::vector<std::string>& inputs) {
    for (const std::string& name : file_names(run)) {
        if (!std::binary_search(inputs.begin(), inputs.end(), name)) {
            fs::remove_all(run / name);
        }
    }
    for (const std::string& name : inputs) {
        std::error_code error;
        if (fs::file_size(run / name, error) != fs::file_size(source / name)) {
            fs::copy_file(source / name, run / name, fs::copy_options::overwrite_existing);
        }
    }
}

// Wall-clock seconds of one run of `arguments`, in the current directory,
// with standard output on /dev/null.
double time_run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        fail("cannot start " + arguments[0]);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail(arguments[0] + " failed");
    }
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double>(end - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    const bool alone = argc == 7 && std::string(argv[6]) == "--alone";
    const bool against = argc == 8 && std::string(argv[6]) == "--against";
    const bool beside = argc == 8 && std::string(argv[6]) == "--beside";
    if (argc != 6 && !alone && !against && !beside) {
        std::fprintf(stderr, "usage: run_rounds SCREENLIFT SOURCE RUN ROUNDS WARMUP "
                             "[--alone | --against OTHER | --beside OTHER_SOURCE]\n");
        return 2;
    }
    const std::string tool = fs::absolute(argv[1]).string();
    const fs::path source = fs::absolute(argv[2]);
    const fs::path run = fs::absolute(argv[3]);
    const int rounds = std::atoi(argv[4]);
    const int warmup = std::atoi(argv[5]);
    if (rounds < 1 || warmup < 0) {
        fail("ROUNDS must be 1 or more and WARMUP 0 or more");
    }

    const std::vector<std::string> inputs = file_names(source);
    fs::remove_all(run);
    fs::create_directories(run.parent_path());
    fs::copy(source, run, fs::copy_options::recursive);
    const fs::path other_source = beside ? fs::absolute(argv[7]) : fs::path();
    const fs::path other_run = run.string() + "-beside";
    const std::vector<std::string> other_inputs =
        beside ? file_names(other_source) : std::vector<std::string>{};
    if (beside) {
        fs::remove_all(other_run);
        fs::copy(other_source, other_run, fs::copy_options::recursive);
    }
    ::sync();
    if (::chdir(run.c_str()) != 0) {
        fail("cannot enter " + run.string());
    }
    std::vector<std::string> cat{"cat"};
    cat.insert(cat.end(), inputs.begin(), inputs.end());
    if (against) {
        cat = {fs::absolute(argv[7]).string()};
    }
    // The other build writes as the tool does; what it wrote is undone too.
    const auto time_baseline = [&] {
        if (beside) {
            if (::chdir(other_run.c_str()) != 0) {
                fail("cannot enter " + other_run.string());
            }
            const double time = time_run({tool});
            restore(other_source, other_run, other_inputs);
            if (::chdir(run.c_str()) != 0) {
                fail("cannot enter " + run.string());
            }
            return time;
        }
        const double time = time_run(cat);
        if (against) {
            restore(source, run, inputs);
        }
        return time;
    };

    std::vector<double> tool_times;
    std::vector<double> cat_times;
    std::vector<double> ratios;
    for (int round = -warmup; round < rounds; ++round) {
        double tool_time = 0;
        double cat_time = 0;
        const bool tool_first = (round & 1) == 0;
        if (!alone && !tool_first) {
            cat_time = time_baseline();
        }
        tool_time = time_run({tool});
        restore(source, run, inputs);
        if (!alone && tool_first) {
            cat_time = time_baseline();
        }
        if (round < 0) {
            continue;
        }
        tool_times.push_back(tool_time);
        cat_times.push_back(cat_time);
        ratios.push_back(alone ? 0 : tool_time / cat_time);
        std::printf("%d %.6f %.6f %.4f\n", round + 1, tool_time, cat_time, ratios.back());
    }
    for (const std::string& name : inputs) {
        if (contents(source / name) != contents(run / name)) {
            fail("the run changed its input " + name);
        }
    }
    std::printf("median %.6f %.6f %.4f\n", median(tool_times), alone ? 0.0 : median(cat_times),
                alone ? 0.0 : median(ratios));
    return 0;
}
