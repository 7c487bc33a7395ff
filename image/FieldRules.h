#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FieldTable.h"
#include "TuneImage.h"

// The rules of the field table over an image: bytes to value and text (what the window shows),
// text to value (what a commit settles on) and value to bytes. No widget, no Qt: the window and
// the command-line tool apply the same rules through these functions.
namespace tavrel::fields {

/** The bytes a value encodes to, lowest address first. */
struct FieldBytes {
    std::array<std::uint8_t, 2> bytes{};
    int count = 0;
    bool operator==(const FieldBytes&) const = default;
};

/** The value the field's bytes hold, by its encoding (a flag: 0 or 1; the mic gain: 7 − byte). */
int storedValue(const TuneImage& image, const Field& f, int point = 1);

/**
 * What the window shows for the stored bytes: the stored value, but the factory default where
 * the high byte is at or above defaultShownFromHighByte, and nothing where the stored value has
 * no shown value (refreshResetsAboveRange).
 */
std::optional<int> shownValue(const TuneImage& image, const Field& f, int point = 1);

/**
 * The value a refresh stores before it shows the field: the factory default where the stored
 * value has no shown value; nothing where the refresh leaves the bytes alone.
 */
std::optional<int> refreshValue(const TuneImage& image, const Field& f);

/**
 * The text the window's control holds after a refresh: the shown value (after the refresh's
 * own store) in decimal, cut to the field's maxLength.
 */
std::string shownText(const TuneImage& image, const Field& f, int point = 1);

/** The bytes value encodes to; nothing when it does not fit the field's bytes. A flag keeps the
 *  other bits of its byte as image holds them. */
std::optional<FieldBytes> encode(const TuneImage& image, const Field& f, int point, int value);

/** Writes encoded bytes at the field's address, lowest address (the high byte) first. */
void write(TuneImage& image, const Field& f, int point, const FieldBytes& bytes);

/** Encodes and writes value; nothing (and the image untouched) when it does not fit. */
std::optional<FieldBytes> store(TuneImage& image, const Field& f, int point, int value);

/** What a commit makes of a field's text. */
struct Settled {
    /** The text the field must show instead of the one typed; none: it stays as typed. */
    std::optional<std::string> text;
    /** The value to store; none: nothing is stored (an emptied grid cell). */
    std::optional<int> value;
};

/**
 * A commit's reading of text (UTF-8): an empty field, or one that is no whole decimal number,
 * takes the field's empty value (or, in a grid row, its stored value back, storing nothing);
 * a number above the commit bound, digits beyond 16 bits included, becomes the replacement
 * text; anything else is stored as typed ("007" as 7). Every value it yields fits the field.
 */
Settled settle(const TuneImage& image, const Field& f, int point, std::string_view text);

/** The band limits are in order: the lower one below the upper one. */
constexpr bool bandInOrder(int low, int high) { return low < high; }

/**
 * The ordering rule of the band limits: the upper limit a commit stores is raised to low + 1
 * when it is not above the lower one. Nothing when the limits are in order.
 */
std::optional<int> raisedBandHigh(int low, int high);

/**
 * The upper band limit's commit: its text settled, then raised above the lower limit as the
 * lower field's text settles (the lower field is read as its own commit would read it).
 */
Settled settleBandHigh(const TuneImage& image, std::string_view highText, std::string_view lowText);

/** Whether the lower limit's commit of lowValue must first run the upper limit's commit. */
bool bandLowRaisesHigh(const TuneImage& image, int lowValue, std::string_view highText);

/** A number as the fields show it: decimal, no padding. */
std::string decimalText(int value);

}  // namespace tavrel::fields
