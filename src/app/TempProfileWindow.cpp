/*
 * Draws a top-level window with the temperature profile as horizontal bars, four bound boxes below
 * it and an Exit button. The window's visibility and its timer follow the receiver's
 * ProfileWindow. follow() is registered as the profile observer and also runs once during
 * construction. Each timer tick calls rx_.profileTimer(). paintEvent draws the axes and grid
 * lines, and draws the bars only while the profile is loaded, using barWidth for each bar. The
 * destructor unregisters the observer, so the receiver never calls back into a destroyed window.
 */
#include "app/TempProfileWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "app/BoxEdit.h"
#include "app/BoxMirror.h"
#include "app/Look.h"
#include "app/Twips.h"
#include "receiver/Receiver.h"

namespace ravo::app {
namespace {

// Plot geometry in twips, window coordinates.
constexpr int kBarLeft = 1200;
// Bars stack upward, with bar i's top at 7440 − 120·i. Bar 59 therefore starts at 360, which is
// the top of the grid lines.
constexpr int kBarBottomTop = 7440;  // top of bar 0
constexpr int kBarPitch = 120;
constexpr int kBarHeight = 105;
constexpr int kAxisX = 960;
constexpr int kAxisTop = 240;
constexpr int kAxisY = 7680;
constexpr int kAxisRight = 11760;
constexpr int kGridTop = 360;
constexpr int kGridBottom = 7800;
constexpr int kGridLines[] = {2640, 4200, 5640, 7200, 8640, 10200, 11640};
constexpr int kTempLabelX[] = {2160, 3720, 5160, 6840, 8280, 9840, 11160};
// These are the bars that carry reading-count labels: bar 9 is the tenth reading, and buildLabels
// labels it "10".
constexpr int kSampleLabelBars[] = {0, 9, 19, 29, 39, 49, 59};

}  // namespace

TempProfileWindow::TempProfileWindow(Receiver& rx, QWidget* parent) : QWidget(parent, Qt::Window), rx_(rx) {
    setObjectName("temp_profile");
    setWindowTitle(QStringLiteral("Temperature Profile"));
    // Closing this window does not count towards quitting the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    const Twips tw = Twips::of(this);
    setFixedSize(tw.px(12600), tw.px(9405));
    // This window has its own mirror for its four boxes.
    mirror_ = new BoxMirror(rx_, this);
    buildBoxes();
    buildLabels();
    connect(&timer_, &QTimer::timeout, this, [this] { rx_.profileTimer(); });
    // The observer is cleared again in the destructor by passing nullptr.
    rx_.observeProfile([this] { follow(); });
    follow();
}

TempProfileWindow::~TempProfileWindow() { rx_.observeProfile(nullptr); }

void TempProfileWindow::buildBoxes() {
    const Twips tw = Twips::of(this);
    struct Box {
        Field field;
        const char* label;
        int left, width;
    };
    constexpr Box kBoxes[] = {
        {Field::txt_temptx, "Address", 240, 1800},
        {Field::txt_profiletemp, "Temperature", 2280, 1800},
        {Field::txt_profiletime, "Received Time", 4320, 2040},
        {Field::txt_update, "Update Period (sec)", 6600, 2400},
    };
    for (const Box& b : kBoxes) {
        auto* l = new QLabel(QString::fromLatin1(b.label), this);
        l->setGeometry(tw.rect(b.left, 7980, b.width, 270));
        auto* e = new BoxEdit(this);
        e->setObjectName(QString::fromLatin1(ScreenModel::fieldName(b.field)));
        e->setFont(sansFont(13.5));
        // The Update Period box is narrower (1200) than its 2400-wide label.
        e->setGeometry(tw.rect(b.left, 8280, b.field == Field::txt_update ? 1200 : b.width, 480));
        mirror_->bind({b.field, 0}, e);
    }
    auto* exit = new QPushButton(QStringLiteral("Exit"), this);
    exit->setObjectName("cmd_exit");
    exit->setGeometry(tw.rect(10800, 8280, 1200, 480));
    // Exit does not hide the window itself: the receiver changes the profile, and follow() then
    // hides the window.
    connect(exit, &QPushButton::clicked, this, [this] { rx_.exitProfile(); });
}

void TempProfileWindow::buildLabels() {
    const Twips tw = Twips::of(this);
    auto* title = new QLabel(QStringLiteral("Number Of Readings"), this);
    title->setGeometry(tw.rect(120, 0, 2400, 240));
    for (int i = 0; i < 7; ++i) {
        // Labels the temperatures 10degC to 70degC at the x positions of the grid lines.
        auto* l = new QLabel(QStringLiteral("%1degC").arg(10 * (i + 1)), this);
        l->setObjectName(QStringLiteral("lbl_temp[%1]").arg(i));
        l->setGeometry(tw.rect(kTempLabelX[i], 7800, 1000, 240));
    }
    for (int i = 0; i < 7; ++i) {
        const int bar = kSampleLabelBars[i];
        // Produces the labels 1, 10, 20, …, 60, to match kSampleLabelBars.
        auto* l = new QLabel(QString::number(i == 0 ? 1 : 10 * i), this);
        l->setObjectName(QStringLiteral("lbl_proftime[%1]").arg(i));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Centres each label on its bar. For bar 9: 7440 − 1080 + 52 − 120 = 6292.
        l->setGeometry(tw.rect(600, kBarBottomTop - kBarPitch * bar + kBarHeight / 2 - 120, 300, 240));
    }
}

QRect TempProfileWindow::barRect(int i) const {
    const Twips tw = Twips::of(this);
    // Negative widths are clamped to 0, and paintEvent skips bars of width 0.
    const double width = std::max(0.0, rx_.profile().barWidth(i));
    return tw.rect(kBarLeft, kBarBottomTop - kBarPitch * i, width, kBarHeight);
}

void TempProfileWindow::follow() {
    const ProfileWindow& p = rx_.profile();
    if (p.timerEnabled()) {
        // A new period restarts the timer; otherwise it keeps its rhythm.
        const int ms = static_cast<int>(p.intervalMs());
        // The timer is restarted only when it is stopped or its interval has changed, so repeated
        // follow() calls with the same period do not delay the next tick.
        if (!timer_.isActive() || timer_.interval() != ms) timer_.start(ms);
    } else {
        timer_.stop();
    }
    // The window is shown or hidden only when its visibility differs from the model's.
    if (p.shown() && !isVisible()) show();
    else if (!p.shown() && isVisible()) hide();
    update();
}

void TempProfileWindow::paintEvent(QPaintEvent*) {
    const Twips tw = Twips::of(this);
    QPainter p(this);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(tw.px(kAxisX), tw.px(kAxisTop), tw.px(kAxisX), tw.px(kAxisY));
    p.drawLine(tw.px(kAxisX), tw.px(kAxisY), tw.px(kAxisRight), tw.px(kAxisY));
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    for (int x : kGridLines) p.drawLine(tw.px(x), tw.px(kGridTop), tw.px(x), tw.px(kGridBottom));
    // Axes and grid lines are always drawn; bars are drawn only while the profile is loaded.
    if (!rx_.profile().loaded()) return;
    const QColor blue = qcolour(colour::blue);
    for (int i = 0; i < ProfileWindow::kBars; ++i) {
        const QRect r = barRect(i);
        if (r.width() > 0) p.fillRect(r, blue);
    }
}

void TempProfileWindow::closeEvent(QCloseEvent* event) {
    // Closing the window is the same as "Exit": the window is unloaded.
    if (rx_.profile().loaded()) rx_.exitProfile();
    event->accept();
}

}  // namespace ravo::app
