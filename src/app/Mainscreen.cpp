/*
 * Builds the receiver's main window: a scrollable, fixed-size content area with the serial,
 * logging, configuration and grid sections, the status boxes, the receiver monitor and the message
 * pane. The receiver's screen model is the source of truth. Widgets forward clicks and typing to
 * it, and its change notices come back through modelChanged, which marks panes due and lets a
 * throttle redraw them in batches, while the mirror redraws the text boxes. Port data goes to the
 * earlier handler and then kicks the poll timer, a one-second timer drives the registry and the
 * receiver clock, and closing runs an ordered shutdown once.
 */
#include "app/Mainscreen.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <utility>

#include "app/BoxEdit.h"
#include "app/BoxMirror.h"
#include "app/ErrorMessages.h"
#include "app/LoggingArea.h"
#include "app/Look.h"
#include "app/ReadingGrids.h"
#include "app/ReceiverConfiguration.h"
#include "app/SerialControls.h"
#include "app/TempProfileWindow.h"
#include "app/Throttle.h"
#include "app/TransmittersWindow.h"
#include "app/Twips.h"
#include "capture/Recorder.h"
#include "receiver/Receiver.h"
#include "registry/TransmitterRegistry.h"
#include "serial/Connection.h"
#include "serial/qt/QtSerialPort.h"

