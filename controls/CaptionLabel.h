#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>
#include <vector>

class QFont;
class QPaintEvent;

namespace tavrel {

/**
 * A label whose caption has blank runs that fields sit over ("频率范围:" + blanks + "(MHz)"):
 * the text after each run is drawn where it is written, or just right of the field over the
 * run where the field reaches further. Fonts do not shrink in step with a shrunk layout, so
 * the blanks alone would slide the text after them under the field. Its text is the whole
 * caption, as written.
 */
class CaptionLabel : public QLabel {
    Q_OBJECT
public:
    CaptionLabel(const QString& caption, QWidget* parent);

    /** The fields that sit over the caption's blank runs; the text keeps clear of them. */
    void keepClearOf(const QList<QWidget*>& fields);

    /** One piece of the caption between blank runs, and where it starts in the label. */
    struct Piece {
        QString text;
        int x = 0;
    };
    /** The caption's pieces as the font draws them. */
    std::vector<Piece> pieces(const QFont& font) const;
    /**
     * Whether the caption drawn in font fits the label whole: its height, its last piece
     * within the label, and each piece ending before the field that comes after it.
     */
    bool fitsWith(const QFont& font) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /** The fields kept clear of, in the label's coordinates, left to right. */
    std::vector<QRect> fieldsHere() const;

    QList<QPointer<QWidget>> fields_;
};

}  // namespace tavrel
