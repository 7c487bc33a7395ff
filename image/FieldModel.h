#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FieldRules.h"
#include "FieldTable.h"
#include "FrequencyAxis.h"
#include "TuneImage.h"

// The tuning block as every front end sees it and edits it: present() says what each field
// shows, which grid points are grey and what a refresh stores; commit() says what a field's
// text settles to and what it stores, in the order the window stores it. The window and the
// command-line tool place and word these facts; they decide none of them.
namespace tavrel::fields {

/** The band fields' texts a refresh would put there: the stored limits in decimal. */
BandTexts storedBandTexts(const TuneImage& image);

/** One field (one point of a grid row) as the window shows it after a refresh. */
struct ShownField {
    const Field* field = nullptr;
    int point = 1;
    std::string text;            // what the field's control holds
    int stored = 0;              // the value the bytes hold, by the field's encoding
    int raw = 0;                 // the bytes as one number, high byte first
    std::optional<int> shown;    // none: the stored value has no shown value
    std::optional<int> resetTo;  // the value the refresh stores first, where it stores one
    bool showsDefault = false;   // the shown value is the default, not the stored one
    bool cut = false;            // the text is the stored value cut to the field's length
    bool greyed = false;         // a grid point at or above the upper limit
};

struct Presentation {
    /** Every field in the table's order; a grid row point by point. */
    std::vector<ShownField> fields;
    /** The grid's axis from the band fields' texts. */
    FrequencyAxis axis;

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
    TookEmptyValue,  // empty: the field's empty value
    KeptStored,      // empty, or no number, in a grid point: its stored value back, nothing stored
    Replaced,        // above the field's bound: the replacement
    RaisedAboveLow,  // the upper limit raised to one above the lower one
    Unchanged,       // a grid point given its stored value: nothing is written
    RefreshReset,    // the refresh after a band step: the field's bytes had no shown value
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
    /**
     * A band step: the window's refresh follows it. The refresh's stores are the steps right
     * after it (byRefresh); the grid shows the band once they are made.
     */
    bool refreshes = false;
    /** A store of the refresh after a band step, which it makes only where the field's bytes
     *  still have no shown value. It has no text: the refresh shows the field. */
    bool byRefresh = false;
};

/**
 * The commit of text into field (point of a grid row), as the window commits its control: the
 * empty value, the replacement, a grid point stored only when it changes, the band order (a
 * lower limit at or above the upper one first runs the upper limit's commit) and, after each
 * band step, the stores of the refresh that follows it. band holds the band fields' texts at
 * the time. The steps are every store the commit makes, in the order the window makes them;
 * nothing is stored until a front end applies them.
 */
std::vector<CommitStep> commit(const TuneImage& image, const Field& field, int point,
                               std::string_view text, const BandTexts& band);

/** Stores a step's value, if it has one; a refresh's store only where it is still due. */
void apply(TuneImage& image, const CommitStep& step);

/** Why a text cannot have been typed into the window's field: it refuses to commit it. */
struct Refusal {
    enum class Kind {
        TooLong,    // more characters than the field takes: length
        GreyPoint,  // a grid point at or above the upper limit: limit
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
