#pragma once

#include <QString>

#include "CliCommand.h"

// The options and argument shapes that several commands share, each declared once; a command
// lists those it takes among its facts.
namespace tavrel::cli {

/** -p, --port PORT, which the command needs (required); its help tells what PORT takes. */
CliOption portOption();
/** --json: the command prints what help says as JSON. */
CliOption jsonOption(
    const QString& help = QStringLiteral("Print the fields as JSON, for programs."));
/** -f, --force: help says what it lets the command do. */
CliOption forceOption(const QString& help);
/** --trace TRACE: a trace of the transfers, for support. */
CliOption traceOption();
/** -q, --quiet: no progress of the transfers; errors, warnings and results still. */
CliOption quietOption();

/** --records URL: the database of the unit records; its paragraph tells the default. */
CliOption recordsOption();
/** Whether a radio command can run without --unit. */
enum class UnitNeed { Optional, Required };
/**
 * What every radio command takes to record itself: --unit ID, --operator NAME, --records URL,
 * --no-records, --records-required; given appended before them.
 */
std::vector<CliOption> withRecording(std::vector<CliOption> given,
                                     UnitNeed unitNeed = UnitNeed::Optional);
/** --operator NAME: who works on the unit, for its record; empty for the login name. */
CliOption operatorOption();
/**
 * A name as the records take it: not empty, at most records::kNameLengthLimit characters, no
 * control character (records::isControlCharacter); what names it in the error.
 */
std::optional<QString> nameError(const QString& name, const QString& what);
/** A unit's identity as --unit and UNIT take it. */
std::optional<QString> unitError(const QString& unit);

/** --record N: one record by its number (1 or more); help says what it is for. */
CliOption recordNumberOption(const QString& help);

/** The help of --limits on the commands that write into a radio. */
inline const QString kLimitsHelp =
    QStringLiteral("Refuse a block outside the rules of this limits file; nothing is written.");
/** --limits LIMITS: the limits file; required for check, else the block is not judged. */
CliOption limitsOption(const QString& help, bool required);
/**
 * -p, --port PORT where a FILE or a recorded --unit may take its place: exactly one of them.
 * Listed after --unit, whose value it must see.
 */
CliOption portOrFileOption();
/** --no-records: the command records nothing. */
CliOption noRecordsOption();
/** --records-required: the command touches no radio unless it can be recorded. */
CliOption recordsRequiredOption();
/** --unit ID, once: the unit the records know, into the request's records. */
CliOption unitOption(const QString& help);
/** --unit ID, once or more: the units the records know, into the request's units. */
CliOption unitsOption(const QString& help);
/**
 * -o, --out WHAT, required: the file to write, one of suffixes (".svg"); what ("PICTURE")
 * names its value in the help, the usage line and the errors.
 */
CliOption outOption(const QString& help, const QStringList& suffixes, const QString& what);

/** An option without a value that sets member of the request. */
CliOption flagOption(const QCommandLineOption& option, bool CliRequest::*member);

/** What PORT takes, as every help that names PORT tells it. */
QString portText();

/** A positional argument that names a block file, *.bin to the shell's completion. */
CliArgument blockFileArgument(const QString& name, const QString& description,
                              bool repeats = false);

/** A single FILE, into the request's file. */
ArgumentTake oneFile();
/** Two files A and B, into the request's file and otherFile. */
ArgumentTake twoFiles();
/** At most one FILE, into the request's file: a command where --port may take its place. */
ArgumentTake atMostOneFile();
/** Nothing at all; command names the command in the error. */
ArgumentTake noFile(const QString& command);

}  // namespace tavrel::cli
