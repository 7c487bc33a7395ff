#include "ChineseFonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace tavrel {

void installChineseFontFallbacks() {
    // A Mingti serif first (closest to SimSun), then common sans faces with the same glyphs.
    const QStringList fallbacks{
        QStringLiteral("AR PL UMing CN"),    QStringLiteral("AR PL SungtiL GB"),
        QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("Noto Sans CJK SC"),  QStringLiteral("Droid Sans Fallback"),
    };
    for (const QString& face : {QStringLiteral("SimSun"), QStringLiteral("宋体")}) {
        if (!QFontDatabase::hasFamily(face)) {
            QFont::insertSubstitutions(face, fallbacks);
        }
    }
}

}  // namespace tavrel
