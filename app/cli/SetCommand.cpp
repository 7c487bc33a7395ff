// tavrel-cli set: fields of a saved block changed with exactly the window's rules.

#include <optional>
#include <vector>

#include "BlockEdit.h"
#include "BlockFile.h"
#include "CommandList.h"
#include "ConsoleReport.h"
#include "FieldModel.h"
#include "FieldTable.h"
#include "HelpText.h"

namespace tavrel::cli {

namespace {

const char kDescription[] =
    "Changes fields of the block in FILE with exactly the window's rules, in the order\n"
    "given, and prints what it stored. NAME is a field as show prints it; a sensitivity\n"
    "point is named by its row and point: Sensitivity[3]=40, SensitivityNarrow[16]=12.\n"
    "VALUE is a whole number: above the field's range it is replaced as the window replaces\n"
    "it (TxDeviationTotal=%1 stores %2); empty, it takes the window's default for an\n"
    "emptied field (BandHigh= stores %3; an emptied sensitivity point keeps its value).\n"
    "A BandLow at or above BandHigh raises BandHigh to BandLow + 1, and a band change\n"
    "runs the window's refresh (a %4 byte above %5 becomes %6). The flags\n"
    "RxAgcEnable and LnaHighGain take 0, 1, off or on; they, PaValue and MicThr are set\n"
    "although the window does not show them. An unknown name, a VALUE that is no number\n"
    "or longer than the window's field takes, or a sensitivity point at or above BandHigh\n"
    "(grey in the window) is refused and FILE is left as it was; FILE is replaced whole\n"
    "through a temporary file.";

/** The field a refresh resets when it shows no value, as the table has it. */
struct RefreshReset {
    const fields::Field* field = nullptr;
    int lastShownByte = 0;  // the highest byte the window shows a value for
    int storedByte = 0;     // what the refresh stores above it
};

RefreshReset refreshReset() {
    RefreshReset reset;
    for (const fields::Field& f : fields::kFields) {
        if (f.refreshResetsAboveRange) {
            reset.field = &f;
            break;
        }
    }
    TuneImage image;
    int byte = 0;
    while (byte < 255) {
        image.set(reset.field->address, static_cast<std::uint8_t>(byte + 1));
        if (!fields::shownValue(image, *reset.field)) {
            break;
        }
        ++byte;
    }
    reset.lastShownByte = byte;
    image.set(reset.field->address, static_cast<std::uint8_t>(byte + 1));
    fields::refresh(image, fields::storedBandTexts(image));
    reset.storedByte = image.at(reset.field->address);
    return reset;
}

// The examples' numbers are the table's, so the help cannot drift from the rules.
QString description() {
    const fields::Field& deviation = fields::field(fields::FieldId::TxDeviationTotal);
    const RefreshReset reset = refreshReset();
    return QString::fromUtf8(kDescription)
               .arg(deviation.commitBound + 1)
               .arg(QString::fromLatin1(deviation.replacement))
               .arg(fields::field(fields::FieldId::BandHigh).emptyValue.value_or(0))
               .arg(QString::fromLatin1(reset.field->name))
               .arg(reset.lastShownByte)
               .arg(reset.storedByte) +
           QStringLiteral("\n\n") +
           wrapped(QStringLiteral("The fields: ") + assignableNames(true) + QLatin1Char('.'));
}

std::optional<QString> takeArguments(const QStringList& given, CliRequest& request) {
    if (given.isEmpty()) {
        return QStringLiteral("FILE is missing");
    }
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
    std::vector<StoredField> stored;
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
    if (FileResult saved = saveBlock(request.file, blockFromImage(image), Overwrite::Replace);
        !saved.ok()) {
        return fail(console, ExitCode::File, saved.error);
    }
    say(console, QStringLiteral("stored in %1:\n").arg(shown(request.file)) +
                     storedLines(stored).chopped(1));
    return ExitCode::Ok;
}

}  // namespace

const CliCommand& setCommand() {
    static const CliCommand command{
        .name = QStringLiteral("set"),
        .summary = QStringLiteral("change fields of a saved block"),
        .description = description(),
        .options = {},
        .arguments = {{QStringLiteral("FILE"),
                       QStringLiteral("The block file to change (256 bytes).")},
                      {QStringLiteral("NAME=VALUE"), QStringLiteral("A field and its new value."),
                       true}},
        .takeArguments = takeArguments,
        .statuses = {},
        .run = runSet,
    };
    return command;
}

}  // namespace tavrel::cli
