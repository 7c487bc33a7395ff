#pragma once

#include <QString>
#include <cstdint>

#include "FieldTable.h"
#include "FieldText.h"

// The editor's shared module: the keystroke filter every field calls, the editor globals, and
// the reading of field texts that the commits and the refresh share. No widget in here: the
// fields hand over their text and selection length.
namespace tavrel {

/** The grid cell the cell editor was last opened on; CurCol is also the refresh's counter. */
extern std::int16_t CurRow;
extern std::int16_t CurCol;

/** Key codes the filter and the fields agree on. */
inline constexpr std::int16_t kKeyNone = 0;
inline constexpr std::int16_t kKeyBackspace = 8;
inline constexpr std::int16_t kKeyEnter = 13;

/** Filter modes of the main window's fields: three digits, or four for the wider values. */
inline constexpr std::int16_t kModeThreeDigits = 6;
inline constexpr std::int16_t kModeFourDigits = 4;

/**
 * The keystroke filter. text and selLength are the field's text and selection length as they
 * stand before the key; keyAscii is the key's code, left alone, turned from "a".."z" into its
 * capital, or set to 0 to refuse the key. Modes 1 to 6 each admit a class of keys up to a
 * length; any other mode admits every key class and has a length of 0, so only an empty field
 * with nothing selected refuses anything (every key but Backspace and Enter).
 */
void FilterKeyAscii(const QString& text, int selLength, std::int16_t& keyAscii, std::int16_t mode);

/** Reads a field text as a 16-bit whole decimal number, as every commit does; see FieldTextKind. */
FieldNumber readFieldNumber(const QString& text);

/** The filter mode of a field of the table: the keys its window field admits. */
std::int16_t filterMode(const fields::Field& field);

}  // namespace tavrel
