#include "BlockReport.h"

#include <QJsonArray>
#include <QJsonValue>

#include "TuneEncoding.h"

namespace tavrel::cli {

namespace {

namespace enc = tavrel::encoding;

constexpr int kPointSpacing = 5;  // MHz between two frequency points of the grid

QString row(const QString& name, const QString& value, const QString& note = {}) {
    QString line = QStringLiteral("  %1 %2").arg(name, -22).arg(value, 6);
    if (!note.isEmpty()) {
        line += QStringLiteral("   ") + note;
    }
    return line + QLatin1Char('\n');
}

QString row(const QString& name, int value, const QString& note = {}) {
    return row(name, QString::number(value), note);
}

QString hex2(int value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

}  // namespace

DecodedBlock decodeBlock(const TuneBlock& block) {
    TuneImage image;
    blockToImage(block, image);
    const auto byte = [&](int address) { return static_cast<int>(image.at(address)); };

    DecodedBlock d;
    d.bandLow = enc::bandLow(image);
    d.bandHigh = enc::bandHigh(image);
    for (int p = 1; p <= layout::kFrequencyPoints; ++p) {
        FrequencyPoint& point = d.points[static_cast<std::size_t>(p - 1)];
        point.point = p;
        point.frequency = d.bandLow + kPointSpacing * (p - 1);
        point.belowBandHigh = point.frequency < d.bandHigh;
        point.sensitivity = byte(layout::gridAddress(1, p));
        point.sensitivityNarrow = byte(layout::gridAddress(2, p));
    }
    d.txDeviationTotal = byte(layout::kTxDeviationTotal);
    d.txDeviationAudio = byte(layout::kTxDeviationAudio);
    d.txDeviationAnalogSub = byte(layout::kTxDeviationAnalogSub);
    d.txDeviationDigitalSub = byte(layout::kTxDeviationDigitalSub);
    const std::uint8_t high = image.at(layout::kMaxAudioDeviation);
    const std::uint8_t low = image.at(layout::kMaxAudioDeviation + 1);
    d.maxAudioDeviationRaw = enc::decodeMaxAudioDeviation(high, low);
    d.maxAudioDeviationShown = enc::shownMaxAudioDeviation(high, low);
    d.squelchRssi = byte(layout::kSquelchRssi);
    d.noiseWidth = byte(layout::kNoiseWidth);
    d.micTargetGainByte = byte(layout::kMicTargetGain);
    if (d.micTargetGainByte <= enc::kMicTargetGainTop) {
        d.micTargetGainShown = enc::decodeMicTargetGain(image.at(layout::kMicTargetGain));
    }
    d.micMaxGain = byte(layout::kMicMaxGain);
    d.rxAgc = byte(layout::kRxAgc);
    d.smallSignalRssi = byte(layout::kSmallSignalRssi);
    d.paValue = byte(layout::kPaValue);
    d.micThr = byte(layout::kMicThr);
    d.rxAgcEnable = enc::hasFlag(image.at(layout::kRxAgc), layout::kRxAgcEnableMask);
    d.lnaHighGain = enc::hasFlag(image.at(layout::kRxAgc), layout::kLnaHighGainMask);
    return d;
}

QString formatTable(const DecodedBlock& d, const QString& title) {
    QString text = title + QLatin1Char('\n');

    text += QStringLiteral("\nBand limits (MHz)\n");
    text += row(QStringLiteral("BandLow"), d.bandLow);
    text += row(QStringLiteral("BandHigh"), d.bandHigh);

    text += QStringLiteral("\nSensitivity by frequency point\n");
    text += QStringLiteral("  point    MHz  Sensitivity  SensitivityNarrow\n");
    for (const FrequencyPoint& p : d.points) {
        QString line = QStringLiteral("  %1  %2  %3  %4")
                           .arg(p.point, 5)
                           .arg(p.frequency, 5)
                           .arg(p.sensitivity, 11)
                           .arg(p.sensitivityNarrow, 17);
        if (!p.belowBandHigh) {
            line += QStringLiteral("   not below BandHigh: greyed in the window");
        }
        text += line + QLatin1Char('\n');
    }

    text += QStringLiteral("\nDeviations\n");
    text += row(QStringLiteral("TxDeviationTotal"), d.txDeviationTotal);
    text += row(QStringLiteral("TxDeviationAudio"), d.txDeviationAudio);
    text += row(QStringLiteral("TxDeviationAnalogSub"), d.txDeviationAnalogSub);
    text += row(QStringLiteral("TxDeviationDigitalSub"), d.txDeviationDigitalSub);
    const QString rawDeviation =
        QStringLiteral("raw %1 (bytes %2 %3)")
            .arg(d.maxAudioDeviationRaw)
            .arg(hex2(d.maxAudioDeviationRaw / 256), hex2(d.maxAudioDeviationRaw % 256));
    text += row(QStringLiteral("MaxAudioDeviation"), d.maxAudioDeviationShown,
                d.maxAudioDeviationShown == d.maxAudioDeviationRaw
                    ? rawDeviation
                    : rawDeviation + QStringLiteral(": high byte 20 or more, shown as 2208"));

    text += QStringLiteral("\nSquelch\n");
    text += row(QStringLiteral("SquelchRssi"), d.squelchRssi);
    text += row(QStringLiteral("NoiseWidth"), d.noiseWidth);

    text += QStringLiteral("\nMic gains\n");
    if (d.micTargetGainShown) {
        text += row(QStringLiteral("MicTargetGain"), *d.micTargetGainShown,
                    QStringLiteral("byte %1 (shown = 7 - byte)").arg(d.micTargetGainByte));
    } else {
        text += row(QStringLiteral("MicTargetGain"), QStringLiteral("-"),
                    QStringLiteral("byte %1 is above 7: no shown value; the window would reset "
                                   "it to 5 (shown 2)")
                        .arg(d.micTargetGainByte));
    }
    text += row(QStringLiteral("MicMaxGain"), d.micMaxGain,
                d.micMaxGain >= 100 ? QStringLiteral("the window's field shows only \"%1\"")
                                          .arg(QString::number(d.micMaxGain).left(2))
                                    : QString());

    text += QStringLiteral("\nTest bytes\n");
    text += row(QStringLiteral("RxAgc"), d.rxAgc, QStringLiteral("whole byte; bits 3 and 4 below"));
    text += row(QStringLiteral("SmallSignalRssi"), d.smallSignalRssi);
    text += row(QStringLiteral("PaValue"), d.paValue);
    text += row(QStringLiteral("MicThr"), d.micThr);

    text += QStringLiteral("\nFlags (bits of RxAgc)\n");
    text += row(QStringLiteral("RxAgcEnable"), onOff(d.rxAgcEnable), QStringLiteral("bit 3"));
    text += row(QStringLiteral("LnaHighGain"), onOff(d.lnaHighGain), QStringLiteral("bit 4"));
    return text;
}

QJsonObject toJson(const DecodedBlock& d) {
    QJsonArray points;
    for (const FrequencyPoint& p : d.points) {
        points.append(QJsonObject{
            {QStringLiteral("point"), p.point},
            {QStringLiteral("frequency"), p.frequency},
            {QStringLiteral("belowBandHigh"), p.belowBandHigh},
            {QStringLiteral("sensitivity"), p.sensitivity},
            {QStringLiteral("sensitivityNarrow"), p.sensitivityNarrow},
        });
    }
    QJsonObject micTargetGain{{QStringLiteral("byte"), d.micTargetGainByte}};
    if (d.micTargetGainShown) {
        micTargetGain.insert(QStringLiteral("shown"), *d.micTargetGainShown);
    } else {
        micTargetGain.insert(QStringLiteral("shown"), QJsonValue::Null);
        micTargetGain.insert(QStringLiteral("windowResetsTo"), enc::kMicTargetGainReset);
    }
    return QJsonObject{
        {QStringLiteral("bandLow"), d.bandLow},
        {QStringLiteral("bandHigh"), d.bandHigh},
        {QStringLiteral("points"), points},
        {QStringLiteral("txDeviationTotal"), d.txDeviationTotal},
        {QStringLiteral("txDeviationAudio"), d.txDeviationAudio},
        {QStringLiteral("txDeviationAnalogSub"), d.txDeviationAnalogSub},
        {QStringLiteral("txDeviationDigitalSub"), d.txDeviationDigitalSub},
        {QStringLiteral("maxAudioDeviation"),
         QJsonObject{{QStringLiteral("raw"), d.maxAudioDeviationRaw},
                     {QStringLiteral("shown"), d.maxAudioDeviationShown}}},
        {QStringLiteral("squelchRssi"), d.squelchRssi},
        {QStringLiteral("noiseWidth"), d.noiseWidth},
        {QStringLiteral("micTargetGain"), micTargetGain},
        {QStringLiteral("micMaxGain"), d.micMaxGain},
        {QStringLiteral("rxAgc"), d.rxAgc},
        {QStringLiteral("smallSignalRssi"), d.smallSignalRssi},
        {QStringLiteral("paValue"), d.paValue},
        {QStringLiteral("micThr"), d.micThr},
        {QStringLiteral("rxAgcEnable"), d.rxAgcEnable},
        {QStringLiteral("lnaHighGain"), d.lnaHighGain},
    };
}

}  // namespace tavrel::cli
