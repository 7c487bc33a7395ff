#include "BlockReport.h"

#include <QJsonArray>
#include <QJsonValue>

#include "FieldRules.h"

namespace tavrel::cli {

namespace {

using fields::FieldId;

QString nameOf(FieldId id) { return QString::fromLatin1(fields::field(id).name); }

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
    const auto value = [&](FieldId id, int point = 1) {
        return fields::storedValue(image, fields::field(id), point);
    };

    DecodedBlock d;
    d.bandLow = value(FieldId::BandLow);
    d.bandHigh = value(FieldId::BandHigh);
    for (int p = 1; p <= layout::kFrequencyPoints; ++p) {
        FrequencyPoint& point = d.points[static_cast<std::size_t>(p - 1)];
        point.point = p;
        point.frequency = d.bandLow + layout::kPointSpacing * (p - 1);
        point.belowBandHigh = point.frequency < d.bandHigh;
        point.sensitivity = value(FieldId::Sensitivity, p);
        point.sensitivityNarrow = value(FieldId::SensitivityNarrow, p);
    }
    d.txDeviationTotal = value(FieldId::TxDeviationTotal);
    d.txDeviationAudio = value(FieldId::TxDeviationAudio);
    d.txDeviationAnalogSub = value(FieldId::TxDeviationAnalogSub);
    d.txDeviationDigitalSub = value(FieldId::TxDeviationDigitalSub);
    const fields::Field& deviation = fields::field(FieldId::MaxAudioDeviation);
    d.maxAudioDeviationRaw = fields::storedValue(image, deviation);
    d.maxAudioDeviationShown = fields::shownValue(image, deviation).value_or(0);
    d.squelchRssi = value(FieldId::SquelchRssi);
    d.noiseWidth = value(FieldId::NoiseWidth);
    const fields::Field& target = fields::field(FieldId::MicTargetGain);
    d.micTargetGainByte = image.at(fields::addressOf(target));
    d.micTargetGainShown = fields::shownValue(image, target);
    if (const auto reset = fields::encode(image, target, 1, target.factoryDefault.value_or(0))) {
        d.micTargetGainResetByte = reset->bytes[0];
    }
    d.micMaxGain = value(FieldId::MicMaxGain);
    d.micMaxGainShown = fields::shownText(image, fields::field(FieldId::MicMaxGain));
    d.rxAgc = value(FieldId::RxAgc);
    d.smallSignalRssi = value(FieldId::SmallSignalRssi);
    d.paValue = value(FieldId::PaValue);
    d.micThr = value(FieldId::MicThr);
    d.rxAgcEnable = value(FieldId::RxAgcEnable) == 1;
    d.lnaHighGain = value(FieldId::LnaHighGain) == 1;
    return d;
}

QString formatTable(const DecodedBlock& d, const QString& title) {
    QString text = title + QLatin1Char('\n');

    text += QStringLiteral("\nBand limits (MHz)\n");
    text += row(nameOf(FieldId::BandLow), d.bandLow);
    text += row(nameOf(FieldId::BandHigh), d.bandHigh);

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

    const fields::Field& deviation = fields::field(FieldId::MaxAudioDeviation);
    const fields::Field& target = fields::field(FieldId::MicTargetGain);
    text += QStringLiteral("\nDeviations\n");
    text += row(nameOf(FieldId::TxDeviationTotal), d.txDeviationTotal);
    text += row(nameOf(FieldId::TxDeviationAudio), d.txDeviationAudio);
    text += row(nameOf(FieldId::TxDeviationAnalogSub), d.txDeviationAnalogSub);
    text += row(nameOf(FieldId::TxDeviationDigitalSub), d.txDeviationDigitalSub);
    const QString rawDeviation =
        QStringLiteral("raw %1 (bytes %2 %3)")
            .arg(d.maxAudioDeviationRaw)
            .arg(hex2(d.maxAudioDeviationRaw / 256), hex2(d.maxAudioDeviationRaw % 256));
    text += row(nameOf(FieldId::MaxAudioDeviation), d.maxAudioDeviationShown,
                d.maxAudioDeviationShown == d.maxAudioDeviationRaw
                    ? rawDeviation
                    : rawDeviation + QStringLiteral(": high byte %1 or more, shown as %2")
                                         .arg(deviation.defaultShownFromHighByte)
                                         .arg(deviation.factoryDefault.value_or(0)));

    text += QStringLiteral("\nSquelch\n");
    text += row(nameOf(FieldId::SquelchRssi), d.squelchRssi);
    text += row(nameOf(FieldId::NoiseWidth), d.noiseWidth);

    text += QStringLiteral("\nMic gains\n");
    if (d.micTargetGainShown) {
        text += row(nameOf(FieldId::MicTargetGain), *d.micTargetGainShown,
                    QStringLiteral("byte %1 (shown = %2 - byte)")
                        .arg(d.micTargetGainByte)
                        .arg(target.rangeMax));
    } else {
        text += row(nameOf(FieldId::MicTargetGain), QStringLiteral("-"),
                    QStringLiteral("byte %1 is above %2: no shown value; the window would reset "
                                   "it to %3 (shown %4)")
                        .arg(d.micTargetGainByte)
                        .arg(target.rangeMax)
                        .arg(d.micTargetGainResetByte)
                        .arg(target.factoryDefault.value_or(0)));
    }
    text += row(nameOf(FieldId::MicMaxGain), d.micMaxGain,
                d.micMaxGainShown != std::to_string(d.micMaxGain)
                    ? QStringLiteral("the window's field shows only \"%1\"")
                          .arg(QString::fromStdString(d.micMaxGainShown))
                    : QString());

    text += QStringLiteral("\nTest bytes\n");
    text += row(nameOf(FieldId::RxAgc), d.rxAgc, QStringLiteral("whole byte; bits 3 and 4 below"));
    text += row(nameOf(FieldId::SmallSignalRssi), d.smallSignalRssi);
    text += row(nameOf(FieldId::PaValue), d.paValue);
    text += row(nameOf(FieldId::MicThr), d.micThr);

    text += QStringLiteral("\nFlags (bits of RxAgc)\n");
    text += row(nameOf(FieldId::RxAgcEnable), onOff(d.rxAgcEnable), QStringLiteral("bit 3"));
    text += row(nameOf(FieldId::LnaHighGain), onOff(d.lnaHighGain), QStringLiteral("bit 4"));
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
        micTargetGain.insert(QStringLiteral("windowResetsTo"), d.micTargetGainResetByte);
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
