/*
 * Reads and sets the place, size and state of one window for the form loader, and keeps the
 * rectangle the window last had in its normal state. An event filter on the window writes that
 * rectangle to fNormal, and NormalRect returns it while the window is maximised, minimised or full
 * screen. Reading and setting use the same pair, frame position and client size, so a rectangle
 * that is read and set again does not drift by the frame.
 */
#include "gui/qt_form_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tresorio::gui {

namespace {
TRectQV R(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
}  // namespace

std::string TQtFormPlacement::FormName() const { return fWindow->objectName().toStdString(); }

TQtFormPlacement::TQtFormPlacement(QWidget* window) : fWindow(window) { fWindow->installEventFilter(this); }

bool TQtFormPlacement::InNormalState() const {
    return !(fWindow->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

// The frame's position (as move() takes it) and the client size (as resize() takes it).
TRectQV TQtFormPlacement::CurrentRect() const { return {fWindow->x(), fWindow->y(), fWindow->width(), fWindow->height()}; }

bool TQtFormPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fWindow && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && InNormalState())
        fNormal = CurrentRect();
    // False lets the event go on to the window; true would swallow its moves and resizes.
    return false;
}

TRectQV TQtFormPlacement::NormalRect() const {
    if (InNormalState()) return CurrentRect();
    // Shown maximised from the start: the rectangle it was given.
    if (fNormal) return *fNormal;
    return R(fWindow->normalGeometry());
}

void TQtFormPlacement::SetNormalRect(const TRectQV& r) {
    fWindow->move(r.left, r.top);
    fWindow->resize(r.width, r.height);
    // Recorded here too, because the filter skips moves and resizes that come while the window is
    // not in its normal state.
    fNormal = r;
}

TRectQV TQtFormPlacement::ClientRect() const { return R(fWindow->geometry()); }

TWindowStateQV TQtFormPlacement::WindowState() const {
    if (fWindow->isMinimized()) return TWindowStateQV::wsMinimized;
    if (fWindow->isMaximized()) return TWindowStateQV::wsMaximized;
    return TWindowStateQV::wsNormal;
}

void TQtFormPlacement::SetWindowState(TWindowStateQV state) {
    // The other state bits, such as full screen, stay as they are. For wsNormal nothing is added
    // back, so clearing the two bits is the whole change.
    Qt::WindowStates s = fWindow->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
    if (state == TWindowStateQV::wsMaximized) s |= Qt::WindowMaximized;
    if (state == TWindowStateQV::wsMinimized) s |= Qt::WindowMinimized;
    fWindow->setWindowState(s);
}

bool TQtFormPlacement::Visible() const { return fWindow->isVisible(); }

void TQtFormPlacement::SetBorderStyle(int style) { fWindow->setWindowFlag(Qt::FramelessWindowHint, style == 0); }

std::vector<TMonitorQV> TQtFormPlacement::Monitors() const {
    std::vector<TMonitorQV> monitors;
    for (QScreen* screen : QGuiApplication::screens())
        monitors.push_back({R(screen->geometry()), screen == QGuiApplication::primaryScreen()});
    return monitors;
}

}  // namespace tresorio::gui
