/*
 * Makes a window's texts fit a layout that may have been shrunk, by changing the font set on the
 * window itself. One step multiplies the font by the layout scale; the other gathers the texts of
 * the direct children, measures them against the room the style leaves for text, and lowers the
 * size until they fit. Both start from the font the window has at the call, so scaling twice
 * shrinks it twice.
 */
#include "TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QWidget>

#include "CaptionLabel.h"
#include "Twips.h"

namespace tavrel {

namespace {

// Point sizes are tried downwards in these steps, and never below the last.
constexpr double kPointStep = 0.25;
constexpr double kSmallestPoints = 3.0;

/** The room a control gives its text, and the text as it is drawn. */
QRect textRoom(const QWidget& control, QString& text) {
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        return label->contentsRect();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(&control)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        return combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                              QStyle::SC_ComboBoxEditField, combo);
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        text.remove(QLatin1Char('&'));  // the access key is underlined, not drawn
        const QStyle::SubElement contents = qobject_cast<const QCheckBox*>(button) != nullptr
                                                ? QStyle::SE_CheckBoxContents
                                                : QStyle::SE_PushButtonContents;
        return button->style()->subElementRect(contents, &option, button);
    }
    // Other kinds of control have no known room. The null rectangle is 0 by 0, so a text given for
    // one fits at no size and drives the font down to the smallest.
    return {};
}

bool fits(const QWidget& control, QString text, const QFont& font) {
    if (const auto* caption = qobject_cast<const CaptionLabel*>(&control);
        caption != nullptr && text == caption->text()) {
        return caption->fitsWith(font);
    }
    const QRect room = textRoom(control, text);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(text) <= room.width() && metrics.height() <= room.height();
}

/** The controls of window with a text to show, each with the texts it must fit. */
std::vector<WidestText> textsOf(const QWidget& window, const std::vector<WidestText>& widest) {
    std::vector<WidestText> texts = widest;
    for (const QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // isHidden, not isVisible: the children of a window not yet shown are not visible, though
        // they will be.
        if (control->isHidden()) {
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(control)) {
            texts.emplace_back(control, label->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
            texts.emplace_back(control, button->text());
        } else if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
            texts.emplace_back(control, combo->currentText());
        }
    }
    return texts;
}

bool allFit(const std::vector<WidestText>& texts, const QFont& font) {
    for (const auto& [control, text] : texts) {
        if (!fits(*control, text, font)) {
            return false;
        }
    }
    return true;
}

}  // namespace

void scaleFontWithLayout(QWidget& window) {
    if (layoutScale() >= 1.0) {
        return;
    }
    QFont font = window.font();
    // A font holds its size in points or in pixels; pointSizeF is -1 for the latter. Pixel sizes
    // are cut to whole numbers, at least 1: 13 at scale 0.8 gives 10.
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(layoutPoints(font.pointSizeF()));
    } else {
        font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * layoutScale())));
    }
    window.setFont(font);
}

void shrinkFontToFit(QWidget& window, const std::vector<WidestText>& widest) {
    const std::vector<WidestText> texts = textsOf(window, widest);
    QFont font = window.font();
    // A font sized in pixels is left as it is.
    if (font.pointSizeF() <= 0 || allFit(texts, font)) {
        return;
    }
    double points = font.pointSizeF();
    // Stops at the first size where everything fits, or at the last step not below 3 points even
    // if something still does not: 9 points goes to 8.75, 8.5 and on down to 3.
    while (points - kPointStep >= kSmallestPoints) {
        points -= kPointStep;
        font.setPointSizeF(points);
        if (allFit(texts, font)) {
            break;
        }
    }
    window.setFont(font);
}

}  // namespace tavrel
