// tavrel-cli plot: the sensitivity curves of saved blocks as a picture, with the limits behind
// them.

#include <QFileInfo>

#include "BlockFile.h"
#include "BlockReport.h"
#include "BlockValues.h"
#include "CommandList.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "CurvesPicture.h"
#include "LimitsCheck.h"
#include "SafeFile.h"

namespace tavrel::cli {

namespace {

const char kDescription[] =
    "Draws both sensitivity rows of each block in FILE against the band's frequency points:\n"
    "point 1 at BandLow and every next one 5 MHz higher, as the window's grid shows them,\n"
    "points at or above BandHigh drawn grey as the window greys them. Sensitivity is drawn\n"
    "above, SensitivityNarrow below, one colour per FILE, named in the legend. With\n"
    "--limits the ranges its rules give the rows are drawn behind the curves and the points\n"
    "outside them are marked. PICTURE is .svg or .png; the same blocks give the same bytes.";

ExitCode savePicture(Console& console, const curves::CurvesInput& input, const QString& path) {
    const curves::EncodedPicture picture = curves::encodeCurves(input, path);
    if (!picture.ok()) {
        return fail(console, ExitCode::Internal, picture.error);
    }
    if (FileResult saved = saveFile(path, picture.bytes, Overwrite::Replace); !saved.ok()) {
        return fail(console, ExitCode::File, saved.error);
    }
    say(console,
        QStringLiteral("drew the curves of %1 in %2")
            .arg(input.series.size() == 1 ? QStringLiteral("1 block")
                                          : QStringLiteral("%1 blocks").arg(input.series.size()),
                 shown(path)));
    return outputStatus(console);
}

ExitCode runPlot(const CliRequest& request, Console& console, const RunSettings&) {
    curves::CurvesInput input;
    input.title = QStringLiteral("Sensitivity by frequency point");
    for (const QString& file : request.files) {
        TuneBlock block{};
        if (FileResult loaded = loadBlock(file, block); !loaded.ok()) {
            return fail(console, ExitCode::File, loaded.error);
        }
        input.series.append(curveSeries(presentBlock(block), shown(file)));
    }
    if (!request.limits.isEmpty()) {
        limits::RuleSet rules;
        if (auto failed = loadLimits(console, request.limits, rules)) {
            return *failed;
        }
        input.wideLimits = rowLimitsOf(rules, fields::FieldId::Sensitivity);
        input.narrowLimits = rowLimitsOf(rules, fields::FieldId::SensitivityNarrow);
    }
    return savePicture(console, input, request.out);
}

}  // namespace

const CliCommand& plotCommand() {
    static const CliCommand command{
        .name = QStringLiteral("plot"),
        .usage = QStringLiteral("--out PICTURE [--limits LIMITS] FILE..."),
        .summary = QStringLiteral("draw the sensitivity curves of blocks as a picture"),
        .description = QString::fromUtf8(kDescription),
        .options = {outOption(QStringLiteral("The picture to write: PICTURE.svg or PICTURE.png."),
                              {QStringLiteral(".svg"), QStringLiteral(".png")},
                              QStringLiteral("PICTURE")),
                    limitsOption(QStringLiteral("Draw the ranges of this limits file's rules "
                                                "and mark the points outside them."),
                                 false)},
        .arguments = {{QStringLiteral("FILE"),
                       QStringLiteral("A block file to draw (256 bytes).")}},
        .takeArguments = someFiles(),
        .statuses = {},
        .paints = true,
        .run = runPlot,
    };
    return command;
}

}  // namespace tavrel::cli
