/*
 * Writes a bash completion script as text, from the same command descriptions that the program
 * runs on. bashCompletion puts down fixed helper functions, then the main function, which finds
 * the command typed so far, and inside it one case branch per command from commandCase. The pieces
 * work together through shell variables: the main function declares cur, prev, options, valued and
 * place as locals, and the helpers it calls read or set them, as bash lets a called function do. A
 * name changed in one piece must change in the others.
 */
#include "BashCompletion.h"

#include <QStringList>

#include "HelpText.h"

namespace tavrel::cli {

namespace {

// A word of the script in single quotes, whatever it holds.
QString quoted(const QString& word) {
    QString text = word;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    text.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QStringList typedNames(const QCommandLineOption& option) {
    QStringList names;
    for (const QString& name : option.names()) {
        // Qt keeps names without dashes; h becomes -h and help becomes --help.
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    }
    return names;
}

// How the script completes a value of kind: the words of a shell function of its own.
QString valueCompletion(ValueKind kind, const QStringList& suffixes) {
    switch (kind) {
        case ValueKind::None:
            return QStringLiteral("return 0");
        case ValueKind::File: {
            QStringList patterns;
            for (const QString& suffix : suffixes) {
                // A suffix .abc becomes '*.abc', quoted so that the shell passes the pattern on
                // and does not expand it. With no suffixes the helper is called without arguments,
                // which it takes as any file.
                patterns << quoted(QLatin1Char('*') + suffix);
            }
            return QStringLiteral("_tavrel_cli_files ") + patterns.join(QLatin1Char(' '));
        }
        case ValueKind::Port:
            return QStringLiteral("_tavrel_cli_listed ports --names");
        case ValueKind::Unit:
            return QStringLiteral("_tavrel_cli_listed units");
    }
    // Each case above returns; this answers for a kind that has no case, and completes nothing.
    return QStringLiteral("return 0");
}

// The case of one command: its options, the values its options take, its arguments by place.
QString commandCase(const CliCommand& command) {
    QStringList options = typedNames(helpOption());
    QStringList valued;
    QString values;
    for (const CliOption& option : command.options) {
        options << typedNames(option.option);
        // An option without a value name takes no value, so it must stay out of valued, or
        // _tavrel_cli_place would skip the argument after it.
        if (option.option.valueName().isEmpty()) {
            continue;
        }
        const QStringList names = typedNames(option.option);
        valued << names;
        // Spellings of one option share a branch: -f and --file give -f|--file). The closing
        // return keeps the script from going on to complete options or arguments.
        values += QStringLiteral("                %1) %2; return 0 ;;\n")
                      .arg(names.join(QLatin1Char('|')),
                           valueCompletion(option.valueKind, option.suffixes));
    }
    QString arguments;
    for (std::size_t i = 0; i < command.arguments.size(); ++i) {
        const CliArgument& argument = command.arguments[i];
        // The last argument that repeats takes every place from its own on.
        const bool last = i + 1 == command.arguments.size();
        // Places count from 0. Of two arguments the second of which repeats, the branches are 0)
        // and *); the * has to come last, since case takes the first match.
        arguments += QStringLiteral("                %1) %2; return 0 ;;\n")
                         .arg(last && argument.repeats ? QStringLiteral("*") : QString::number(i),
                              valueCompletion(argument.valueKind, argument.suffixes));
    }
    QString text = QStringLiteral("        %1)\n").arg(quoted(command.name));
    text += QStringLiteral("            options=%1\n").arg(quoted(options.join(QLatin1Char(' '))));
    // The spaces at both ends let the script look for " $word " and match whole names only: --lim
    // is not found in " --limits ".
    text += QStringLiteral("            valued=%1\n")
                .arg(quoted(QLatin1Char(' ') + valued.join(QLatin1Char(' ')) + QLatin1Char(' ')));
    // Must follow valued, which it is given. If --port takes a value, then in "tavrel-cli apply
    // --port COM3 t.bin" with a new word begun, counting starts at word 2, skips COM3 and leaves
    // place at 1 for t.bin.
    text += QStringLiteral("            _tavrel_cli_place \"$first\" \"$valued\"\n");
    // The order of these blocks decides what wins: first the value of the option just before, then
    // an option if the word begins with a dash, then an argument by place, and last the options
    // again for a place with no branch.
    if (!values.isEmpty()) {
        text += QStringLiteral("            case $prev in\n") + values +
                QStringLiteral("            esac\n");
    }
    text += QStringLiteral(
        "            if [[ $cur == -* ]]; then\n"
        "                COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        "                return 0\n"
        "            fi\n");
    if (!arguments.isEmpty()) {
        text += QStringLiteral("            case $place in\n") + arguments +
                QStringLiteral("            esac\n");
    }
    text += QStringLiteral(
        "            COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        "            ;;\n");
    return text;
}

}  // namespace

QString bashCompletion(const std::vector<const CliCommand*>& commands) {
    QStringList names;
    for (const CliCommand* command : commands) {
        names << quoted(command->name);
    }
    // This text is appended as it stands, without arg. In the helpers, IFS is set to a newline so
    // that names with spaces stay whole, and -X with a leading ! drops the names that do not match
    // the pattern. The listing helper runs the program as it was typed and discards its errors, so
    // a failed run only offers nothing.
    QString script = QStringLiteral(
        "# bash completion for tavrel-cli: made by the build from tavrel-cli's own command\n"
        "# facts; not edited.\n"
        "\n"
        "# Files whose names end in one of the patterns given (any file for none), and folders.\n"
        "_tavrel_cli_files() {\n"
        "    local pattern IFS=$'\\n'\n"
        "    compopt -o filenames 2>/dev/null\n"
        "    if (($# == 0)); then\n"
        "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        "        return 0\n"
        "    fi\n"
        "    COMPREPLY=($(compgen -d -- \"$cur\"))\n"
        "    for pattern in \"$@\"; do\n"
        "        COMPREPLY+=($(compgen -f -X \"!$pattern\" -- \"$cur\"))\n"
        "    done\n"
        "}\n"
        "\n"
        "# What tavrel-cli itself lists, one a line: the ports that exist, the units the records\n"
        "# know (of the records the command line names).\n"
        "_tavrel_cli_listed() {\n"
        "    local records=() i\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        if [[ ${COMP_WORDS[i]} == --records ]]; then\n"
        "            records=(--records \"${COMP_WORDS[i + 1]}\")\n"
        "        fi\n"
        "    done\n"
        "    if [[ $1 != units ]]; then\n"
        "        records=()\n"
        "    fi\n"
        "    local IFS=$'\\n'\n"
        "    COMPREPLY=($(compgen -W \"$(\"${COMP_WORDS[0]}\" \"$@\" \"${records[@]}\" "
        "2>/dev/null)\" -- \"$cur\"))\n"
        "}\n"
        "\n"
        "# place: how many arguments stand between the command's words and the word completed,\n"
        "# the values of options that take one (valued) apart.\n"
        "_tavrel_cli_place() {\n"
        "    local i word\n"
        "    place=0\n"
        "    for ((i = $1; i < COMP_CWORD; i++)); do\n"
        "        word=${COMP_WORDS[i]}\n"
        "        if [[ $word == -* ]]; then\n"
        "            [[ $word != *=* && $2 == *\" $word \"* ]] && ((i++))\n"
        "        else\n"
        "            ((place++))\n"
        "        fi\n"
        "    done\n"
        "}\n"
        "\n");
    script += QStringLiteral("%1() {\n").arg(QLatin1String(kCompletionFunction));
    // Each name is quoted as one array element, because a command may have several words.
    script += QStringLiteral(
                  "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
                  "    local commands=(%1)\n")
                  .arg(names.join(QLatin1Char(' ')));
    // A command counts only when its words stand wholly before the cursor, and the longest wins,
    // so "a b" is preferred to "a". With no match, the next word is offered: for commands "a b"
    // and "a c", after "a" count is 1 and the choices are b and c. After help, extra is emptied so
    // that help is not offered again. With a match, first moves past the command's words, where
    // the counting of places begins.
    script += QStringLiteral(
        "    local first=1 name words typed command='' options valued place i\n"
        "    while [[ ${COMP_WORDS[first]} == -* ]] && ((first < COMP_CWORD)); do\n"
        "        ((first++))\n"
        "    done\n"
        "    typed=\"${COMP_WORDS[*]:first:COMP_CWORD-first}\"\n"
        "    # The command whose words stand before the word completed, the longest.\n"
        "    for name in \"${commands[@]}\"; do\n"
        "        read -ra words <<<\"$name\"\n"
        "        if [[ \"${COMP_WORDS[*]:first:${#words[@]}}\" == \"$name\" ]] &&\n"
        "            ((first + ${#words[@]} <= COMP_CWORD)) && ((${#name} > ${#command})); then\n"
        "            command=$name\n"
        "        fi\n"
        "    done\n"
        "    if [[ -z $command ]]; then\n"
        "        # The next word of every command that begins with the words typed; help first.\n"
        "        local extra=help next=() count\n"
        "        if [[ ${COMP_WORDS[first]} == help ]] && ((first < COMP_CWORD)); then\n"
        "            ((first++))\n"
        "            extra=\n"
        "        fi\n"
        "        typed=\"${COMP_WORDS[*]:first:COMP_CWORD-first}\"\n"
        "        count=$((COMP_CWORD - first))\n"
        "        if ((count == 0)); then\n"
        "            next=($extra)\n"
        "            [[ -n $extra && $cur == -* ]] && next+=(-h --help -v --version)\n"
        "        fi\n"
        "        for name in \"${commands[@]}\"; do\n"
        "            read -ra words <<<\"$name\"\n"
        "            if ((count < ${#words[@]})) && [[ \"${words[*]:0:count}\" == \"$typed\" ]]; "
        "then\n"
        "                next+=(\"${words[count]}\")\n"
        "            fi\n"
        "        done\n"
        "        COMPREPLY=($(compgen -W \"${next[*]}\" -- \"$cur\"))\n"
        "        return 0\n"
        "    fi\n"
        "    read -ra words <<<\"$command\"\n"
        "    first=$((first + ${#words[@]}))\n"
        "    case $command in\n");
    // Branch names are quoted as in the commands array, so $command, taken from that array,
    // matches its own branch literally.
    for (const CliCommand* command : commands) {
        script += commandCase(*command);
    }
    script += QStringLiteral("    esac\n}\n\ncomplete -F %1 %2\n")
                  .arg(QLatin1String(kCompletionFunction), QLatin1String(kProgram));
    return script;
}

}  // namespace tavrel::cli
