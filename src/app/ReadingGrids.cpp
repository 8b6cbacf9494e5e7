/*
 * Builds the pulse grid, the temperature grid and the three buttons above them on the main
 * window's content widget, placing everything in twips through Twips::rect. Every cell is a
 * BoxEdit named "field[row]" and bound to the BoxMirror under the key {field, row}, so the model's
 * values show in it. The temperature lamps are kept in lamps_ and take their state from
 * rx_.screen() through showLamp. Button clicks go to Receiver::click with the button's object
 * name. A double-click on a temperature address cell emits tempAddressDoubleClicked with that row.
 */
#include "app/ReadingGrids.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "app/BoxEdit.h"
#include "app/BoxMirror.h"
#include "app/Lamp.h"
#include "app/Look.h"
#include "app/Twips.h"
#include "receiver/Receiver.h"

namespace ravo::app {
namespace {

// Rows lie 360 twips apart from 2400 down; cells are 330 high; headers at 2160.
constexpr int kFirstRowTop = 2400;
// Row r starts at 2400 + 360·r, so row 3 starts at 3480. With 330-high cells, this leaves a
// 30-twip gap between rows.
constexpr int kRowPitch = 360;
constexpr int kCellHeight = 330;
constexpr int kHeaderTop = 2160;
constexpr int kHeaderHeight = 240;
// Both panels span 2040 to 9735, which covers the header band at 2160 and every row. The last row,
// row 19, runs from 9240 to 9570.
constexpr int kPanelTop = 2040;
constexpr int kPanelBottom = 9735;

// One column of a grid: the model field its cells show, its header text, its left edge and width
// in twips, whether the operator may type in it, and its background colour.
struct Column {
    Field field;
    const char* header;  // nullptr: no header of its own
    int left, width;
    bool editable;
    Colour back;
};

constexpr Colour kLightOrange = rgb(0xFF, 0xC0, 0x80);
constexpr Colour kPaleOrange = rgb(0xFF, 0xE0, 0xC0);
constexpr Colour kLightGreen = rgb(0xC0, 0xFF, 0xC0);
constexpr Colour kLightBlue = rgb(0xC0, 0xC0, 0xFF);
constexpr Colour kWhite = rgb(0xFF, 0xFF, 0xFF);

// In the pulse grid only the address and Value 2 columns are editable. Every column here has a
// header.
constexpr Column kPulseColumns[] = {
    {Field::txttx, "Tx. No", 480, 1215, true, kLightOrange},
    {Field::txtslevel, "S Level", 1800, 855, false, kLightOrange},
    {Field::txtlog, "Received Time", 2760, 1815, false, kLightOrange},
    {Field::txtcount, "Value 1", 4680, 1935, false, kLightOrange},
    {Field::txtzero, "Value 2", 6720, 1455, true, kPaleOrange},
};

// The Temperature 1 column has no header of its own because buildTempGrid draws its two-colour
// header separately.
constexpr Column kTempColumns[] = {
    {Field::txttempadd, "Tx. No", 8880, 1215, true, kLightGreen},
    {Field::txttempslevel, "S Level", 10200, 855, false, kLightGreen},
    {Field::txtemprx, "Received Time", 11160, 1695, false, kLightGreen},
    {Field::txttemp1, nullptr, 12960, 1695, false, kLightGreen},  // two-part header, below
    {Field::txttemp2, "Temperature 2", 14760, 1695, false, kLightGreen},
};

// Gives object names such as "txttx[3]". buildTempGrid also derives the lamp names from this form.
QString rowName(Field f, int row) {
    return QStringLiteral("%1[%2]").arg(QString::fromLatin1(ScreenModel::fieldName(f))).arg(row);
}

// Makes a backing frame from `left` to `right` across the fixed vertical span. It must be created
// before the cells, because Qt stacks later siblings above earlier ones.
QFrame* panel(QWidget* content, const Twips& tw, int left, int right, Colour back) {
    auto* p = new QFrame(content);
    p->setGeometry(tw.rect(left, kPanelTop, right - left, kPanelBottom - kPanelTop));
    setBack(p, qcolour(back));
    return p;
}

// Makes a bold 8.25-point label in the header band over a column.
QLabel* header(QWidget* content, const Twips& tw, const QString& text, int left, int width) {
    auto* l = new QLabel(text, content);
    l->setFont(sansFont(8.25, true));
    l->setGeometry(tw.rect(left, kHeaderTop, width, kHeaderHeight));
    return l;
}

// One grid cell of a column, at its row's place, mirrored from the model.
BoxEdit* makeCell(BoxMirror& mirror, const Twips& tw, QWidget* content, const Column& c, int row) {
    // The cell is made read-only when the column is not editable. Binding it to {field, row} lets
    // the mirror keep the cell and the model in step.
    auto* e = new BoxEdit(content);
    e->setObjectName(rowName(c.field, row));
    e->setFont(sansFont(9.75, true));
    e->setGeometry(tw.rect(c.left, kFirstRowTop + kRowPitch * row, c.width, kCellHeight));
    e->setTextMargins(1, 0, 1, 0);
    e->setReadOnly(!c.editable);
    setBack(e, qcolour(c.back));
    mirror.bind({c.field, row}, e);
    return e;
}

}  // namespace

// The order of these calls is the order in which the widgets are stacked: each panel lies under
// its own cells.
ReadingGrids::ReadingGrids(Receiver& rx, BoxMirror& mirror, const Twips& tw, QWidget* content)
    : QObject(content), rx_(rx), mirror_(mirror) {
    buildPulseGrid(tw, content);
    buildTempGrid(tw, content);
    buildButtons(tw, content);
}

void ReadingGrids::buildPulseGrid(const Twips& tw, QWidget* content) {
    panel(content, tw, 240, 8415, kWhite)->setObjectName("pulsePanel");
    for (const Column& c : kPulseColumns) {
        // fromLatin1 is safe to call here only because every pulse column has a non-null header.
        header(content, tw, QString::fromLatin1(c.header), c.left, c.width);
        for (int row = 0; row < kGridRows; ++row) {
            makeCell(mirror_, tw, content, c, row);
        }
    }
}

void ReadingGrids::buildTempGrid(const Twips& tw, QWidget* content) {
    panel(content, tw, 8640, 17175, kLightBlue)->setObjectName("tempPanel");
    for (const Column& c : kTempColumns) {
        // A column whose header is null is skipped; the Temperature 1 header is added after the
        // loop.
        if (c.header) header(content, tw, QString::fromLatin1(c.header), c.left, c.width);
        for (int row = 0; row < kGridRows; ++row) {
            BoxEdit* e = makeCell(mirror_, tw, content, c, row);
            // Only the address column reacts to a double-click. The row is captured by value, so
            // each cell reports its own row.
            if (c.field == Field::txttempadd)
                connect(e, &BoxEdit::doubleClicked, this, [this, row] { emit tempAddressDoubleClicked(row); });
        }
    }
    // "Temp 1 /" with "Humidity" in red after it.
    QLabel* first = header(content, tw, QStringLiteral("Temp 1 /"), 12960, 1695);
    first->setObjectName("hdrTemp1");
    // `gap` is the width of a space and `firstWidth` is the width of "Temp 1 /", both measured in
    // the header font in pixels.
    const int gap = QFontMetrics(first->font()).horizontalAdvance(QLatin1Char(' '));
    const int firstWidth = QFontMetrics(first->font()).horizontalAdvance(first->text());
    QLabel* humidity = header(content, tw, QStringLiteral("Humidity"), 12960, 1695);
    humidity->setObjectName("hdrHumidity");
    // Both labels start with the same geometry. "Humidity" is then moved to just after "Temp 1 /"
    // plus a space, and narrowed by the same amount, so its right edge stays at the edge of the
    // column.
    humidity->move(first->x() + firstWidth + gap, first->y());
    humidity->resize(first->width() - firstWidth - gap, first->height());
    setFore(humidity, Qt::red);

    for (int row = 0; row < kGridRows; ++row) {
        auto* lamp = new Lamp(content);
        // Turns "txttempadd[r]" into "shp_tempstat[r]".
        lamp->setObjectName(rowName(Field::txttempadd, row).replace("txttempadd", "shp_tempstat"));
        // Centres the 255-high lamp in the 330-high row: (330 − 255) / 2 is 37 in integer
        // division, so a lamp sits 37 twips below the top of its row.
        lamp->setGeometry(tw.rect(16560, kFirstRowTop + kRowPitch * row + (kCellHeight - 255) / 2, 375, 255));
        lamps_[static_cast<size_t>(row)] = lamp;
        // Each lamp starts out showing the model's current state.
        showLamp(row);
    }
}

void ReadingGrids::buildButtons(const Twips& tw, QWidget* content) {
    // The button's object name doubles as the command passed to Receiver::click. The captured
    // pointer refers to a string literal, so it stays valid for as long as the connection exists.
    auto button = [&](const char* name, const char* caption, QRect where) {
        auto* b = new QPushButton(QString::fromLatin1(caption), content);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(where);
        connect(b, &QPushButton::clicked, this, [this, name] { rx_.click(name); });
    };
    button("cmdseqadd", "Sequential Address", tw.rect(480, 1620, 1815, 375));
    button("btClear", "Clear Entries", tw.rect(2520, 1620, 1455, 375));
    // Both grids have a button captioned "Sequential Address"; only the object name tells the
    // receiver which grid is meant.
    button("cmdseqtempadd", "Sequential Address", tw.rect(8880, 1620, 1815, 375));
}

// `row` must lie in 0 .. kGridRows−1, because the array is indexed without a check.
void ReadingGrids::showLamp(int row) { lamps_[static_cast<size_t>(row)]->setLit(rx_.screen().lamp(row)); }

}  // namespace ravo::app
