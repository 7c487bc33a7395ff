// tavrel-cli set: fields of a saved block changed with exactly the window's rules.

#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "BlockEdit.h"
#include "BlockFile.h"
#include "CommandList.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "FieldModel.h"
#include "FieldTable.h"
#include "HelpText.h"

namespace tavrel::cli {

namespace {

// The names in braces are the table's, filled in by description().
const char kDescription[] =
    "Changes fields of the block in FILE with exactly the window's rules, in the order\n"
    "given, and prints what it stored. NAME is a field as show prints it; a sensitivity\n"
    "point is named by its row and point: {wide}[3]=40, {narrow}[{points}]=12.\n"
    "VALUE is a whole number: above the field's range it is replaced as the window replaces\n"
    "it ({deviation}={above} stores {replacement}); empty, it takes the window's default for an\n"
    "emptied field ({high}= stores {empty}; an emptied sensitivity point keeps its value).\n"
    "A {low} at or above {high} raises {high} to {low} + 1, and a band change\n"
    "runs the window's refresh (a {reset} byte above {shown} becomes {stored}). The flags\n"
    "{flags} take 0, 1, off or on; they, {hidden} are set\n"
    "although the window does not show them. An unknown name, a VALUE that is no number\n"
    "or longer than the window's field takes, or a sensitivity point at or above {high}\n"
    "(grey in the window) is refused and FILE is left as it was; FILE is replaced whole\n"
    "through a temporary file.";

QString nameOf(const fields::Field& f) { return QString::fromLatin1(f.name); }

/** The names of the fields that match, in the table's order: "A and B", "A, B and C". */
template <typename Match>
QString namesWhere(Match match) {
    QStringList names;
    for (const fields::Field& f : fields::kFields) {
        if (match(f)) {
            names << nameOf(f);
        }
    }
    // takeLast shortens the list before it is tested: one name leaves it empty and is returned
    // alone, and three leave "A, B" to be joined with " and C". No match gives an empty text.
    const QString last = names.isEmpty() ? QString() : names.takeLast();
    return names.isEmpty() ? last
                           : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

/** The grid row of the table at index (0: the first). */
const fields::Field& gridRow(std::size_t index) {
    // Collects the grid rows in table order. at() throws when index is past the last one, and
    // description() asks for 0 and 1, so the table must have at least two.
    std::vector<const fields::Field*> rows;
    for (const fields::Field& f : fields::kFields) {
        if (fields::isGridRow(f)) {
            rows.push_back(&f);
        }
    }
    return *rows.at(index);
}

/** The field a refresh resets when it shows no value, as the table has it. */
struct RefreshReset {
    // Points into the fields table and is not owned; null until refreshReset finds the field.
    const fields::Field* field = nullptr;
    int lastShownByte = 0;  // the highest byte the window shows a value for
    int storedByte = 0;     // what the refresh stores above it
};

// Finds the numbers by trying them out on an empty image with the same shownValue and refresh that
// hold the rules, so no limit is written down here a second time.
RefreshReset refreshReset() {
    RefreshReset reset;
    for (const fields::Field& f : fields::kFields) {
        // The first flagged field in the table is the one described. There must be one, because
        // everything below reads through reset.field.
        if (f.refreshResetsAboveRange) {
            reset.field = &f;
            break;
        }
    }
    TuneImage image;
    int byte = 0;
    // Tries byte + 1 each time and stops at the first one that shows no value, so byte stays at
    // the last one that does: if 41 is the first without a value, the loop ends with byte at 40.
    // Zero is taken as shown without a test.
    while (byte < 255) {
        image.set(reset.field->address, static_cast<std::uint8_t>(byte + 1));
        if (!fields::shownValue(image, *reset.field)) {
            break;
        }
        ++byte;
    }
    reset.lastShownByte = byte;
    // Sets the first byte above the shown range, 41 in that example, so that the refresh has
    // something to reset; what it leaves at the address is the stored byte.
    image.set(reset.field->address, static_cast<std::uint8_t>(byte + 1));
    fields::refresh(image, fields::storedBandTexts(image));
    reset.storedByte = image.at(reset.field->address);
    return reset;
}

// The examples' names and numbers are the table's, so the help cannot drift from the rules.
QString description() {
    using fields::FieldId;
    const fields::Field& deviation = fields::field(FieldId::TxDeviationTotal);
    const fields::Field& high = fields::field(FieldId::BandHigh);
    const RefreshReset reset = refreshReset();
    // Each key must be spelled as in kDescription. A placeholder without an entry here would stay
    // in the help text with its braces.
    const std::pair<const char*, QString> names[] = {
        {"{wide}", nameOf(gridRow(0))},
        {"{narrow}", nameOf(gridRow(1))},
        {"{points}", QString::number(gridRow(1).points)},
        {"{deviation}", nameOf(deviation)},
        {"{above}", QString::number(deviation.commitBound + 1)},
        {"{replacement}", QString::fromLatin1(deviation.replacement)},
        {"{high}", nameOf(high)},
        {"{empty}", QString::number(high.emptyValue.value_or(0))},
        {"{low}", nameOf(fields::field(FieldId::BandLow))},
        {"{reset}", nameOf(*reset.field)},
        {"{shown}", QString::number(reset.lastShownByte)},
        {"{stored}", QString::number(reset.storedByte)},
        {"{flags}", namesWhere([](const fields::Field& f) { return fields::isFlag(f); })},
        {"{hidden}",
         namesWhere([](const fields::Field& f) { return !f.inWindow && !fields::isFlag(f); })},
    };
    QString text = QString::fromUtf8(kDescription);
    for (const auto& [key, name] : names) {
        // Replaces every place where the key stands, which {high} needs as it is used several
        // times.
        text.replace(QLatin1String(key), name);
    }
    return text + QStringLiteral("\n\n") +
           wrapped(QStringLiteral("The fields: ") + assignableNames(true) + QLatin1Char('.'));
}

// Checks only that the arguments are there and returns the error text, or nothing when all is
// well. Whether each NAME=VALUE makes sense is left to runSet.
std::optional<QString> takeArguments(const QStringList& given, CliRequest& request) {
    if (given.isEmpty()) {
        return QStringLiteral("FILE is missing");
    }
    // A single argument is taken as FILE, even if it looks like NAME=VALUE, so the assignment is
    // what is reported missing.
    if (given.size() == 1) {
        return QStringLiteral("NAME=VALUE is missing");
    }
    request.file = given.first();
    request.assignments = given.mid(1);
    if (request.file.isEmpty()) {
        return QStringLiteral("FILE is empty");
    }
    return std::nullopt;
}

// Works in three steps: parse every assignment, apply them one by one to an image in memory, then
// save once. Each failure before the save returns with the file untouched.
ExitCode runSet(const CliRequest& request, Console& console, const RunSettings&) {
    TuneBlock block{};
    if (FileResult loaded = loadBlock(request.file, block); !loaded.ok()) {
        return fail(console, ExitCode::File, loaded.error);
    }
    // Every assignment is read before any is stored: one refused leaves the file as it was.
    std::vector<Assignment> assignments;
    for (const QString& text : request.assignments) {
        QString error;
        const std::optional<Assignment> assignment = parseAssignment(text, error);
        if (!assignment) {
            return fail(console, ExitCode::Usage,
                        QStringLiteral("%1 is unchanged: %2").arg(shown(request.file), error));
        }
        assignments.push_back(*assignment);
    }
    TuneImage image;
    blockToImage(block, image);
    // Gathers what was really stored, in order. One assignment can add several entries, for
    // example when a new BandLow also raises BandHigh.
    std::vector<StoredField> stored;
    // Each assignment is judged and applied on the image the earlier ones left, so their order
    // counts: a BandHigh raised first can let in a sensitivity point that would be refused if it
    // came before.
    for (const Assignment& assignment : assignments) {
        // A value the window's keys could never give is refused, as late as the band it
        // depends on is known; nothing has been saved yet.
        if (const std::optional<QString> refused = refusalOf(image, assignment)) {
            return fail(console, ExitCode::Usage,
                        QStringLiteral("%1 is unchanged: %2").arg(shown(request.file), *refused));
        }
        const std::vector<StoredField> one = applyAssignment(image, assignment);
        stored.insert(stored.end(), one.begin(), one.end());
    }
    // The only place the file is written. Replace is needed because the block goes back to the
    // name it was loaded from.
    if (FileResult saved = saveBlock(request.file, blockFromImage(image), Overwrite::Replace);
        !saved.ok()) {
        return fail(console, ExitCode::File, saved.error);
    }
    // Printed only after the save has succeeded, so the list never tells of values that did not
    // reach the file.
    say(console, QStringLiteral("stored in %1:\n").arg(shown(request.file)) +
                     storedLines(stored).chopped(1));
    return ExitCode::Ok;
}

}  // namespace

// description() runs once, when the first call builds the command, so the trial refresh behind the
// help text is not repeated on later calls.
const CliCommand& setCommand() {
    static const CliCommand command{
        .name = QStringLiteral("set"),
        .summary = QStringLiteral("change fields of a saved block"),
        .description = description(),
        .options = {},
        .arguments = {blockFileArgument(QStringLiteral("FILE"),
                                        QStringLiteral("The block file to change (256 bytes).")),
                      {QStringLiteral("NAME=VALUE"), QStringLiteral("A field and its new value."),
                       true}},
        .takeArguments = takeArguments,
        .statuses = {},
        .statusWords =
            {
                {ExitCode::Usage,
                 QStringLiteral(
                     "an unknown field, a value that is no number or longer than the field takes, "
                     "or a sensitivity point at or above BandHigh; FILE is left as it was")},
                {ExitCode::File,
                 QStringLiteral("FILE cannot be read or written (the system's reason follows) or "
                                "is not a regular file of 256 bytes")},
            },
        .run = runSet,
    };
    return command;
}

}  // namespace tavrel::cli
