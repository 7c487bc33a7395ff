#pragma once

#include <QColor>
#include <QString>
#include <QTableWidget>

class QKeyEvent;
class QMouseEvent;

namespace tavrel {

/**
 * The tuning grid of the main window: a fixed 3 × 17 table whose row 0 and column 0 are
 * header cells. It offers the operations of the old platform's grid that the window uses,
 * with their names; places and sizes are in twips. It edits nothing itself: the main window
 * lays its own text field over a cell when the grid raises Click.
 */
class FlexGrid : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 3;
    static constexpr int kCols = 17;

    explicit FlexGrid(QWidget* parent = nullptr);

    /** Text of any cell, header cells included, whatever the current cell is. */
    QString TextMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);

    /** The current cell; Text, CellBackColor and the cell geometry act on it. */
    int Row() const;
    int Col() const;
    void setRow(int row);
    void setCol(int col);

    /** Text of the current cell. */
    QString Text() const;
    /** Background of the current cell only. */
    void setCellBackColor(const QColor& color);
    QColor CellBackColor() const;

    /** The grid's place in the window, twips. */
    int Left() const;
    int Top() const;
    /** Place and size of the current cell inside the grid, twips. */
    int CellLeft() const;
    int CellTop() const;
    int CellWidth() const;
    int CellHeight() const;

    /** Size of the control, twips. */
    void setHeight(int twipsHeight);
    void setWidth(int twipsWidth);
    void setColWidth(int col, int twipsWidth);
    /**
     * Alignment code of the value cells (4: centred both ways), for every column;
     * setFixedAlignment does the same for the header cells. Codes 0 to 8 run left, centre,
     * right, each top, centre, bottom; any other code aligns left and centred vertically.
     */
    void setColAlignment(int code);
    void setFixedAlignment(int code);

signals:
    /** After a mouse click, once the clicked cell has become the current cell. */
    void Click();
    /** Enter or F2 on the focused grid: the keyboard's way to edit the current cell. */
    void EditKey();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static bool isFixed(int row, int col) { return row == 0 || col == 0; }
    void setAlignment(bool fixedCells, int code);

    bool pressedOnCell_ = false;
};

/** The colour of a window's background field (white in most themes), from the palette. */
QColor systemColorWindow(const QWidget& widget);
/** The grey behind documents in an application workspace, from the palette. */
QColor systemColorAppWorkspace(const QWidget& widget);

}  // namespace tavrel
