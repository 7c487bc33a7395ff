#pragma once

#include <QString>

// Texts that come from outside the program: what a technician types (a unit's identity, a
// name, a path), what a record holds and what the system names (a port, a cable). They reach
// terminals, reports and spreadsheets, where a control character is a command of its own.
namespace tavrel::records {

/** The most characters a unit's identity or an operator's name holds, on every store. */
inline constexpr qsizetype kNameLengthLimit = 256;

/**
 * A character that acts instead of showing: the C0 and C1 controls and DEL, the line and
 * paragraph separators, and the bidirectional embeddings, overrides and isolates, which
 * reorder the text around them on screen.
 */
bool isControlCharacter(char32_t c);

/** Why a name is not one the records take; None when it is. */
enum class NameFault { None, Empty, TooLong, ControlCharacter };

/** A unit's identity or an operator's name, trimmed as the records keep it. */
NameFault nameFault(const QString& name);

/**
 * text with each control character written out: \n, \r, \t, \xHH for the others up to U+00FF
 * and \uHHHH above. A byte that a file name carries as U+DC80..U+DCFF (a name that is no UTF-8)
 * shows as \xHH too. Every other character is left as it is.
 */
QString escapedText(const QString& text);

/**
 * A JSON text with the control characters its strings hold as they are (DEL, the C1
 * controls, the separators and direction marks; a JSON writer escapes only those below
 * U+0020) written as \uHHHH: the same data for a program, and nothing a terminal acts on.
 */
QString escapedInJson(const QString& json);

}  // namespace tavrel::records
