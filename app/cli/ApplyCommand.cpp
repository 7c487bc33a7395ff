// tavrel-cli apply: a template's settings written into a radio that keeps its own calibration.

#include <algorithm>
#include <optional>
#include <vector>

#include "BlockCompare.h"
#include "BlockEdit.h"
#include "BlockFile.h"
#include "BlockMerge.h"
#include "CommandList.h"
#include "CommandRecord.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "FieldRules.h"
#include "HelpText.h"
#include "RadioOperations.h"
#include "RadioSession.h"

namespace tavrel::cli {

namespace {

const char kDescription[] =
    "Reads the radio and saves its block as write does (beside TEMPLATE), takes the listed\n"
    "fields from the block in TEMPLATE and the rest from the radio, checks and writes the\n"
    "result, reads it back and compares. LIST is field names separated by commas; by\n"
    "default every field but Sensitivity and SensitivityNarrow, which are each radio's\n"
    "own. The fields taken are printed with the radio's value and the template's. With\n"
    "--limits, a result outside a rule of LIMITS is refused and nothing is written.";

// Only the field list goes through wrapped, since kDescription is already broken into lines by
// hand. The list comes from the same assignableNames call as the unknown-field message in
// appliedFields, so the help and the error name the same fields.
QString description() {
    return QString::fromUtf8(kDescription) + QStringLiteral("\n\n") +
           wrapped(QStringLiteral("The fields: ") + assignableNames(false) + QLatin1Char('.'));
}

// --fields LIST, given once or more; the names in the order given.
CliOption fieldsOption() {
    const QCommandLineOption option(
        QStringLiteral("fields"),
        QStringLiteral("The fields to take from TEMPLATE, separated by commas."),
        QStringLiteral("LIST"));
    // The lambda keeps its own copy of option, because it is stored in the returned CliOption and
    // runs after this function has returned.
    const auto take = [option](const QCommandLineParser& parser,
                               CliRequest& request) -> std::optional<QString> {
        if (!parser.isSet(option)) {
            return std::nullopt;
        }
        for (const QString& list : parser.values(option)) {
            // Empty parts are dropped, so "A,,B" gives A and B. The lists of a repeated --fields
            // are joined: A,B and then C ask for the same as A,B,C.
            for (const QString& name : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                request.fields << name.trimmed();
            }
        }
        // Further on, an empty request.fields means that --fields was not given, and appliedFields
        // then takes the default set. A list such as "," has to stop here, or it would quietly
        // write the default fields.
        if (request.fields.isEmpty()) {
            return QStringLiteral("--fields names no field");
        }
        return std::nullopt;
    };
    return {option, take, nullptr};
}

/** The fields apply takes: those listed, or every field but the two sensitivity rows. */
std::optional<std::vector<const fields::Field*>> appliedFields(const QStringList& names,
                                                               QString& error) {
    if (names.isEmpty()) {
        return bench::defaultAppliedFields();
    }
    std::vector<const fields::Field*> taken;
    for (const QString& name : names) {
        const fields::Field* f = fields::find(name.toStdString());
        // One unknown name gives up the whole list, so a misspelt field is reported and not just
        // left out of the write.
        if (f == nullptr) {
            error = QStringLiteral("--fields: unknown field \"%1\"; the fields are %2")
                        .arg(name, assignableNames(false));
            return std::nullopt;
        }
        // A name given twice is taken once, at its first place: A,B,A gives A,B. The test compares
        // pointers, so it relies on find returning the same Field for the same name.
        if (std::find(taken.begin(), taken.end(), f) == taken.end()) {
            taken.push_back(f);
        }
    }
    return taken;
}

QString onOff(int value) { return value != 0 ? QStringLiteral("on") : QStringLiteral("off"); }

// Every flag that the write changes, and every flag of the template that was not taken.
QString flagLines(const TuneBlock& radio, const TuneBlock& templ, const TuneBlock& result,
                  const std::vector<const fields::Field*>& taken) {
    QStringList changed;
    QStringList kept;
    for (const fields::Field& f : fields::kFields) {
        if (!fields::isFlag(f)) {
            continue;
        }
        const QString name = fieldName(f);
        // Take a flag that is off in the radio and on in the template. If it was taken, the result
        // has it on and it is listed as changing, off → on. If it was not, the result still has it
        // off and it is listed as kept, off. A flag that is the same in all three blocks appears
        // in neither list.
        const int before = bench::flagValue(radio, f);
        const int after = bench::flagValue(result, f);
        if (before != after) {
            changed << QStringLiteral("%1 %2 → %3").arg(name, onOff(before), onOff(after));
        } else if (!bench::takes(taken, f) && bench::flagValue(templ, f) != before) {
            kept << QStringLiteral("%1 %2").arg(name, onOff(before));
        }
    }
    // With both lists empty the text is empty too, which merged() tests so that it prints no blank
    // result.
    QStringList lines;
    if (!changed.isEmpty()) {
        lines << QStringLiteral("flags that change: ") + changed.join(QStringLiteral(", "));
    }
    if (!kept.isEmpty()) {
        lines << QStringLiteral("flags kept from the radio: ") + kept.join(QStringLiteral(", ")) +
                     QStringLiteral(" (name them in --fields to take the template's)");
    }
    return lines.join(QLatin1Char('\n'));
}

// What apply tells as it goes: the fields taken, and the flags that change or stay.
class ApplyFace : public RadioFace {
public:
    // request_ and taken_ are references, so both objects must outlive the face; runApply sees to
    // this by declaring taken before the face.
    ApplyFace(const CliRequest& request, Console& console, const RunSettings& settings,
              const std::vector<const fields::Field*>& taken)
        : RadioFace(
              request, console, settings,
              QStringLiteral("the radio's block with the fields of %1").arg(shown(request.file))),
          request_(request),
          taken_(taken) {}

