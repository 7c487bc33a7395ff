#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "FieldTable.h"

// The main window's layout table: every control of the window, where it sits, what it shows,
// its place in the tab order and, for a text field, where Enter takes the focus after its
// commit. FormMain builds its controls, its tab order and its Enter chain from this table; a
// field's caption, length and visibility come from the field table (FieldTable.h). A new field
// takes its row there and its rows here, and the window needs nothing else.
namespace tavrel::form {

/** The window's client area. */
inline constexpr int kClientWidthTwips = 9840;
inline constexpr int kClientHeightTwips = 5985;

enum class Kind : std::uint8_t {
    Label,       // a caption over whose blank run its field sits; takes no focus
    Field,       // a text field that shows and commits its field
    CellEditor,  // the grid's floating text field: borderless, hidden until a cell is opened;
                 // it shows and commits every grid row
    CheckBox,    // a flag's box, captioned by its field
    Button,      // a command button
    Grid,        // the tuning grid
};

/** Left, top, width and height, in twips. */
struct Place {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

/** A control that takes no focus (a label). */
inline constexpr int kNoTab = -1;

struct Row {
    /** The control's name as the form names it; a member of a control array as "TextTest(2)". */
    std::string_view name;
    Kind kind;
    Place place;
    /** The field the control shows, commits or captions; none for a control without one. */
    std::optional<fields::FieldId> field = std::nullopt;
    /** A second field whose caption follows on the same label (the band's one label). */
    std::optional<fields::FieldId> thenCaption = std::nullopt;
    /** The text of a control without a field: a button's caption with its access key, a
     *  label's text, the cell editor's text until a cell is opened. */
    std::string_view text = {};
    /** Place in the tab order, the lowest first; kNoTab: none. Counted in tens, so that a new
     *  control finds a place between two others without moving theirs. */
    int tab = kNoTab;
    /** Where Enter takes the focus after this field's commit: the field of another text field,
     *  or its own to stay. None: the commit places the focus itself (the band limits, whose
     *  order rule may land in the upper one) or the control has no Enter of its own. */
    std::optional<fields::FieldId> enterTo = std::nullopt;
    bool alignRight = false;
    /** Hidden whatever its field says. */
    bool hidden = false;
};

using fields::FieldId;

// In the order the controls are made: a later control lies over an earlier one, and the window
// then raises every control that is not a label over the labels.
// clang-format off
inline constexpr std::array<Row, 38> kRows{{
    // One label carries both limits' captions; each field sits over its blank run.
    {.name = "LabelBand", .kind = Kind::Label, .place = {480, 480, 4815, 255},
     .field = FieldId::BandLow, .thenCaption = FieldId::BandHigh},
    {.name = "TextFreqLow", .kind = Kind::Field, .place = {1320, 360, 1215, 375},
     .field = FieldId::BandLow, .tab = 10},
    {.name = "TextFreqHigh", .kind = Kind::Field, .place = {3360, 360, 1215, 375},
     .field = FieldId::BandHigh, .tab = 20},

    {.name = "LabelTxDeviation(0)", .kind = Kind::Label, .place = {5880, 2040, 3255, 255},
     .field = FieldId::TxDeviationTotal},
    {.name = "TextTxDeviation(0)", .kind = Kind::Field, .place = {6960, 1920, 1455, 375},
     .field = FieldId::TxDeviationTotal, .tab = 30, .enterTo = FieldId::TxDeviationAudio},
    {.name = "LabelTxDeviation(1)", .kind = Kind::Label, .place = {5760, 2520, 3495, 255},
     .field = FieldId::TxDeviationAudio},
    {.name = "TextTxDeviation(1)", .kind = Kind::Field, .place = {6960, 2400, 1455, 375},
     .field = FieldId::TxDeviationAudio, .tab = 40, .enterTo = FieldId::TxDeviationAnalogSub},
    {.name = "LabelTxDeviation(2)", .kind = Kind::Label, .place = {5400, 3000, 3615, 255},
     .field = FieldId::TxDeviationAnalogSub},
    {.name = "TextTxDeviation(2)", .kind = Kind::Field, .place = {6960, 2880, 1455, 375},
     .field = FieldId::TxDeviationAnalogSub, .tab = 50, .enterTo = FieldId::TxDeviationDigitalSub},
    {.name = "LabelTxDeviation(3)", .kind = Kind::Label, .place = {5400, 3480, 3735, 255},
     .field = FieldId::TxDeviationDigitalSub},
    {.name = "TextTxDeviation(3)", .kind = Kind::Field, .place = {6960, 3360, 1455, 375},
     .field = FieldId::TxDeviationDigitalSub, .tab = 60, .enterTo = FieldId::MaxAudioDeviation},
    {.name = "LabelTxDeviation(4)", .kind = Kind::Label, .place = {5760, 3960, 3495, 255},
     .field = FieldId::MaxAudioDeviation},
    // The Enter chain ends here.
    {.name = "TextTxDeviation(4)", .kind = Kind::Field, .place = {6960, 3840, 1455, 375},
     .field = FieldId::MaxAudioDeviation, .tab = 70, .enterTo = FieldId::MaxAudioDeviation},

    {.name = "CommandComPort", .kind = Kind::Button, .place = {7680, 360, 1215, 375},
     .text = "端口选择(&P)", .tab = 80},
    {.name = "CommandWrite", .kind = Kind::Button, .place = {3360, 4440, 1215, 375},
     .text = "写入(&W)", .tab = 90},
    {.name = "CommandRead", .kind = Kind::Button, .place = {5160, 4440, 1215, 375},
     .text = "读取(&R)", .tab = 100},

    // The form's size; Form_Load gives the grid its working size.
    {.name = "MSHFlexGridTuneData", .kind = Kind::Grid, .place = {480, 960, 8415, 855},
     .tab = 110},
    // Form_Load lays it over a cell when one is opened; Enter walks the grid.
    {.name = "Text1", .kind = Kind::CellEditor, .place = {0, 0, 1215, 270},
     .field = FieldId::Sensitivity, .text = "Text1", .tab = 120},

    {.name = "LabelRssi", .kind = Kind::Label, .place = {240, 2040, 4695, 375},
     .field = FieldId::SquelchRssi},
    {.name = "TextRssi", .kind = Kind::Field, .place = {2520, 1920, 1455, 375},
     .field = FieldId::SquelchRssi, .tab = 130, .enterTo = FieldId::NoiseWidth},
    // Wider than the window: only its first 840 twips show, enough for the version.
    {.name = "LabelVersion", .kind = Kind::Label, .place = {9000, 4680, 1335, 375},
     .text = "Label1"},
    {.name = "TextNoiseWidth", .kind = Kind::Field, .place = {2520, 2400, 1455, 375},
     .field = FieldId::NoiseWidth, .tab = 140, .enterTo = FieldId::MicTargetGain},
    {.name = "LabelNoiseWidth", .kind = Kind::Label, .place = {720, 2520, 4095, 375},
     .field = FieldId::NoiseWidth},

    // The test bytes keep the focus on Enter.
    {.name = "TextTest(0)", .kind = Kind::Field, .place = {360, 5400, 1335, 375},
     .field = FieldId::RxAgc, .tab = 150, .enterTo = FieldId::RxAgc},
    {.name = "TextTest(1)", .kind = Kind::Field, .place = {2040, 5400, 1335, 375},
     .field = FieldId::SmallSignalRssi, .tab = 160, .enterTo = FieldId::SmallSignalRssi},
    {.name = "Label1", .kind = Kind::Label, .place = {360, 5160, 1095, 255},
     .field = FieldId::RxAgc},
    {.name = "Label2", .kind = Kind::Label, .place = {2040, 5160, 1575, 255},
     .field = FieldId::SmallSignalRssi},

    {.name = "TextMicAgc(0)", .kind = Kind::Field, .place = {2520, 3240, 1455, 375},
     .field = FieldId::MicTargetGain, .tab = 170, .enterTo = FieldId::MicMaxGain},
    {.name = "TextMicAgc(1)", .kind = Kind::Field, .place = {2520, 3720, 1455, 375},
     .field = FieldId::MicMaxGain, .tab = 180, .enterTo = FieldId::TxDeviationTotal},
    {.name = "LabelTxDeviation(5)", .kind = Kind::Label, .place = {1440, 3360, 3255, 255},
     .field = FieldId::MicTargetGain},
    {.name = "LabelTxDeviation(6)", .kind = Kind::Label, .place = {1440, 3840, 3255, 255},
     .field = FieldId::MicMaxGain},

    {.name = "TextTest(2)", .kind = Kind::Field, .place = {3720, 5400, 1335, 375},
     .field = FieldId::PaValue, .tab = 190, .enterTo = FieldId::PaValue},
    {.name = "Label3", .kind = Kind::Label, .place = {3600, 5160, 855, 375},
     .field = FieldId::PaValue, .alignRight = true},
    {.name = "TextTest(3)", .kind = Kind::Field, .place = {5400, 5400, 1335, 375},
     .field = FieldId::MicThr, .tab = 200, .enterTo = FieldId::MicThr},
    {.name = "Label4", .kind = Kind::Label, .place = {5280, 5160, 855, 375},
     .field = FieldId::MicThr, .alignRight = true},
    {.name = "LabelIFPGA", .kind = Kind::Label, .place = {120, 4680, 1335, 375},
     .text = "AgcLevel(0-7)", .hidden = true},
    {.name = "CheckRxAgc", .kind = Kind::CheckBox, .place = {360, 4200, 1215, 255},
     .field = FieldId::RxAgcEnable, .tab = 210},
    {.name = "CheckHighGain", .kind = Kind::CheckBox, .place = {1680, 4200, 1575, 255},
     .field = FieldId::LnaHighGain, .tab = 220},
}};
// clang-format on

/** The row of the control of that name; a name the table lacks does not compile. */
consteval std::size_t rowIndex(std::string_view name) {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (kRows[i].name == name) {
            return i;
        }
    }
    throw "no control of that name in the layout table";
}

namespace detail {

// The checks below work on row indices: a sanitizer build cannot compare pointers into the table
// while it compiles.

inline constexpr std::size_t kNoRow = kRows.size();

/** The row of the text field or check box that shows field id; kNoRow if none does. */
constexpr std::size_t rowShowing(fields::FieldId id) {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if ((kRows[i].kind == Kind::Field || kRows[i].kind == Kind::CheckBox) &&
            kRows[i].field == id) {
            return i;
        }
    }
    return kNoRow;
}

constexpr bool everyFieldControlHasItsField() {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const Row& row = kRows[i];
        const bool shows = row.kind == Kind::Field || row.kind == Kind::CheckBox;
        if ((shows || row.kind == Kind::CellEditor) && !row.field) {
            return false;
        }
        if (shows && rowShowing(*row.field) != i) {
            return false;  // two controls would show the same field
        }
    }
    return true;
}

constexpr bool tabPlacesAreDistinct() {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        for (std::size_t j = i + 1; j < kRows.size(); ++j) {
            if (kRows[i].tab != kNoTab && kRows[i].tab == kRows[j].tab) {
                return false;
            }
        }
    }
    return true;
}

constexpr bool enterLandsInTextFields() {
    for (const Row& row : kRows) {
        if (!row.enterTo) {
            continue;
        }
        const std::size_t target = rowShowing(*row.enterTo);
        if (row.kind != Kind::Field || target == kNoRow || kRows[target].kind != Kind::Field) {
            return false;
        }
    }
    return true;
}

}  // namespace detail

static_assert(detail::everyFieldControlHasItsField(),
              "a text field, box or cell editor without its field, or two showing one field");
static_assert(detail::tabPlacesAreDistinct(), "two controls share a place in the tab order");
static_assert(detail::enterLandsInTextFields(),
              "Enter leads from a text field to another text field only");

}  // namespace tavrel::form