namespace ravo::app {
namespace {

// The design-size client area, and the right edge of the configuration frame
// beyond it (with the same margin as on the left).
constexpr int kDesignWidth = 17415;
// The message box is three lines high, so that the longest monitor line is read
// whole; the client area grows by what that adds under the box.
constexpr int kMessageTop = 10050;
constexpr int kMessageHeight = 1000;
// Works out to 10050 + 1000 + 140 = 11190 design units: the bottom of the message box plus a
// margin.
constexpr int kDesignHeight = kMessageTop + kMessageHeight + 140;
constexpr int kContentWidth = 22335 + 240;

// The pane shows line ends as line breaks.
QString paneText(const std::string& text) {
    QString t = BoxMirror::toWidget(text);
    // Pairs are replaced before lone carriage returns; in the other order each CR LF would become
    // two line breaks. Example: a CR LF b CR c becomes a, b and c on three lines.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

}  // namespace

Mainscreen::Mainscreen(Receiver& rx, const Clock& clock, Connection& connection, QtSerialPort& port, QWidget* parent)
    : QMainWindow(parent), rx_(rx), time_(clock), connection_(connection), port_(port), poll_(rx, clock) {
    setObjectName("Mainscreen");
    setWindowTitle(QStringLiteral("Ravo Receiver V29"));
    const Twips tw = Twips::of(this);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    content_ = new QWidget;
    content_->setObjectName("content");
    content_->setFont(sansFont(8.25));
    // The content keeps the design size; a smaller window shows scroll bars instead of squeezing
    // the layout.
    content_->setFixedSize(tw.px(kContentWidth), tw.px(kDesignHeight));
    scroll_->setWidget(content_);
    setCentralWidget(scroll_);

    // The mirror is made before the sections, because they bind their boxes to it while they are
    // built.
    mirror_ = new BoxMirror(rx_, this);
    panes_ = new Throttle([this] { showPanes(); }, this);
    messages_ = new ErrorMessages(rx_, this);
    serial_ = new SerialControls(connection_, tw, content_);
    logging_ = new LoggingArea(rx_, *mirror_, tw, content_);
    configuration_ = new ReceiverConfiguration(rx_, connection_, *mirror_, tw, content_);
    grids_ = new ReadingGrids(rx_, *mirror_, tw, content_);
    buildStatusBoxes();
    buildReceiverMonitor();
    buildMessageArea();
    profile_ = new TempProfileWindow(rx_, this);

    connect(grids_, &ReadingGrids::tempAddressDoubleClicked, this, [this](int row) {
        // Forwarded under the name the receiver's model uses for that grid cell; the profile
        // window is then brought forward if it is already open.
        rx_.doubleClick(QStringLiteral("txttempadd[%1]").arg(row).toStdString());
        raiseProfile();
    });

    QPointer<Mainscreen> self(this);
    // Guarded like the mirror's listener: once this window is gone, the registered callback does
    // nothing.
    rx_.observeScreen([self](const ModelChange& c) {
        if (self) self->modelChanged(c);
    });

    // Every arrival of data makes sure the poll timer runs.
    deliver_ = port_.onData;
    // The handler found on the port is kept and called first, so its receiver still gets the data;
    // the destructor puts it back.
    port_.onData = [this](std::string_view bytes) {
        if (deliver_) deliver_(bytes);
        poll_.kick();
    };

    // Once a second, clockTick passes the current time to the registry and the receiver.
    clock_.setInterval(1000);
    connect(&clock_, &QTimer::timeout, this, &Mainscreen::clockTick);
    fitToScreen();
}

Mainscreen::~Mainscreen() {
    // The port's handler captures this window, so the earlier handler is restored before anything
    // else goes.
    port_.onData = deliver_;
    // These hold on to the poll timer and the receiver's callbacks: gone first.
    delete transmitters_;
    delete profile_;
    delete messages_;
}

void Mainscreen::buildStatusBoxes() {
    const Twips tw = Twips::of(this);
    auto* clock = new BoxEdit(content_);
    clock->setObjectName("txtmask");
    clock->setFont(sansFont(9.75, true));
    clock->setAlignment(Qt::AlignCenter);
    clock->setReadOnly(true);
    clock->setGeometry(tw.rect(10080, 1080, 1200, 360));
    mirror_->bind({Field::txtmask, 0}, clock);
    connect(clock, &BoxEdit::clicked, this, [this] { rx_.click("txtmask"); });

    auto* label = new QLabel(QStringLiteral("Errors"), content_);
    label->setObjectName("lbl_errorcount");
    label->setGeometry(tw.rect(11400, 1110, 600, 300));
    auto* errors = new BoxEdit(content_);
    errors->setObjectName("txt_errorcount");
    errors->setFont(sansFont(9.75, true));
    errors->setReadOnly(true);
    errors->setGeometry(tw.rect(12000, 1080, 720, 360));
    mirror_->bind({Field::txt_errorcount, 0}, errors);
    connect(errors, &BoxEdit::doubleClicked, this, [this] { rx_.doubleClick("txt_errorcount"); });

    // Input given up because the rest of an item never came is told in the tooltip.
    const auto showAbandoned = [this, errors] {
        const ReceiverState& st = rx_.state();
        errors->setToolTip(QStringLiteral("Bad frames since the last reset (double-click to reset).\n"
                                          "Waits for the rest of an item given up: %1 (%2 bytes dropped).")
                               .arg(st.abandonedWaits)
                               .arg(st.abandonedBytes));
    };
    showAbandoned();
    // The tooltip is rebuilt only when the count of given-up waits changes. Example: seen is 0 and
    // two waits are given up, so the tooltip is rebuilt and seen becomes 2; later ticks that still
    // find 2 return at once. This replaces any afterTick set before.
    poll_.afterTick = [this, showAbandoned, seen = std::uint64_t{0}]() mutable {
        if (rx_.state().abandonedWaits == seen) return;
        seen = rx_.state().abandonedWaits;
        showAbandoned();
    };
}

void Mainscreen::buildReceiverMonitor() {
    const Twips tw = Twips::of(this);
    auto* frame = new QGroupBox(QStringLiteral("Receiver Monitor"), content_);
    frame->setObjectName("frmReceiverMonitor");
    frame->setGeometry(tw.rect(12840, 60, 4335, 1860));
    monitor_ = new QPlainTextEdit(frame);
    monitor_->setObjectName("txtReceiverMonitor");
    monitor_->setFont(fixedFont(8.25));
    monitor_->setReadOnly(true);
    monitor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    monitor_->setGeometry(tw.rect(120, 270, 4095, 1470));
    showMonitor();
}

void Mainscreen::buildMessageArea() {
    const Twips tw = Twips::of(this);
    auto* label = new QLabel(QStringLiteral("Message Received"), content_);
    label->setObjectName("lblinstring");
    label->setGeometry(tw.rect(240, 9780, 2400, 270));
    message_ = new QPlainTextEdit(content_);
    message_->setObjectName("txtinstring");
    message_->setFont(sansFont(12));
    message_->setReadOnly(true);
    message_->document()->setDocumentMargin(1);
    message_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaks at word boundaries where it can and anywhere otherwise, so a long run without spaces
    // still wraps within the three lines.
    message_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    message_->setGeometry(tw.rect(240, kMessageTop, 10100, kMessageHeight));
    showMessageBox();

    auto* filterLabel = new QLabel(QStringLiteral("Address Filter"), content_);
    filterLabel->setObjectName("lbladdfilter");
    filterLabel->setGeometry(tw.rect(10560, 9780, 1800, 270));
    auto* filter = new BoxEdit(content_);
    filter->setObjectName("txtaddfilter");
    filter->setFont(sansFont(12));
    filter->setGeometry(tw.rect(10560, 10050, 1500, 400));
    mirror_->bind({Field::txtaddfilter, 0}, filter);
}

void Mainscreen::raiseProfile() {
    // A hidden profile window is not shown here; only a visible one is raised and given focus.
    if (profile_->isVisible()) {
        profile_->raise();
        profile_->activateWindow();
    }
}

void Mainscreen::attachRegistry(TransmitterRegistry& registry) {
    // Only the first registry is taken; later calls change nothing.
    if (registry_) return;
    registry_ = &registry;
    transmitters_ = new TransmittersWindow(registry, rx_, this);
    transmitters_->openProfile = [this](long long address) {
        rx_.openProfile(address);
        raiseProfile();
    };
    // Right of the temperature grid's "Sequential Address", where nothing else lies.
    const Twips tw = Twips::of(this);
    auto* button = new QPushButton(QStringLiteral("Transmitters"), content_);
    button->setObjectName("cmdtransmitters");
    button->setGeometry(tw.rect(10920, 1620, 1455, 375));
    // Added after the window was built, so it is shown explicitly; a child added to an already
    // visible parent would otherwise stay hidden.
    button->show();
    connect(button, &QPushButton::clicked, this, [this] {
        transmitters_->show();
        transmitters_->raise();
        transmitters_->activateWindow();
    });
}

void Mainscreen::attachRecorder(Recorder& recorder) {
    recorder_ = &recorder;
    recorder.attach(rx_);
    // These replace any cycle callbacks set on the poll before.
    poll_.beforeCycle = [&recorder] { recorder.beginDecoding(); };
    poll_.afterCycle = [&recorder] { recorder.endDecoding(); };
    // Between the address buttons of the pulse grid and those of the temperature grid.
    const Twips tw = Twips::of(this);
    record_ = new QPushButton(QStringLiteral("Record"), content_);
    record_->setObjectName("cmdrecord");
    record_->setCheckable(true);
    record_->setGeometry(tw.rect(4200, 1620, 1215, 375));
    record_->setToolTip(QStringLiteral("Record what is received, and what you do, as a capture file."));
    record_->show();
    connect(record_, &QPushButton::toggled, this, [this](bool on) {
        if (!on) {
            recorder_->stop();
            record_->setToolTip(QStringLiteral("Record what is received, and what you do, as a capture file."));
            return;
        }
        if (recorder_->recording()) return;
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Record to"), QString(),
                                                          QStringLiteral("Captures (*.txt);;All files (*)"));
        std::string error;
        // A cancelled dialog gives an empty path and no error, so the button is unchecked without
        // a warning; a failed start leaves an error to show.
        if (path.isEmpty() || !startRecording(path.toStdString(), error)) {
            // Blocked so that unchecking the button does not run the off branch and stop the
            // recorder.
            const QSignalBlocker block(record_);
            record_->setChecked(false);
            if (!error.empty()) QMessageBox::warning(this, QStringLiteral("Record"), QString::fromStdString(error));
        }
    });
}

bool Mainscreen::startRecording(const std::string& path, std::string& error) {
    // With no recorder attached, or when start fails and puts its reason in error, the button is
    // left as it is.
    if (!recorder_ || !recorder_->start(path, "recorded by ravo-monitor", true, error)) return false;
    // Blocked so that checking the button from here does not open the file dialog.
    const QSignalBlocker block(record_);
    record_->setChecked(true);
    record_->setToolTip(QStringLiteral("Recording into %1 (click to stop).").arg(QString::fromStdString(path)));
    return true;
}

// With a hook set, every waiting message goes to it and no message box opens.
void Mainscreen::setMessageHook(std::function<void(const QString&)> hook) { messages_->hook = std::move(hook); }

QSize Mainscreen::designSize() const {
    const Twips tw = Twips::of(this);
    // Example: 17415 by 11190 design units, without the configuration frame that contentSize
    // includes.
    return {tw.px(kDesignWidth), tw.px(kDesignHeight)};
}

QSize Mainscreen::contentSize() const { return content_->size(); }

void Mainscreen::fitToScreen() {
    // The whole content when the screen has room for it; otherwise as much as fits,
    // and the scroll bars reach the rest.
    QSize size = contentSize();
    if (const QScreen* s = screen()) {
        // Keeps 16 by 48 pixels of the available area free. Example: an available area of 1366 by
        // 768 leaves a room of 1350 by 720, so content of 1600 by 900 gives a 1350 by 720 window,
        // while content of 1000 by 700 keeps its size.
        const QSize room = s->availableGeometry().size() - QSize(16, 48);
        size = size.boundedTo(room);
    }
    resize(size);
}

void Mainscreen::startUp(FileSystem& files, const std::string& logFolder) {
    connection_.startUp(files, logFolder, time_.now());
    clock_.start();
    poll_.kick();
}

void Mainscreen::modelChanged(const ModelChange& c) {
    switch (c.kind) {
        case ModelChange::Kind::Lamp: grids_->showLamp(c.ref.row); break;
        case ModelChange::Kind::Text:
        case ModelChange::Kind::Message:
            // Only the message pane is redrawn here; the other text boxes are the mirror's.
            if (c.ref.field != Field::txtinstring) break;
            messageDue_ = true;
            panes_->request();
            break;
        case ModelChange::Kind::MonitorAppend:
            // The flags record which panes are due, and the throttle batches many changes into one
            // redraw.
            monitorDue_ = true;
            panes_->request();
            break;
        case ModelChange::Kind::Setting:
            // A changed setting may be the logging choice or the band, so both sections copy
            // theirs again.
            logging_->showSettings();
            configuration_->showBand();
            break;
        case ModelChange::Kind::Fore: break;  // the mirror shows it
    }
}

void Mainscreen::showPending() {
    // Draws now whatever both throttles still hold, instead of waiting for them.
    panes_->flush();
    mirror_->flush();
}

void Mainscreen::showPanes() {
    if (std::exchange(monitorDue_, false)) showMonitor();
    if (std::exchange(messageDue_, false)) showMessageBox();
}

void Mainscreen::showMonitor() {
    const QString text = paneText(rx_.screen().text(Field::txtReceiverMonitor));
    // Compared first, so that an unchanged text does not reset the document.
    if (monitor_->toPlainText() != text) monitor_->setPlainText(text);
    // The caret at the end, so that the pane shows its newest part.
    QTextCursor cursor = monitor_->textCursor();
    cursor.movePosition(QTextCursor::End);
    monitor_->setTextCursor(cursor);
    monitor_->ensureCursorVisible();
}

void Mainscreen::showMessageBox() {
    const QString text = BoxMirror::toWidget(rx_.screen().text(Field::txtinstring));
    if (message_->toPlainText() != text) message_->setPlainText(text);
    // Read from its start.
    message_->moveCursor(QTextCursor::Start);
}

void Mainscreen::clockTick() {
    const LocalTime now = time_.now();
    if (registry_) registry_->check(now);
    rx_.clockTick(now);
}

void Mainscreen::closeEvent(QCloseEvent* event) {
    // The flag makes the shutdown run once, however often the window is asked to close.
    if (!shutDown_) {
        shutDown_ = true;
        clock_.stop();
        if (recorder_) recorder_->stop();
        connection_.shutDown();  // monitor-off, only when connected
        // The port is flushed before it is closed, so that whatever the shutdown queued is written
        // first.
        port_.flush(1000);
        port_.close();
        // Hidden, not deleted; the destructor deletes them.
        profile_->hide();
        if (transmitters_) transmitters_->hide();
    }
    QMainWindow::closeEvent(event);
}

}  // namespace ravo::app
