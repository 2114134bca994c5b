// Running the spurgear command as a person runs it, in a folder, with its exit code and output captured.
// The including test defines SPURGEAR_PATH, the command built.
#ifndef SPURWORK_TESTS_COMMAND_RUNS_H
#define SPURWORK_TESTS_COMMAND_RUNS_H

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "tests/test_files.h"

struct Outcome {
    int exit_code;
    std::string out, err;
};

// The files a run's output is captured in, in its folder.
const char *const CAPTURED_OUT = "out.txt";
const char *const CAPTURED_ERR = "err.txt";

// Runs spurgear in folder with the arguments, the environment's assignments
// before it, and by default stdin from /dev/null and its output captured.
inline Outcome run_spurgear(const std::string &folder, const std::string &arguments, const std::string &environment = "",
                            const std::string &streams = "</dev/null >out.txt 2>err.txt")
{
    const std::string command =
        "cd '" + folder + "' && " + environment + " '" SPURGEAR_PATH "' " + arguments + " " + streams;
    const int status = system(command.c_str());
    return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(folder + "/" + CAPTURED_OUT),
                   slurp(folder + "/" + CAPTURED_ERR)};
}

// What a run left in folder, temporaries included, its captured output aside.
inline std::set<std::string> files_made_in(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (name != CAPTURED_OUT && name != CAPTURED_ERR) names.insert(name);
    }
    return names;
}

// Empties folder between the cases of a table.
inline void empty_folder(const std::string &folder)
{
    for (const auto &entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
}

// The last line of a text, without its newline.
inline std::string last_line(const std::string &text)
{
    const size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    const size_t start = text.find_last_of('\n', end);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    return text.substr(from, end + 1 - from);
}

#endif
