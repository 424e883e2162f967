#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace report {
struct Template;
}

// The blank cheque form of 180 × 80 mm: the stub on the left, the cheque body
// on the right, and the places where each memo's value prints. The window
// draws it with its boxes over these places, and the default templates put
// their memos there, over the same drawing as their non-printing picture.
namespace cheques {

constexpr double kFormWidth = 180; // mm
constexpr double kFormHeight = 80;
constexpr double kStubWidth = 50;
// The 11 digit cells of the amount in figures (亿 … 分), at the body's right.
constexpr int kDigitCells = 11;
constexpr double kDigitCellWidth = 4.5;

struct MemoPlace {
    QString memo; // the template's memo (yxmc, jexx, ...)
    QRectF mm;    // on the form
    bool stub = false;
};
// Every memo of the template contract with its place.
const QList<MemoPlace>& formPlaces();
const MemoPlace* formPlace(const QString& memo);
// The digit cells' box (the memo jexx).
QRectF digitCellsBox();

// Draws the form's lines and printed captions with the painter scaled to
// millimetres (1 unit = 1 mm); `stub` draws the stub too (else it is left
// blank, for forms without one).
void drawChequeForm(QPainter& painter, bool stub);

// The default template of a layout: the form as a landscape page of
// 180 × 80 mm (turned onto a portrait 80 × 180 mm sheet for the lengthwise
// feed), the memos at their places (the stub's only when the layout has a
// stub), the form's drawing as the non-printing picture.
report::Template defaultTemplate(bool stub, bool turned);

} // namespace cheques
