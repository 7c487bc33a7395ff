/*
 * Wraps a QTableWidget of fixed size in a grid interface that measures in twips and works through
 * a current cell. The constructor gives every cell an item, and the methods use these items
 * without a null check, so none may be taken out later. setRow() and setCol() move the current
 * cell, and the text, colour, position and size properties then speak of that cell. Keys and
 * clicks leave as the EditKey and Click signals, since editing inside the view is switched off.
 */
#include "FlexGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <array>
#include <stdexcept>

#include "Twips.h"

namespace tavrel {

namespace {

// One row of the grid: the height of its floating cell editor, so the editor covers a cell.
constexpr int kRowHeightTwips = 270;
constexpr int kFontPointSize = 9;

// Header cells (row 0 and column 0) are painted like the sections of a header view, so the
// fixed row and column read as headers although they are ordinary cells of the table.
class HeaderCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Only a cell with both indexes above zero is painted normally; (0, 1) and (1, 0) both
        // count as headers.
        if (index.row() != 0 && index.column() != 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // Filled by hand from the cell's option. Of the cell's state only "enabled" is carried
        // over, so focus or hover does not change how a header looks.
        QStyleOptionHeader header;
        header.rect = option.rect;
        header.palette = option.palette;
        header.fontMetrics = option.fontMetrics;
        header.direction = option.direction;
        header.state = QStyle::State_Raised;
        if (option.state & QStyle::State_Enabled) {
            header.state |= QStyle::State_Enabled;
        }
        header.orientation = Qt::Horizontal;
        header.position = QStyleOptionHeader::Middle;
        header.text = index.data(Qt::DisplayRole).toString();
        // The cell's own alignment is used, which is how setFixedAlignment() reaches the painted
        // headers.
        header.textAlignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        const QWidget* widget = option.widget;
        const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        // The painter is shared with the cells painted next, so the font set here must not stay on
        // it.
        painter->save();
        painter->setFont(option.font);
        style->drawControl(QStyle::CE_Header, &header, painter, widget);
        painter->restore();
    }
};

// The grid's alignment codes: left, centre, right, each with top, centre, bottom.
Qt::Alignment alignmentOf(int code) {
    static constexpr std::array<Qt::AlignmentFlag, 3> kHorizontal{Qt::AlignLeft, Qt::AlignHCenter,
                                                                  Qt::AlignRight};
    static constexpr std::array<Qt::AlignmentFlag, 3> kVertical{Qt::AlignTop, Qt::AlignVCenter,
                                                                Qt::AlignBottom};
    if (code < 0 || code > 8) {
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
    return kHorizontal[static_cast<std::size_t>(code / 3)] |
           kVertical[static_cast<std::size_t>(code % 3)];
}

}  // namespace

FlexGrid::FlexGrid(QWidget* parent) : QTableWidget(kRows, kCols, parent) {
    QFont face(QStringLiteral("SimSun"));
    face.setPointSizeF(layoutPoints(kFontPointSize));
    setFont(face);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Lowered so that the style's minimum section size cannot widen a narrow column or row beyond
    // the size asked for.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(twips(kRowHeightTwips));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Tab leaves the grid for the next control of the window instead of walking its cells.
    setTabKeyNavigation(false);
    // Every cell fits; moving the current cell by code must never scroll the table.
    setAutoScroll(false);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setShowGrid(true);
    setFocusPolicy(Qt::StrongFocus);
    // A view does not take ownership of its delegate; the grid as parent deletes it.
    setItemDelegate(new HeaderCellDelegate(this));

    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols; ++col) {
            auto* cell = new QTableWidgetItem;
            // Enabled, so a click makes it current; neither selectable nor editable.
            cell->setFlags(Qt::ItemIsEnabled);
            // The table owns the item from here on.
            setItem(row, col, cell);
        }
    }
    // Makes (1, 1) current so that Row() and Col() are valid from the start; without a current
    // cell they would be -1. NoUpdate leaves the selection alone.
    setCurrentCell(1, 1, QItemSelectionModel::NoUpdate);
}

namespace {
// Throws before item() is asked for a cell that does not exist, where it would return null and be
// dereferenced.
void checkCell(int row, int col) {
    if (row < 0 || row >= FlexGrid::kRows || col < 0 || col >= FlexGrid::kCols) {
        throw std::out_of_range("grid cell outside the grid");
    }
}
}  // namespace

QString FlexGrid::TextMatrix(int row, int col) const {
    checkCell(row, col);
    return item(row, col)->text();
}

