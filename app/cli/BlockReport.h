#pragma once

#include <QJsonObject>
#include <QString>

#include "BlockFile.h"
#include "FieldModel.h"

// show's table and JSON: the model's presentation of a block, worded for a person or a program.
namespace tavrel::cli {

/** A saved block as the window would show it after a read. */
fields::Presentation presentBlock(const TuneBlock& block);

/** The value column of a field in show's table: its shown value, "on"/"off", or "-". */
QString valueColumn(const fields::ShownField& shown);

/** What show says beside a field where the window shows other than the stored value. */
QString displayNote(const fields::ShownField& shown);

/** One line of show's table (and of set's report): name, value, note. */
QString reportRow(const QString& name, const QString& value, const QString& note = {});

/** The presentation as a table for a person; title heads it. */
QString formatTable(const fields::Presentation& shown, const QString& title);

/** The presentation for a program: one key per field, from the field table. */
QJsonObject toJson(const fields::Presentation& shown);

}  // namespace tavrel::cli
