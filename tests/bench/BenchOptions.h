#pragma once

// What the benchmark is told on its command line, and the keys with which it chooses the
// radio's port in the window's port dialog. Kept apart from the benchmark itself so that the
// tests can check both without an X server or a timing.

#include <optional>
#include <string>
#include <vector>

namespace tavrel::bench {

struct BenchOptions {
    int runs = 15;
    /** The port number the radio is put behind, and the one chosen in the port dialog. */
    int com = 99;
    /** The X display to use ("localhost:1", ":0"); empty: an Xvfb of the benchmark's own. */
    std::string display;
    /** Seconds of the paced radio alone, for timing a client started by hand; 0: off. */
    int radioOnly = 0;
    /** --help: the usage is printed and nothing is run. */
    bool help = false;
};

/** The usage line for program. */
std::string benchUsage(const std::string& program);

/**
 * The options in args (without the program's name). Anything it does not take, or a value
 * that is not what the option needs, gives nothing and says why in error.
 */
std::optional<BenchOptions> parseBenchOptions(const std::vector<std::string>& args,
                                              std::string& error);

/** One step of driving a dialog: a key by its X name ("End"), or text typed as it stands. */
struct DialogKey {
    enum class Kind { Key, Type };
    Kind kind;
    std::string text;
    bool operator==(const DialogKey&) const = default;
};

/** The keys that pick the entry COMn in the port dialog's list and take it. */
std::vector<DialogKey> portChoiceKeys(int com);

}  // namespace tavrel::bench
