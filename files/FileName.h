#pragma once

#include <QByteArray>
#include <QString>

// File names as the system holds them: bytes. A name that is not UTF-8 still names its file;
// each byte that is no part of a UTF-8 character is carried in the QString as one of the
// code points U+DC80..U+DCFF, which no valid UTF-8 yields, and comes back as that byte.
namespace tavrel {

/** A command-line argument or a name from the system as a QString, reversibly. */
QString decodeFileName(const QByteArray& bytes);

/** The bytes of a name made by decodeFileName (or any ordinary QString), for the system. */
QByteArray encodeFileName(const QString& name);

/** The byte a name's code point carries, or -1 when it is an ordinary character. */
int escapedByte(QChar c);

/**
 * A name as every message prints it: the one word that, pasted into a shell, names the same
 * file. Plain names stay as they are; others are quoted, bytes that are no UTF-8 as $'\xNN',
 * and a name that begins with '-' gets "./" so no command takes it for an option.
 */
QString quotedFileName(const QString& name);

}  // namespace tavrel