    void merged(const TuneBlock& radio, const TuneBlock& templ, const TuneBlock& result) override {
        // The call needs its RadioFace:: because the parameter result hides the function of that
        // name. The values shown come from the radio's block and the merged result; the template's
        // block is used only for the flag lines below.
        RadioFace::result(
            QStringLiteral("fields taken from %1 (the radio's value → the value written):\n")
                .arg(shown(request_.file)) +
            takenLines(radio, result, taken_).chopped(1));
        if (const QString flags = flagLines(radio, templ, result, taken_); !flags.isEmpty()) {
            RadioFace::result(flags);
        }
        // The JSON compares the radio's block with the result directly and does not go by taken_.
        addJson(QStringLiteral("fields"),
                changesJson(blockChanges(radio, result), QStringLiteral("radio"),
                            QStringLiteral("written")));
    }

private:
    const CliRequest& request_;
    const std::vector<const fields::Field*>& taken_;
};

ExitCode runApply(const CliRequest& request, Console& console, const RunSettings& settings) {
    QString fieldsError;
    // An unknown field does not end the command here. An empty taken with a message in fieldsError
    // means that the names were wrong, not that nothing is to be taken, so the two must go on to
    // applyTemplate together.
    const std::vector<const fields::Field*> taken =
        appliedFields(request.fields, fieldsError).value_or(std::vector<const fields::Field*>{});
    ApplyFace face(request, console, settings, taken);
    // The limits go in twice, as the request gives them and in the form shown() makes of them. The
    // face serves twice as well: it supplies the link and receives the progress, and finishWrite
    // then turns the outcome into the exit code.
    const bench::Outcome outcome =
        bench::applyTemplate(face.link(),
                             {request.file,
                              taken,
                              fieldsError,
                              {request.force, request.limits, shown(request.limits), settings.now}},
                             face);
    return face.finishWrite(outcome);
}

}  // namespace

const CliCommand& applyCommand() {
    // Built at the first call and kept until the program ends, so its address may be held;
    // bashCompletion, for one, takes commands by pointer. The initialisers must follow the order
    // of CliCommand's members, as C++ requires of designated ones. A change to the options or
    // statuses here also changes what is built from these facts.
    static const CliCommand command{
        .name = QStringLiteral("apply"),
        .summary =
            QStringLiteral("write a template's settings into a radio, keeping its own calibration"),
        .description = description(),
        .options = withRecording(
            {portOption(), fieldsOption(),
             forceOption(QStringLiteral("Write even what the checks or the limits refuse.")),
             limitsOption(kLimitsHelp, false), jsonOption(kRadioJsonHelp), traceOption(),
             quietOption()}),
        .arguments = {blockFileArgument(QStringLiteral("TEMPLATE"),
                                        QStringLiteral("The block file whose fields are taken "
                                                       "(256 bytes)."))},
        .takeArguments = oneFile(),
        .statuses = {ExitCode::Port, ExitCode::Radio, ExitCode::Mismatch, ExitCode::Refused},
        .statusWords =
            {
                {ExitCode::File,
                 QStringLiteral("TEMPLATE cannot be read (the system's reason follows) or is not a "
                                "regular file of 256 bytes; the backup cannot be written")},
                {ExitCode::Mismatch,
                 QStringLiteral("the read-back of the radio differs from the block written")},
                {ExitCode::Refused,
                 QStringLiteral("the checks before a write refused the block, or it is outside the "
                                "rules of LIMITS; nothing was written")},
            },
        .run = recorded<runApply>,
    };
    return command;
}

}  // namespace tavrel::cli
