#include "FieldModel.h"

#include <stdexcept>

#include "FieldText.h"

namespace tavrel::fields {

namespace {

// Joins the field's bytes without regard to its encoding: the bytes 1 and 144 give 1 * 256 + 144 =
// 400.
int rawValue(const TuneImage& image, const Field& f, int point) {
    int raw = 0;
    for (int i = 0; i < f.width; ++i) {
        raw = raw * 256 + image.at(addressOf(f, point) + i);
    }
    return raw;
}

// Empty text and text that is no number count alike, because settle() handles both kinds in one
// branch; the note chosen from this has to match that branch.
bool isEmptyReading(std::string_view text) {
    const FieldTextKind kind = readFieldNumber(text).kind;
    return kind == FieldTextKind::Empty || kind == FieldTextKind::NotANumber;
}

/** The step of a field's commit rule alone: its text settled, its notes. */
CommitStep settledStep(const TuneImage& image, const Field& f, int point, std::string_view text) {
    // What settle() returns decides the note. No value means the stored value is shown again, a
    // value with a text means the input was substituted, and a value without a text means it was
    // accepted as typed and gets no note.
    const Settled settled = settle(image, f, point, text);
    CommitStep step{&f, point, settled.text, settled.value, {}, false};
    if (!settled.value) {
        step.notes.push_back(CommitNote::KeptStored);
    } else if (settled.text) {
        step.notes.push_back(isEmptyReading(text) ? CommitNote::TookEmptyValue
                                                  : CommitNote::Replaced);
    }
    return step;
}

// Settles the upper limit twice: alone, for the ordinary notes, and then against the lower limit.
// A difference between the two texts shows that the ordering rule stepped in. If both limits are
// within bounds, high "440" with low "450" gives the text "451" and RaisedAboveLow.
CommitStep bandHighStep(const TuneImage& image, std::string_view highText,
                        std::string_view lowText) {
    const Field& high = field(FieldId::BandHigh);
    CommitStep step = settledStep(image, high, 1, highText);
    const Settled raised = settleBandHigh(image, highText, lowText);
    if (raised.text != step.text) {
        step.notes.push_back(CommitNote::RaisedAboveLow);
    }
    step.text = raised.text;
    step.value = raised.value.value_or(0);
    step.refreshes = true;
    return step;
}

// Gives one step while the limits stay in order, otherwise three. With low "450" and high "440",
// both within bounds, the steps are: the low text settled with nothing stored, the high limit
// stored as 451, then the low limit stored as 450.
std::vector<CommitStep> bandLowSteps(const TuneImage& image, std::string_view lowText,
                                     std::string_view highText) {
    CommitStep low = settledStep(image, field(FieldId::BandLow), 1, lowText);
    low.refreshes = true;
    const int value = low.value.value_or(0);
    if (!bandLowRaisesHigh(image, value, highText)) {
        return {low};
    }
    // The lower field settles first; the upper limit's commit runs against that text, and
    // only then is the lower limit stored.
    CommitStep settledText = low;
    // The low step is split between its two copies: the first keeps the text and notes, the last
    // the value and the refresh. Each note is thus reported once, and no refresh runs before a
    // limit is stored.
    settledText.value.reset();
    settledText.refreshes = false;
    low.text.reset();
    low.notes.clear();
    // A step without a text means the typed text stood, so that text is what the upper limit has
    // to be compared with.
    const std::string settledLow = settledText.text.value_or(std::string(lowText));
    return {settledText, bandHighStep(image, highText, settledLow), low};
}

/** What a refresh stores of image as it stands: each field's bytes without a shown value. */
std::vector<CommitStep> refreshStores(const TuneImage& image) {
    std::vector<CommitStep> stores;
    for (const Field& f : kFields) {
        if (isGridRow(f)) {
            continue;
        }
        if (const std::optional<int> reset = refreshValue(image, f)) {
            stores.push_back(
                {&f, 1, std::nullopt, *reset, {CommitNote::RefreshReset}, false, true});
        }
    }
    return stores;
}

/** The band steps, each followed by the stores of the refresh it sets off. */
std::vector<CommitStep> withRefreshes(const TuneImage& image,
                                      const std::vector<CommitStep>& steps) {
    std::vector<CommitStep> all;
    TuneImage after = image;
    for (const CommitStep& step : steps) {
        apply(after, step);
        all.push_back(step);
        if (step.refreshes) {
            for (const CommitStep& store : refreshStores(after)) {
                apply(after, store);
                all.push_back(store);
            }
        }
    }
    return all;
}

}  // namespace

BandTexts storedBandTexts(const TuneImage& image) {
    return {shownText(image, field(FieldId::BandLow)), shownText(image, field(FieldId::BandHigh))};
}

// Searches the list in turn. The reference points into this Presentation, so it must not outlive
// it.
const ShownField& Presentation::at(FieldId id, int point) const {
    for (const ShownField& shown : fields) {
        if (shown.field->id == id && shown.point == point) {
            return shown;
        }
    }
    throw std::out_of_range("no such field or point in the presentation");
}

Presentation present(const TuneImage& image) { return present(image, storedBandTexts(image)); }

Presentation present(const TuneImage& image, const BandTexts& band) {
    Presentation p;
    p.axis = frequencyAxis(band);
    for (const Field& f : kFields) {
        for (int point = 1; point <= f.points; ++point) {
            ShownField s;
            s.field = &f;
            s.point = point;
            s.text = shownText(image, f, point);
            s.stored = storedValue(image, f, point);
            s.raw = rawValue(image, f, point);
            s.shown = shownValue(image, f, point);
            s.resetTo = isGridRow(f) ? std::nullopt : refreshValue(image, f);
            s.showsDefault = s.shown && *s.shown != s.stored;
            s.cut = s.text != decimalText(s.shown.value_or(f.factoryDefault.value_or(0)));
            s.greyed = isGridRow(f) && p.axis.greyed[static_cast<std::size_t>(point - 1)];
            p.fields.push_back(std::move(s));
        }
    }
    return p;
}

Presentation refresh(TuneImage& image, const BandTexts& band) {
    for (const CommitStep& step : refreshStores(image)) {
        apply(image, step);
    }
    return present(image, band);
}

std::vector<CommitStep> commit(const TuneImage& image, const Field& f, int point,
                               std::string_view text, const BandTexts& band) {
    switch (f.id) {
        case FieldId::BandLow:
            return withRefreshes(image, bandLowSteps(image, text, band.high));
        case FieldId::BandHigh:
            return withRefreshes(image, {bandHighStep(image, text, band.low)});
        default:
            break;
    }
    CommitStep step = settledStep(image, f, point, text);
    // A grid point is written only when it changes.
    if (isGridRow(f) && step.value && storedValue(image, f, point) == *step.value) {
        step.value.reset();
        step.notes.push_back(CommitNote::Unchanged);
    }
    return {step};
}

void apply(TuneImage& image, const CommitStep& step) {
    // A commit nested in the window's focus move may have made the refresh's store already.
    if (step.byRefresh && !refreshValue(image, *step.field)) {
        return;
    }
    if (step.value) {
        // Every value a commit settles on fits the field's bytes (checked with the table).
        store(image, *step.field, step.point, *step.value);
    }
}

std::optional<Refusal> refusal(const TuneImage& image, const Field& f, int point,
                               std::string_view text) {
    if (isGridRow(f)) {
        const BandTexts band = storedBandTexts(image);
        if (frequencyAxis(band).greyed[static_cast<std::size_t>(point - 1)]) {
            return Refusal{Refusal::Kind::GreyPoint, 0,
                           storedValue(image, field(FieldId::BandHigh))};
        }
    }
    const int length = windowLength(f);
    if (length > 0 && text.size() > static_cast<std::size_t>(length)) {
        return Refusal{Refusal::Kind::TooLong, length, 0};
    }
    return std::nullopt;
}

// A unit takes precedence over the range. The gap is added even when neither follows.
std::string caption(const Field& f) {
    std::string text(f.caption);
    text.append(static_cast<std::size_t>(f.captionGap), ' ');
    if (!f.unit.empty()) {
        text += f.unit;
    } else if (f.captionShowsRange) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "(" + string.
        text += '(';
        text += decimalText(f.rangeMin);
        text += '~';
        text += decimalText(f.rangeMax);
        text += ')';
    }
    return text;
}

}  // namespace tavrel::fields
