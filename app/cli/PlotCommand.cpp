// tavrel-cli plot: the sensitivity curves of saved blocks as a picture, with the limits behind
// them.

#include <QMap>
#include <memory>

#include "BlockFile.h"
#include "BlockReport.h"
#include "BlockValues.h"
#include "CommandList.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "CurvesPicture.h"
#include "FieldModel.h"
#include "LimitsCheck.h"
#include "OutsideText.h"
#include "RecordedUnits.h"
#include "SafeFile.h"

namespace tavrel::cli {

namespace {

// The line breaks suit a terminal; the manual page refills them, and a blank line would start a
// new paragraph there. By the rule told here, with BandLow 435 point 1 lies at 435 MHz and point 3
// at 445 MHz.
const char kDescription[] =
    "Draws both sensitivity rows of each block in FILE, or of each unit's latest done block\n"
    "in the unit records, against the band's frequency points: point 1 at BandLow and every\n"
    "next one 5 MHz higher, as the window's grid shows them, points at or above BandHigh\n"
    "drawn grey as the window greys them. Sensitivity is drawn above, SensitivityNarrow\n"
    "below, one colour per FILE or unit, named in the legend. --fleet draws the line behind\n"
    "them: per point the median and the 5-95 % band over every unit's latest done block in\n"
    "the records (units on another BandLow left out), and marks the drawn points outside\n"
    "it. With --limits the ranges its rules give the rows are drawn too, and the points\n"
    "outside them are marked. PICTURE is .svg or .png; the same blocks give the same bytes.";

// The picture is encoded in memory before the file is touched, so a drawing error leaves an
// existing picture as it was. The two failures end differently: Internal for the drawing, File for
// the saving.
ExitCode savePicture(Console& console, const curves::CurvesInput& input, const QString& path) {
    const curves::EncodedPicture picture = curves::encodeCurves(input, path);
    if (!picture.ok()) {
        return fail(console, ExitCode::Internal, picture.error);
    }
    if (FileResult saved = saveFile(path, picture.bytes, Overwrite::Replace); !saved.ok()) {
        return fail(console, ExitCode::File, saved.error);
    }
    // Worded by what was drawn: two blocks over a band of 40 units read "the curves of 2 blocks
    // over the band of 40 units", the band alone "the band of 40 units".
    QString what = input.series.size() == 1
                       ? QStringLiteral("the curves of 1 block")
                       : QStringLiteral("the curves of %1 blocks").arg(input.series.size());
    QString without;
    if (input.fleet && input.fleet->units > 0) {
        what = input.series.isEmpty()
                   ? QStringLiteral("the band of %1 units").arg(input.fleet->units)
                   : what + QStringLiteral(" over the band of %1 units").arg(input.fleet->units);
    } else if (input.fleet) {
        // A band of no unit is not drawn, and the picture is not said to hold one.
        without = QStringLiteral("; no fleet band: none of the %1 recorded units is on BandLow %2")
                      .arg(input.fleet->otherBand)
                      .arg(input.fleet->bandLow);
    }
    // All three values go in by one arg() call, so a picture named a%3.svg keeps its name instead
    // of having the last text put into it.
    say(console, QStringLiteral("drew %1 in %2%3").arg(what, shown(path), without));
    return outputStatus(console);
}

/**
 * A fleet unit's curves as curveSeries(presentBlock()) draws them, from the field model's
 * stored values and axis alone: a line's every unit goes into the band, and presenting every
 * field of each block costs more than reading the records.
 */
curves::CurveSeries fleetSeries(const records::RecordedBlock& recorded, const QString& label) {
    // The result has to agree with what curveSeries() makes of the same block, since the drawn
    // curves are compared with the band built from these.
    TuneImage image;
    blockToImage(toBlock(recorded), image);
    const fields::FrequencyAxis axis = fields::frequencyAxis(fields::storedBandTexts(image));
    const fields::Field& wide = fields::field(fields::FieldId::Sensitivity);
    const fields::Field& narrow = fields::field(fields::FieldId::SensitivityNarrow);
    curves::CurveSeries series;
    series.label = label;
    // The first frequency of the axis is point 1, which is BandLow; fleetOf() groups the units by
    // it.
    series.bandLow = axis.frequencies[0];
    // Points count from 1 in the field model and from 0 in the arrays, so point 1 is stored at
    // index 0.
    for (int point = 1; point <= curves::kPoints; ++point) {
        const auto i = static_cast<std::size_t>(point - 1);
        series.wide[i] = fields::storedValue(image, wide, point);
        series.narrow[i] = fields::storedValue(image, narrow, point);
        series.grey[i] = axis.greyed[i];
    }
    return series;
}

/** The line's band over the units' latest done blocks, on the drawn blocks' BandLow. */
std::optional<ExitCode> fleetOf(Console& console, records::RecordStore& store,
                                curves::CurvesInput& input) {
    // Both containers are filled together by the callback below, one entry and one count for each
    // record.
    QList<curves::CurveSeries> fleet;
    QMap<int, int> bands;  // BandLow: units on it
    // Each unit's curves made as its record comes, none of the records kept.
    const records::RecordsError error =
        store.latestDoneBlocks([&fleet, &bands](const records::UnitRecord& record) {
            // The block is dereferenced without a check: the callback relies on latestDoneBlocks()
            // handing over only records that hold one.
            fleet.append(fleetSeries(*record.blockHeld(), records::escapedText(record.unit)));
            // A BandLow seen for the first time starts at 0 in the map, so its first unit makes it
            // 1.
            ++bands[fleet.back().bandLow];
            return true;
        });
    // Checked before the lists are used, since an error partway may leave them holding only some
    // of the units.
    if (error.failed()) {
        return fail(console, ExitCode::File, recordsErrorText(error));
    }
    // This must stay ahead of firstKey() below, which may not be called on an empty map.
    if (fleet.isEmpty()) {
        return fail(console, ExitCode::File,
                    QStringLiteral("records: no unit has a done block to draw the band from"));
    }
    // Without a block drawn, the band most units share.
    int bandLow = bands.firstKey();
    // The map runs from the lowest BandLow up and only a larger count replaces the choice, so a
    // tie goes to the lower one: 5 units on 430, 5 on 435 and 3 on 440 give 430.
    for (auto it = bands.cbegin(); it != bands.cend(); ++it) {
        bandLow = it.value() > bands.value(bandLow) ? it.key() : bandLow;
    }
    // Drawn blocks outrank the majority, and with several of them the first one decides.
    if (!input.series.isEmpty()) {
        bandLow = input.series.first().bandLow;
    }
    // The list goes in whole, with the units on another BandLow too; savePicture() tells how many
    // were left out from the otherBand count of the result.
    input.fleet = curves::fleetBand(fleet, bandLow);
    return std::nullopt;
}

// Gathers everything to be drawn in input and writes the picture as the last step, so a failure in
// the limits, a file or the records returns before PICTURE is touched.
ExitCode runPlot(const CliRequest& request, Console& console, const RunSettings&) {
    curves::CurvesInput input;
    input.title = QStringLiteral("Sensitivity by frequency point");
    limits::RuleSet rules;
    // Comes first, so a wrong limits file is reported before any block or record is read. Without
    // --limits the rules stay empty and nothing fails.
    if (auto failed = loadLimits(console, request.limits, rules)) {
        return *failed;
    }
    for (const QString& file : request.files) {
        TuneBlock block{};
        if (FileResult loaded = loadBlock(file, block); !loaded.ok()) {
            return fail(console, ExitCode::File, loaded.error);
        }
        // A legend names the file as it is, its control characters written out.
        input.series.append(
            curveSeries(presentBlock(block), records::escapedText(nameValue(file))));
    }
    // The records are opened only for --unit or --fleet, so drawing plain files works on a bench
    // whose records cannot be reached.
    if (!request.units.isEmpty() || request.fleet) {
        std::unique_ptr<records::RecordStore> store;
        if (auto failed = openUnitRecords(console, request.records, store)) {
            return *failed;
        }
        for (const QString& unit : request.units) {
            TuneBlock block{};
            if (auto failed = recordedBlock(console, *store, unit, block)) {
                return *failed;
            }
            input.series.append(curveSeries(presentBlock(block),
                                            QStringLiteral("unit ") + records::escapedText(unit)));
        }
        // Has to follow the loops that append the blocks, because fleetOf() takes its BandLow from
        // the first series in input.
        if (request.fleet) {
            if (auto failed = fleetOf(console, *store, input)) {
                return *failed;
            }
        }
    }
    // Without --limits both ranges keep their initial state.
    if (!request.limits.isEmpty()) {
        input.wideLimits = rowLimitsOf(rules, fields::FieldId::Sensitivity);
        input.narrowLimits = rowLimitsOf(rules, fields::FieldId::SensitivityNarrow);
    }
    return savePicture(console, input, request.out);
}

/** --fleet, listed after --unit: it also checks that something is to be drawn. */
CliOption fleetOption() {
    const QCommandLineOption option(
        QStringLiteral("fleet"),
        QStringLiteral("Draw the median and 5-95 % band of every recorded unit's latest block."));
    // The lambda outlives this function, so it holds its own copy of the option; a reference would
    // dangle.
    const auto take = [option](const QCommandLineParser& parser,
                               CliRequest& request) -> std::optional<QString> {
        request.fleet = parser.isSet(option);
        if (!request.files.isEmpty() && !request.units.isEmpty()) {
            return QStringLiteral("FILE or --unit ID, not both");
        }
        // With neither FILE nor --unit, --fleet alone is enough. Both checks read request.files as
        // well, so the FILE arguments must have been taken before this runs.
        if (request.files.isEmpty() && request.units.isEmpty() && !request.fleet) {
            return QStringLiteral("FILE, --unit ID or --fleet is missing");
        }
        return std::nullopt;
    };
    return {option, take, nullptr};
}

/** Any number of FILEs, into the request's files; --fleet checks that something is drawn. */
ArgumentTake anyFiles() {
    // No FILE at all is accepted here, as --unit or --fleet may supply the curves. The request
    // changes only once every name has passed, so a refused list leaves it as it was.
    return [](const QStringList& given, CliRequest& request) -> std::optional<QString> {
        for (const QString& file : given) {
            if (file.isEmpty()) {
                return QStringLiteral("FILE is empty");
            }
        }
        request.files = given;
        return std::nullopt;
    };
}

}  // namespace

const CliCommand& plotCommand() {
    // Built on the first call and kept until the program ends, so callers may hold a pointer to
    // it, as manualPage() takes its commands. In the options, unitsOption() must stay before
    // fleetOption(), whose check reads the units already taken.
    static const CliCommand command{
        .name = QStringLiteral("plot"),
        .usage = {usage::option(QStringLiteral("out")), usage::option(QStringLiteral("fleet")),
                  usage::option(QStringLiteral("limits")), usage::option(QStringLiteral("records")),
                  usage::choice({usage::argument(QStringLiteral("FILE")),
                                 usage::option(QStringLiteral("unit"))})},
        .summary = QStringLiteral("draw the sensitivity curves of blocks as a picture"),
        .description = QString::fromUtf8(kDescription),
        .options = {outOption(QStringLiteral("The picture to write: PICTURE.svg or PICTURE.png."),
                              {QStringLiteral(".svg"), QStringLiteral(".png")},
                              QStringLiteral("PICTURE")),
                    limitsOption(QStringLiteral("Draw the ranges of this limits file's rules "
                                                "and mark the points outside them."),
                                 false),
                    unitsOption(QStringLiteral("Draw the latest block the records hold of this "
                                               "unit; give it once for each unit.")),
                    fleetOption(), recordsOption()},
        .arguments = {blockFileArgument(QStringLiteral("FILE"),
                                        QStringLiteral("A block file to draw (256 bytes)."), true)},
        .takeArguments = anyFiles(),
        .statuses = {},
        .statusWords =
            {
                {ExitCode::Internal,
                 QStringLiteral("a fault of tavrel-cli itself, or the picture cannot be drawn")},
                {ExitCode::File,
                 QStringLiteral("FILE cannot be read (the system's reason follows) or is not a "
                                "regular file of 256 bytes; the unit records cannot be used, or "
                                "hold no block of a unit; PICTURE cannot be written")},
            },
        .paints = true,
        .run = runPlot,
    };
    return command;
}

}  // namespace tavrel::cli
