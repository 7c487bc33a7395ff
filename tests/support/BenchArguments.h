#pragma once

// The command line of a benchmark program: the options it takes, --help, and a refusal of
// anything else, so that a typing mistake starts no run of many minutes.

#include <QStringList>
#include <cstdio>
#include <optional>
#include <vector>

namespace tavrel::test {

/** An option of a benchmark: "--runs", which takes a value, or "--sqlite-only", which not. */
struct BenchOption {
    const char* name;
    bool valued;
};

/**
 * Checks arguments (the program's name first) against options: --help or -h prints usage on
 * standard output (status 0); an option not among them, an option without its value or any
 * other word is told on standard error with usage (status 2). Nothing when the run may go on.
 */
inline std::optional<int> checkBenchArguments(const QStringList& arguments, const char* program,
                                              const std::vector<BenchOption>& options,
                                              const char* usage) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        const BenchOption* known = nullptr;
        for (const BenchOption& option : options) {
            if (argument == QLatin1String(option.name)) {
                known = &option;
            }
        }
        if (known == nullptr) {
            std::fprintf(stderr, "%s: unknown %s \"%s\"\n\n%s", program,
                         argument.startsWith(QLatin1Char('-')) ? "option" : "argument",
                         qPrintable(argument), usage);
            return 2;
        }
        if (known->valued && ++i == arguments.size()) {
            std::fprintf(stderr, "%s: %s is given without its value\n\n%s", program, known->name,
                         usage);
            return 2;
        }
    }
    return std::nullopt;
}

}  // namespace tavrel::test
