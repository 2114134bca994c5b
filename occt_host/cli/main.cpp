// spurgear: builds a spur gear by running the spurwork plug-in in the OpenCASCADE host, and saves it;
// "spurgear inspect" measures a saved gear; "spurgear pair" builds a gear and its mate and checks their mesh.
#include <CLI/CLI.hpp>
#include <Standard_OutOfMemory.hxx>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <stdexcept>
#include <system_error>

#include "cli/command.h"
#include "common/leak_checked.h"
#include "files/file_set.h"
#include "output/run_session.h"

namespace spurgear {

const char *const EXIT_CODES = R"(Exit codes:
  0  a gear was built and saved
  1  no gear was saved: the menu was cancelled, the values were refused, a host call failed,
     the solid failed its check, with --strict the gear failed its self-check, or memory ran
     out ("out of memory while ..."); no file is written. (Without --strict a gear that fails
     its self-check is saved, exit 0, and said on standard error and in gear.json's self_check.)
     With --inspect or --drawing, also a saved gear that failed its inspection
  2  the command line or the terminal could not be used (options that contradict each other
     are refused: --cancel-data with values, --cancel-menu with --system, values or --cancel-data,
     --inspect or --drawing without --system, --json without --inspect; a file to write that is the
     plug-in or another file of the run, such as -o gear.json or a --journal that is the STEP; a file
     name starting with '=' (write -o gear.step, not -o=gear.step); a number that is not decimal;
     more teeth or a longer length than the host models, 1000 teeth and 1e5 in; a testing aid out
     of range)
  3  the plug-in could not be loaded, lacks ufusr / ufusr_ask_unload, or ended the process during its run
     (a plug-in that crashes is named, and the command dies of the same signal)
  4  a file could not be written (a full disk, the file-size limit: "File too large"), or a file
     to write is not a regular file (a device, a FIFO, a folder); nothing is written then
  spurgear pair: 0 the pair meshes cleanly, 1 it interferes or overlaps (files written) or no pair
     was built (no file written); see spurgear pair --help
  128 + the signal  ended by SIGHUP (129), SIGINT (130), SIGUSR1 (138), SIGUSR2 (140), SIGPIPE sent
     by another process (141), SIGALRM (142), SIGTERM (143) or SIGXCPU (152); no temporary file is
     left, and the files of the run are all the earlier ones or all new

Testing aids: SPURGEAR_FAIL="call:nth:code[,call:nth:code...]" makes the nth call (from 1)
of a host call of the host interface fail with code (nth and code within int), e.g.
SPURGEAR_FAIL=UF_MODL_create_list:1:1009;
SPURGEAR_PAUSE_BEFORE_RENAME=ms (0 to 600000) waits with every file written under its temporary name.)";

int exit_code(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::NONE: return EXIT_SAVED;
    case ErrorKind::USAGE: return EXIT_USAGE;
    case ErrorKind::PLUGIN: return EXIT_PLUGIN;
    case ErrorKind::WRITE: return EXIT_WRITE;
    case ErrorKind::NO_GEAR:
    case ErrorKind::UNREADABLE:
    case ErrorKind::INSPECTION_FAILED:
    case ErrorKind::MESH_FAILED: return EXIT_NO_GEAR;
    }
    return EXIT_NO_GEAR;
}

// The shell's convention for a process ended by a signal; safe in a signal handler.
int exit_code_after_signal(int signal_number) { return 128 + signal_number; }

namespace {

std::atomic<const char *> activity{"starting"}, activity_leaves{"nothing written"};

// The system refusing memory or a thread, told by the exception thrown: the
// allocators' (std::bad_alloc, Standard_OutOfMemory), the standard thread's
// (std::system_error, resource unavailable) and TBB's when it cannot start a
// worker (a runtime_error naming pthread_create).
struct Exhaustion {
    const char *of = nullptr;      // null: not a lack of memory
    const char *detail = nullptr;  // the exception's own text, which lives as long as it
};

Exhaustion exhaustion_of(const std::exception_ptr &thrown)
{
    if (!thrown) return {};
    try {
        std::rethrow_exception(thrown);
    } catch (const std::bad_alloc &e) {
        return {"", e.what()};
    } catch (const Standard_OutOfMemory &e) {
        return {"", e.GetMessageString()};
    } catch (const std::system_error &e) {
        if (e.code() == std::errc::resource_unavailable_try_again || e.code() == std::errc::not_enough_memory)
            return {"a thread could not be started: ", e.what()};
    } catch (const std::runtime_error &e) {
        if (std::strstr(e.what(), "pthread_create") != nullptr) return {"a thread could not be started: ", e.what()};
    } catch (...) {
    }
    return {};
}

// The sentence said when memory ran out, made without allocating.
void say_out_of_memory(const Exhaustion &ran_out, char *text, size_t size)
{
    std::snprintf(text, size, "out of memory while %s (%s%s); %s", activity.load(), ran_out.of, ran_out.detail,
                  activity_leaves.load());
}

std::terminate_handler usual_terminate = nullptr;

// An exception no frame catches: thrown on a thread of TBB's or the
// modeller's own (a worker that could not start another), or out of a
// function that may not throw. Memory that ran out is said like any failure,
// with the temporaries removed; anything else ends the process as usual.
[[noreturn]] void end_on_uncaught_exception()
{
    // Several threads may fail at once (each worker that could not start its
    // neighbour): one says why and ends the process, the others wait for it.
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        for (;;) pause();
    const Exhaustion ran_out = exhaustion_of(std::current_exception());
    if (ran_out.of == nullptr) {
        usual_terminate();
        std::abort();
    }
    remove_temporaries_now();
    static char text[1024];
    say_out_of_memory(ran_out, text, sizeof text);
    std::fprintf(stderr, "spurgear: %s\n", text);
    std::_Exit(exit_code(ErrorKind::NO_GEAR));
}

// The command run, memory that ran out on its own thread turned into a failure said like any other.
template <typename Command>
int run_command(Command command)
{
    try {
        return command();
    } catch (...) {
        const Exhaustion ran_out = exhaustion_of(std::current_exception());
        if (ran_out.of == nullptr) throw;
        char text[1024];
        say_out_of_memory(ran_out, text, sizeof text);
        return report_failure(error(ErrorKind::NO_GEAR, text));
    }
}

// The most malloc arenas the process makes. Each reserves 64 MB of address
// space, and by default every modeller and TBB thread gets its own (up to
// eight per core): under an address-space limit (ulimit -v) threads then
// fail to start at several times the memory the run uses. Four keep the
// parallel checks as fast on the machines measured.
const int MAX_MALLOC_ARENAS = 4;

}  // namespace

