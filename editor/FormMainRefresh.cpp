#include <QCheckBox>

#include "FieldModel.h"
#include "FormMain.h"
#include "Module1.h"
#include "TuneImage.h"
#include "TuneLayout.h"

// The display refresh: every control of the main window from the tuning block of RadioData,
// as the model presents it.
namespace tavrel {

fields::BandTexts FormMain::bandTexts() const {
    return {TextFreqLow->text().toStdString(), TextFreqHigh->text().toStdString()};
}

void FormMain::AnalyseBandData() {
    Refreshing = true;
    const fields::Presentation shown = fields::present(RadioData);
    TextFreqLow->setText(QString::fromStdString(shown.at(fields::FieldId::BandLow).text));
    TextFreqHigh->setText(QString::fromStdString(shown.at(fields::FieldId::BandHigh).text));
    Refreshing = false;
}

void FormMain::AnalyseTuneData() {
    // The axis and the grey points follow the band fields' texts as they stand; a target gain
    // byte without a shown value is replaced first, the one write a refresh makes.
    showTuneData(fields::refresh(RadioData, bandTexts()));
}

void FormMain::showTuneData(const fields::Presentation& shown) {
    using namespace layout;
    Refreshing = true;
    FlexGrid& grid = *MSHFlexGridTuneData;
    for (int col = 1; col <= kFrequencyPoints; ++col) {
        grid.setTextMatrix(0, col, QString::fromStdString(shown.axis.texts[col - 1]));
    }

    const QColor editable = systemColorWindow(grid);
    const QColor greyed = systemColorAppWorkspace(grid);
    for (CurCol = 1; CurCol <= kFrequencyPoints; ++CurCol) {
        const QColor back =
            shown.axis.greyed[static_cast<std::size_t>(CurCol - 1)] ? greyed : editable;
        for (int row = 1; row <= 2; ++row) {
            grid.setRow(row);
            grid.setCol(CurCol);
            grid.setTextMatrix(
                row, CurCol, QString::fromStdString(shown.at(gridRowField(row).id, CurCol).text));
            grid.setCellBackColor(back);
        }
    }
    grid.setCol(1);

    // Every other field but the band limits; setting the boxes raises their click handlers,
    // which keep still while Refreshing.
    for (const fields::ShownField& field : shown.fields) {
        const fields::FieldId id = field.field->id;
        if (fields::isGridRow(*field.field) || field.field->group == fields::Group::Band) {
            continue;
        }
        if (TextField* control = controlOf(id)) {
            control->setText(QString::fromStdString(field.text));
        }
        if (QCheckBox* box = boxOf(id)) {
            box->setChecked(field.stored == 1);
        }
    }
    Refreshing = false;
}

bool FormMain::pointBelowUpperLimit(int col) const {
    return !fields::pointGreyed(MSHFlexGridTuneData->TextMatrix(0, col).toStdString(),
                                TextFreqHigh->text().toStdString());
}

}  // namespace tavrel