void FlexGrid::setTextMatrix(int row, int col, const QString& text) {
    checkCell(row, col);
    item(row, col)->setText(text);
}

int FlexGrid::Row() const { return currentRow(); }
int FlexGrid::Col() const { return currentColumn(); }

// Moves along one axis and keeps the other. From (1, 1), setRow(0) followed by setCol(0) passes
// through (0, 1) to (0, 0), so the view sees two changes of the current cell.
void FlexGrid::setRow(int row) {
    checkCell(row, Col());
    setCurrentCell(row, Col(), QItemSelectionModel::NoUpdate);
}

void FlexGrid::setCol(int col) {
    checkCell(Row(), col);
    setCurrentCell(Row(), col, QItemSelectionModel::NoUpdate);
}

QString FlexGrid::Text() const { return TextMatrix(Row(), Col()); }

// Works on the current cell without a range check and relies on the constructor and the setters to
// keep one current.
void FlexGrid::setCellBackColor(const QColor& color) { item(Row(), Col())->setBackground(color); }

QColor FlexGrid::CellBackColor() const {
    const QBrush brush = item(Row(), Col())->background();
    // A cell that was never coloured has no brush, so the colour the view paints behind it is
    // returned instead of the empty brush's own.
    return brush.style() == Qt::NoBrush ? systemColorWindow(*this) : brush.color();
}

int FlexGrid::Left() const { return pixelsInTwips(x()); }
int FlexGrid::Top() const { return pixelsInTwips(y()); }

int FlexGrid::CellLeft() const {
    // The column position counts from the viewport, and the viewport's offset adds the grid's
    // frame. The result is relative to the grid, so a sibling widget placed over the cell must add
    // Left() as well.
    return pixelsInTwips(viewport()->x() + columnViewportPosition(Col()));
}

int FlexGrid::CellTop() const {
    return pixelsInTwips(viewport()->y() + rowViewportPosition(Row()));
}

int FlexGrid::CellWidth() const { return pixelsInTwips(columnWidth(Col())); }
int FlexGrid::CellHeight() const { return pixelsInTwips(rowHeight(Row())); }

// Each of these two setters changes one dimension and keeps the other at its current pixels.
void FlexGrid::setHeight(int twipsHeight) { resize(width(), twips(twipsHeight)); }
void FlexGrid::setWidth(int twipsWidth) { resize(twips(twipsWidth), height()); }

void FlexGrid::setColWidth(int col, int twipsWidth) {
    // Row 0 always exists, so this checks the column alone.
    checkCell(0, col);
    setColumnWidth(col, twips(twipsWidth));
}

void FlexGrid::setColAlignment(int code) { setAlignment(false, code); }
void FlexGrid::setFixedAlignment(int code) { setAlignment(true, code); }

void FlexGrid::setAlignment(bool fixedCells, int code) {
    const Qt::Alignment alignment = alignmentOf(code);
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols; ++col) {
            // A cell is either fixed or not, so setColAlignment() and setFixedAlignment() touch
            // separate cells and can be called in either order.
            if (isFixed(row, col) == fixedCells) {
                item(row, col)->setTextAlignment(alignment);
            }
        }
    }
}

void FlexGrid::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // The keypad's Enter carries the keypad modifier, which is ignored here. With Shift, Ctrl or
    // Alt held, the key goes to the table as usual.
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2) &&
        held == Qt::NoModifier) {
        // Accepted and not passed on, so neither the table nor a parent acts on the same key
        // press.
        event->accept();
        emit EditKey();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void FlexGrid::mousePressEvent(QMouseEvent* event) {
    // The press makes the cell current (the view does that); Click follows on the release.
    pressedOnCell_ =
        event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid();
    QTableWidget::mousePressEvent(event);
}

void FlexGrid::mouseReleaseEvent(QMouseEvent* event) {
    // The view finishes its own release handling before Click goes out, so a slot finds it
    // settled.
    QTableWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && pressedOnCell_) {
        // Cleared before the signal, so a release that arrives while a slot is running does not
        // emit Click again. Only the press is tested for a cell; the release may come elsewhere.
        pressedOnCell_ = false;
        emit Click();
    }
}

// Taken from the given widget's palette, so the colour follows its theme and any palette set on
// it.
QColor systemColorWindow(const QWidget& widget) { return widget.palette().color(QPalette::Base); }

QColor systemColorAppWorkspace(const QWidget& widget) {
    return widget.palette().color(QPalette::Mid);
}

}  // namespace tavrel
