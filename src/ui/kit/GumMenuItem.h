#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace velmora {

// One entry of a drawn menu. Actions are empty functions when absent.
struct GumMenuItem {
    enum class Kind { action, header, separator };

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::action;
    QString title;
    std::optional<QImage> icon;
    // A symbol image name, shown instead of `icon` when present.
    std::optional<QString> symbol;
    bool checked = false;
    bool playing = false;
    bool enabled = true;
    // The keyboard shortcut's text shown at the row's end, such as "Ctrl+Q".
    QString shortcut;
    // A non-empty list makes the row expandable instead of actionable.
    QList<GumMenuItem> children;
    std::function<void()> onDelete;
    std::function<void()> action;

    static GumMenuItem header(const QString& title) {
        GumMenuItem item;
        item.kind = Kind::header;
        item.title = title;
        return item;
    }
    static GumMenuItem separator() {
        GumMenuItem item;
        item.kind = Kind::separator;
        return item;
    }
};

} // namespace velmora
