// tavrel-cli-pages: writes the manual page tavrel-cli(1) and the bash completion of tavrel-cli
// from the command facts, for the build; not installed.

#include <QCoreApplication>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include "BashCompletion.h"
#include "CommandList.h"
#include "ManualPage.h"

namespace {

// Goes to standard output for --help, and to standard error after an unknown argument or when no
// file was asked for.
constexpr char kUsage[] =
    "usage: tavrel-cli-pages [--man PAGE] [--bash-completion SCRIPT]\n"
    "\n"
    "Writes the manual page tavrel-cli(1) into PAGE and the bash completion of tavrel-cli\n"
    "into SCRIPT, both made from tavrel-cli's command facts; the build runs it.\n"
    "\n"
    "  --man PAGE               the manual page, in roff\n"
    "  --bash-completion SCRIPT the completion script, for bash-completion's folder\n";

// QSaveFile collects the text in a temporary file and puts it in place of path on commit, so a
// failure on the way leaves an earlier page or script as it was. The three steps stop at the first
// that fails, and errorString then gives its reason.
bool save(const QString& path, const QString& text, QTextStream& err) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        err << "tavrel-cli-pages: cannot write " << path << ": " << file.errorString() << '\n';
        return false;
    }
    return true;
}

}  // namespace

// Returns 0 when done, 2 for a wrong command line and 3 when a file cannot be written. The whole
// command line is read before anything is written.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    QString page;
    QString completion;
    // Arguments are taken from left to right, so --help answers at once unless a wrong argument
    // stands before it.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            out << kUsage;
            return 0;
        }
        const bool valued =
            argument == QLatin1String("--man") || argument == QLatin1String("--bash-completion");
        if (!valued) {
            err << "tavrel-cli-pages: unknown argument \"" << argument << "\"\n" << kUsage;
            return 2;
        }
        // The next argument is taken as the file whatever it looks like: "--man --help" names a
        // page called "--help". An option given twice keeps its last file.
        if (i + 1 == arguments.size()) {
            err << "tavrel-cli-pages: " << argument << " is given without its file\n";
            return 2;
        }
        (argument == QLatin1String("--man") ? page : completion) = arguments.at(++i);
    }
    if (page.isEmpty() && completion.isEmpty()) {
        err << "tavrel-cli-pages: nothing to write\n" << kUsage;
        return 2;
    }
    const auto& commands = tavrel::cli::allCommands();
    if (!page.isEmpty() && !save(page, tavrel::cli::manualPage(commands), err)) {
        return 3;
    }
    // The page is already in place by now, and it stays there if the script fails.
    if (!completion.isEmpty() && !save(completion, tavrel::cli::bashCompletion(commands), err)) {
        return 3;
    }
    return 0;
}
