#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FieldRules.h"
#include "FieldTable.h"
#include "TuneImage.h"

// The tuning block as every front end sees it and edits it: present() says what each field
// shows, which grid points are grey and what a refresh stores; commit() says what a field's
// text settles to and what it stores, in the order the window stores it. The window and the
// command-line tool place and word these facts; they decide none of them.
namespace tavrel::fields {

/** The band fields' texts as the window holds them: the grid's axis and grey rule read them. */
struct BandTexts {
    std::string low;
    std::string high;
};

/** The band fields' texts a refresh would put there: the stored limits in decimal. */
BandTexts storedBandTexts(const TuneImage& image);

/** The value of a text's leading digits (none: 0), saturating at 32767 as a 16-bit reading. */
int leadingDigits(std::string_view text);

/** A text read as a 16-bit whole number, as the grey rule reads it; none if it is no number. */
std::optional<int> wholeNumber(std::string_view text);

/**
 * The grid's frequency axis: point 1 holds the lower field's text as it stands, every next
 * point 5 MHz more than the value of that text's leading digits.
 */
std::array<std::string, layout::kFrequencyPoints> frequencyAxis(std::string_view lowText);

/**
 * A point is grey, and takes no edit, unless its axis text is below the upper field's text,
 * both read as 16-bit whole numbers; a text that is no such number counts as grey.
 */
bool pointGreyed(std::string_view pointText, std::string_view highText);

/** One field (one point of a grid row) as the window shows it after a refresh. */
struct ShownField {
    const Field* field = nullptr;
    int point = 1;
    std::string text;     // what the field's control holds
    int stored = 0;       // the value the bytes hold, by the field's encoding
    int raw = 0;          // the bytes as one number, high byte first
    std::optional<int> shown;    // none: the stored value has no shown value
    std::optional<int> resetTo;  // the value the refresh stores first, where it stores one
    bool showsDefault = false;   // the shown value is the default, not the stored one
    bool cut = false;            // the text is the stored value cut to the field's length
    bool greyed = false;         // a grid point at or above the upper limit
};

struct Presentation {
    /** Every field in the table's order; a grid row point by point. */
    std::vector<ShownField> fields;
    std::array<std::string, layout::kFrequencyPoints> axis;
    std::array<int, layout::kFrequencyPoints> frequencies{};  // the axis as numbers, MHz
    std::array<bool, layout::kFrequencyPoints> greyed{};

    const ShownField& at(FieldId id, int point = 1) const;
};

/** What a refresh shows for image, the band fields showing the stored limits. */
Presentation present(const TuneImage& image);
/** The same with the band fields' texts as the window holds them. */
Presentation present(const TuneImage& image, const BandTexts& band);

/** The refresh: stores what a refresh stores (the mic target gain's reset), then presents. */
Presentation refresh(TuneImage& image, const BandTexts& band);

/** Why a commit's step came out other than as given. */
enum class CommitNote {
    TookEmptyValue,   // empty: the field's empty value
    KeptStored,       // empty, or no number, in a grid point: its stored value back, nothing stored
    Replaced,         // above the field's bound: the replacement
    RaisedAboveLow,   // the upper limit raised to one above the lower one
    Unchanged,        // a grid point given its stored value: nothing is written
};

/** One step of a commit: a field's text settled, and its value stored, or not. */
struct CommitStep {
    const Field* field = nullptr;
    int point = 1;
    /** The text the field shows after this step; none: it keeps the text it has. */
    std::optional<std::string> text;
    /** The value this step stores; none: it stores nothing. */
    std::optional<int> value;
    std::vector<CommitNote> notes;
    /** The band follows: the window refreshes the grid after this step. */
    bool refreshes = false;
};

/**
 * The commit of text into field (point of a grid row), as the window commits its control: the
 * empty value, the replacement, a grid point stored only when it changes, and the band order
 * (a lower limit at or above the upper one first runs the upper limit's commit). band holds
 * the band fields' texts at the time. The steps come in the order the window takes them;
 * nothing is stored until a front end applies them.
 */
std::vector<CommitStep> commit(const TuneImage& image, const Field& field, int point,
                               std::string_view text, const BandTexts& band);

/** Stores a step's value, if it has one. */
void apply(TuneImage& image, const CommitStep& step);

/** Why a text cannot have been typed into the window's field: it refuses to commit it. */
struct Refusal {
    enum class Kind {
        TooLong,     // more characters than the field takes: length
        GreyPoint,   // a grid point at or above the upper limit: limit
    };
    Kind kind;
    int length = 0;
    int limit = 0;
};

/**
 * What the window could never be given for field by a technician at its keys, or nothing:
 * a text longer than its field takes, or any text for a grey grid point (with the band
 * fields showing the stored limits).
 */
std::optional<Refusal> refusal(const TuneImage& image, const Field& field, int point,
                               std::string_view text);

/** The caption of the field's label, range or unit included: "发射总频偏:   …   (0~63)". */
std::string caption(const Field& field);

}  // namespace tavrel::fields