void limit_malloc_arenas() { mallopt(M_ARENA_MAX, MAX_MALLOC_ARENAS); }

void now_doing(const char *doing, const char *leaves)
{
    activity.store(doing);
    activity_leaves.store(leaves);
}

int report_failure(const Error &problem)
{
    std::fprintf(stderr, "spurgear: %s\n", problem.message.c_str());
    return exit_code(problem.kind);
}

// Standard input, output and error open, on /dev/null when the process was
// started with one closed: otherwise the first file opened (the journal)
// would take its number, and the plug-in's reports or the host's messages
// would go into it.
bool standard_streams_open()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        // The lowest free number is fd, the lower ones being open.
        if (open("/dev/null", O_RDWR) != fd) return false;
    }
    return true;
}

// Ends the process once the command is done and every file it wrote is in
// place: the modeller's shapes, held until then, are not freed one by one
// (a tenth of a second and more on a large gear), nor are its static tables
// torn down. Built with the sanitizers the process ends normally, so that the
// leak check still runs.
int finish(int code)
{
    // A build that failed before its picture still has its fonts loading.
    await_picture_fonts();
#ifndef SPURGEAR_LEAK_CHECKED
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
#endif
    return code;
}

}  // namespace spurgear

int main(int argc, char **argv)
{
    spurgear::limit_malloc_arenas();
    if (!spurgear::standard_streams_open())
        return spurgear::report_failure(
            spurgear::error(spurgear::ErrorKind::USAGE, "cannot open /dev/null for a closed standard stream"));
    spurgear::remove_temporaries_on_signals(spurgear::exit_code_after_signal);
    spurgear::usual_terminate = std::set_terminate(spurgear::end_on_uncaught_exception);
    CLI::App app{"Builds an exact solid spur gear of an inch tooth system and saves it as STEP, PNG and JSON.\n"
                 "Without --system the tooth system and the gear data are asked for at the terminal.\n"
                 "In millimetres: --units mm (every length given, asked and written in mm), or --module M\n"
                 "(pitch diameter = teeth x M, tooth system 4 unless --system says otherwise).",
                 "spurgear"};
    app.footer(spurgear::EXIT_CODES);
    spurgear::BuildOptions build;
    spurgear::add_build_options(&app, &build);
    spurgear::InspectOptions inspect;
    CLI::App *inspect_command = spurgear::add_inspect_command(&app, &inspect);
    spurgear::PairOptions pair;
    CLI::App *pair_command = spurgear::add_pair_command(&app, &pair);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        // An option the command does not know, left over by the parse: its
        // nearest spelling, when one is near, in place of CLI11's "not
        // expected" or after the error it met first (a required option missing).
        const CLI::App &command = inspect_command->parsed() ? *inspect_command
                                  : pair_command->parsed()  ? *pair_command
                                                            : app;
        const std::string suggestions = spurgear::mistyped_options_text(command, app.remaining(true));
        if (!suggestions.empty() && dynamic_cast<const CLI::ExtrasError *>(&error) != nullptr) {
            std::fprintf(stderr, "%sRun with --help for more information.\n", suggestions.c_str());
            return spurgear::EXIT_USAGE;
        }
        // Help and version print and succeed; any other command-line error is a usage error.
        const int code = app.exit(error) == 0 ? spurgear::EXIT_SAVED : spurgear::EXIT_USAGE;
        std::fprintf(stderr, "%s", suggestions.c_str());
        return code;
    }
    // An inspection's fonts load beside its read of the file; its pictures wait for them.
    if (inspect_command->parsed()) spurgear::start_loading_picture_fonts();
    if (pair_command->parsed()) spurgear::load_picture_fonts();
    if (inspect_command->parsed())
        return spurgear::finish(spurgear::run_command([&] { return spurgear::run_inspect_command(inspect); }));
    // A plug-in that calls exit during its run is a plug-in that could not be run.
    spurgear::on_process_ended_by_plugin(
        [](const spurgear::Error &ended) { std::_Exit(spurgear::report_failure(ended)); });
    if (pair_command->parsed())
        return spurgear::finish(spurgear::run_command([&] { return spurgear::run_pair_command(pair); }));
    // A build's fonts load beside the plug-in's run; its picture waits for them.
    if (!build.brep_only) spurgear::start_loading_picture_fonts();
    return spurgear::finish(spurgear::run_command([&] { return spurgear::run_build_command(build); }));
}
