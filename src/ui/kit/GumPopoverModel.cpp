#include "ui/kit/GumPopoverModel.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace velmora {

GumPopoverModel::GumPopoverModel(QObject* parent) : QObject(parent) {
    // Another application taking the focus closes the menu, as a click
    // outside does: that click never reaches this application.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (open_ && state != Qt::ApplicationActive) emit dismissed();
    });
}

GumPopoverModel::~GumPopoverModel() {
    hide();
}

void GumPopoverModel::setWindow(QQuickWindow* window) {
    if (window == window_) return;
    hide();
    window_ = window;
    emit windowChanged();
    if (open_) show();
}

void GumPopoverModel::setControl(QQuickItem* control) {
    if (control == control_) return;
    control_ = control;
    emit controlChanged();
    if (open_) place();
}

void GumPopoverModel::setOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    if (open_)
        show();
    else
        hide();
    emit openChanged();
}

void GumPopoverModel::setLeading(bool leading) {
    if (leading == leading_) return;
    leading_ = leading;
    emit leadingChanged();
    if (open_) place();
}

void GumPopoverModel::setContentWidth(qreal width) {
    if (qFuzzyCompare(width, contentWidth_)) return;
    contentWidth_ = width;
    emit contentSizeChanged();
    if (open_) place();
}

void GumPopoverModel::setContentHeight(qreal height) {
    if (qFuzzyCompare(height, contentHeight_)) return;
    contentHeight_ = height;
    emit contentSizeChanged();
    if (open_) place();
}

namespace {

// A hidden window lays nothing out: its rows and columns are measured here,
// innermost first, so that the window opens at its size and not one frame
// later.
void layOut(QQuickItem* item) {
    for (QQuickItem* child : item->childItems())
        layOut(child);
    item->ensurePolished();
}

} // namespace

void GumPopoverModel::show() {
    if (!window_ || !control_ || !control_->window()) return;
    window_->setTransientParent(control_->window());
    // The mask reaches only a window that the platform already has.
    window_->create();
    // The menu neither outlives its control's window on the screen nor
    // stays behind when that window is dragged away.
    QWindow* owner = control_->window();
    const auto dismiss = [this] {
        if (open_) emit dismissed();
    };
    controlWindow_ = {
        connect(owner, &QWindow::visibleChanged, this, [dismiss](bool shown) {
            if (!shown) dismiss();
        }),
        connect(owner, &QWindow::xChanged, this, dismiss),
        connect(owner, &QWindow::yChanged, this, dismiss),
    };
    // Each pass may change sizes that the enclosing items follow.
    for (int pass = 0; pass < 8; ++pass) {
        const QSizeF before(contentWidth_, contentHeight_);
        layOut(window_->contentItem());
        if (QSizeF(contentWidth_, contentHeight_) == before) break;
    }
    place();
    qGuiApp->installEventFilter(this);
    window_->show();
}

void GumPopoverModel::hide() {
    qGuiApp->removeEventFilter(this);
    for (const QMetaObject::Connection& connection : std::as_const(controlWindow_))
        disconnect(connection);
    controlWindow_.clear();
    if (!window_ || !window_->isVisible()) return;
    // Where the menu took the keyboard focus, it goes back to the window the
    // menu came from.
    const bool hadFocus = QGuiApplication::focusWindow() == window_;
    window_->hide();
    QWindow* owner = window_->transientParent();
    if (hadFocus && owner && owner->isVisible()) owner->requestActivate();
}

QRectF GumPopoverModel::controlRect() const {
    if (!control_) return {};
    return QRectF(control_->mapToGlobal(QPointF(0, 0)), control_->size());
}

void GumPopoverModel::place() {
    if (!window_ || !control_ || !control_->window()) return;
    const QRectF control = controlRect();
    QScreen* screen = QGuiApplication::screenAt(control.center().toPoint());
    if (!screen) screen = control_->window()->screen();
    const PopoverPlacement placement =
        placePopover(control, QSizeF(contentWidth_, contentHeight_), screen->availableGeometry(),
                     leading_ ? PopoverPlacement::Alignment::leading
                              : PopoverPlacement::Alignment::centred);
    window_->setScreen(screen);
    window_->setGeometry(placement.frame);
    window_->setMask(popoverMask(placement));
    const bool changed = placement.arrowX != placement_.arrowX ||
                         placement.above != placement_.above ||
                         placement.bodyHeight != placement_.bodyHeight;
    placement_ = placement;
    if (changed) emit placementChanged();
}

bool GumPopoverModel::eventFilter(QObject* watched, QEvent* event) {
    auto* target = qobject_cast<QWindow*>(watched);
    if (!target || !open_) return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
        emit dismissed();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin: {
        const QPointF global = static_cast<QSinglePointEvent*>(event)->globalPosition();
        const bool inside = window_ && window_->isVisible() &&
                            QRectF(window_->geometry()).contains(global);
        // The control's own press is its own: a dropdown's button closes
        // its menu by toggling it.
        if (!inside && !controlRect().contains(global)) emit dismissed();
        return false;
    }
    default:
        return false;
    }
}

} // namespace velmora
