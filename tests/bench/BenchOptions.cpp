#include "BenchOptions.h"

#include <charconv>

#include "PortMapping.h"

namespace tavrel::bench {

namespace {

/** The whole of text as a whole number, or nothing. */
std::optional<int> wholeNumber(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, failed] = std::from_chars(text.data(), end, value);
    if (failed != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string benchUsage(const std::string& program) {
    return "usage: " + program +
           " [--runs N] [--com N] [--display DISPLAY] [--radio-only SECONDS] [--help]";
}

std::optional<BenchOptions> parseBenchOptions(const std::vector<std::string>& args,
                                              std::string& error) {
    BenchOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            return options;
        }
        if (option != "--runs" && option != "--com" && option != "--display" &&
            option != "--radio-only") {
            error = "unknown option " + option;
            return std::nullopt;
        }
        if (i + 1 == args.size()) {
            error = option + " needs a value";
            return std::nullopt;
        }
        const std::string& value = args[++i];
        if (option == "--display") {
            if (value.empty()) {
                error = "--display needs a display name, such as :1";
                return std::nullopt;
            }
            options.display = value;
            continue;
        }
        const std::optional<int> number = wholeNumber(value);
        if (option == "--com") {
            if (!number || !isPortNumber(*number)) {
                error = "--com takes a port number from " + std::to_string(kFirstPort) + " to " +
                        std::to_string(kLastPort) + ", not " + value;
                return std::nullopt;
            }
            options.com = *number;
        } else if (!number || *number < 1) {
            error = option + " takes a whole number above 0, not " + value;
            return std::nullopt;
        } else {
            (option == "--runs" ? options.runs : options.radioOnly) = *number;
        }
    }
    return options;
}

std::vector<DialogKey> portChoiceKeys(int com) {
    // The list is a closed combo box: typed text picks the next entry that starts with it,
    // searching on from the current entry and wrapping. From the last entry the search begins
    // at the first, so "COM1" lands on COM1 itself and not on COM10 below it; the list is in
    // ascending order and no number has more than two digits.
    return {{DialogKey::Kind::Key, "End"},
            {DialogKey::Kind::Type, portName(com).toStdString()},
            {DialogKey::Kind::Key, "Return"}};
}

}  // namespace tavrel::bench
