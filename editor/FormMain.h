#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

#include "FieldModel.h"
#include "FieldTable.h"
#include "FlexGrid.h"
#include "FormLayout.h"
#include "TextField.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace tavrel {

namespace session {
class WindowEventSink;
}

/**
 * The program's main window: the band limits, the tuning grid and the parameter fields of
 * the tuning block, the Read and Write commands and the port choice. The controls, their
 * places, the tab order and the Enter chain are built from the layout table (FormLayout.h).
 * Controls the form names are public members named as the layout names them; each of their
 * events has one handler, named after the control and the event, a thin call to the step all
 * fields share. A field the form does not name is reached through controlOf() and takes the
 * shared steps directly. Creating the window runs Form_Load: factory defaults into RadioData
 * and the first refresh.
 *
 * The handlers live in several files: FormMain.cpp (building, load, commands),
 * FormMainRefresh.cpp (the display refresh), FormMainBand.cpp (band limit fields),
 * FormMainCellEditor.cpp (the grid's cell editor) and FormMainParameters.cpp (parameter
 * fields and check boxes, and the key and focus steps every edit handler shares).
 */
class FormMain : public QWidget {
    Q_OBJECT
public:
    explicit FormMain(QWidget* parent = nullptr);
    ~FormMain() override;

    // Controls, in the order of the layout.
    QLabel* LabelBand = nullptr;
    TextField* TextFreqLow = nullptr;
    TextField* TextFreqHigh = nullptr;
    std::array<QLabel*, 7> LabelTxDeviation{};
    std::array<TextField*, 5> TextTxDeviation{};
    QPushButton* CommandComPort = nullptr;
    QPushButton* CommandWrite = nullptr;
    QPushButton* CommandRead = nullptr;
    FlexGrid* MSHFlexGridTuneData = nullptr;
    TextField* Text1 = nullptr;
    QLabel* LabelRssi = nullptr;
    TextField* TextRssi = nullptr;
    QLabel* LabelVersion = nullptr;
    TextField* TextNoiseWidth = nullptr;
    QLabel* LabelNoiseWidth = nullptr;
    std::array<TextField*, 4> TextTest{};
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    std::array<TextField*, 2> TextMicAgc{};
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* LabelIFPGA = nullptr;
    QCheckBox* CheckRxAgc = nullptr;
    QCheckBox* CheckHighGain = nullptr;

    /** Enter was typed in a field; the next commit moves the focus on and clears it. */
    bool EnterPressed = false;
    /** True while the refresh fills the controls; the check-box handlers then do nothing. */
    bool Refreshing = false;

    // Load and commands (FormMain.cpp).
    void Form_Load();
    void InitTuneData();
    void CommandRead_Click();
    void CommandWrite_Click();
    void CommandComPort_Click();
    /** Where every transfer window this window opens reports how its transfer ended; none by
     *  default. */
    void setEventSink(session::WindowEventSink* sink) { eventSink_ = sink; }

    // Display refresh (FormMainRefresh.cpp).
    void AnalyseBandData();
    /** The refresh: its stores into RadioData (the mic target gain's reset), then the display. */
    void AnalyseTuneData();
    /** The display of the refresh alone: the grid and every field but the band limits. */
    void showTuneData(const fields::Presentation& shown);
    /**
     * True when the frequency point of grid column col (1..16) lies below the upper band
     * limit: both texts read as 16-bit whole numbers and the point's is the smaller. A text
     * that does not read so counts as not below. White cells are exactly these columns.
     */
    bool pointBelowUpperLimit(int col) const;

    // Band limit fields (FormMainBand.cpp).
    void TextFreqLow_KeyPress(std::int16_t& keyAscii);
    void TextFreqLow_LostFocus();
    void TextFreqHigh_KeyPress(std::int16_t& keyAscii);
    void TextFreqHigh_LostFocus();

    // The grid's cell editor (FormMainCellEditor.cpp).
    void MSHFlexGridTuneData_Click();
    void Text1_KeyPress(std::int16_t& keyAscii);
    void Text1_LostFocus();

    // Parameter fields and check boxes (FormMainParameters.cpp). Array handlers take the
    // member's index first.
    void TextRssi_KeyPress(std::int16_t& keyAscii);
    void TextRssi_LostFocus();
    void TextNoiseWidth_KeyPress(std::int16_t& keyAscii);
    void TextNoiseWidth_LostFocus();
    void TextMicAgc_KeyPress(int index, std::int16_t& keyAscii);
    void TextMicAgc_LostFocus(int index);
    void TextTxDeviation_KeyPress(int index, std::int16_t& keyAscii);
    void TextTxDeviation_LostFocus(int index);
    void TextTest_KeyPress(int index, std::int16_t& keyAscii);
    void TextTest_LostFocus(int index);
    void CheckRxAgc_Click();
    void CheckHighGain_Click();

    /** The text field that shows and commits field id (Text1 for the grid rows); nullptr for
     *  the flags. */
    TextField* controlOf(fields::FieldId id) const;
    /** The check box of a flag; nullptr for every other field. */
    QCheckBox* boxOf(fields::FieldId id) const;

private:
    void createControls();
    void connectHandlers();
    void arrangeTabOrder();
    /** The control of a layout row, placed, captioned and limited as the tables say; a field's
     *  control is known as the control of its field. */
    QWidget* makeControl(const form::Row& row);
    /** The control built for row index, as the kind its row makes. */
    template <class Control>
    Control* built(std::size_t row) const {
        return qobject_cast<Control*>(built_[row]);
    }
    /** The layout row a control was built from. */
    const form::Row& rowOf(const QWidget& control) const;
    /** The band fields' texts as they stand. */
    fields::BandTexts bandTexts() const;
    /**
     * A field's commit on its control: each step's text into the control of its field, its
     * value into RadioData; after a band step, the focus on Enter and the grid's refresh.
     */
    void commitControl(TextField& control, fields::FieldId id, int point = 1);

    // Shared by the edit handlers (FormMainParameters.cpp).
    /** A text field's key: its field's filter; Enter commits at once. */
    void fieldKeyPress(TextField& control, std::int16_t& keyAscii);
    /** A text field's commit; after Enter, the focus on to where its layout row says. */
    void fieldLostFocus(TextField& control);
    /** A flag box's click: its bit into RadioData, but not while the refresh sets the box. */
    void boxClick(QCheckBox& box);
    /** The filter with the field's mode; true (and EnterPressed set) when the key is Enter. */
    bool filterKey(const TextField& field, std::int16_t& keyAscii, std::int16_t mode);
    /** Gives a shown field the focus and selects its whole text. */
    static void focusWithWholeText(TextField& field);
    /** Where the focus goes after a commit that found EnterPressed: cleared first, then moved. */
    void moveFocusAfterEnter(TextField& target);

    std::array<QWidget*, form::kRows.size()> built_{};
    std::array<TextField*, fields::kFields.size()> controls_{};
    std::array<QCheckBox*, fields::kFields.size()> boxes_{};
    // A command (Read, Write, the port choice) is running; no other starts meanwhile.
    bool commandRunning_ = false;
    session::WindowEventSink* eventSink_ = nullptr;
};

}  // namespace tavrel
