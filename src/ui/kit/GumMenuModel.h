#pragma once

#include "ui/kit/GumMenuItem.h"

#include <QAbstractListModel>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The behaviour of a drawn menu: its items flattened into the rows shown,
// with the children of expanded items right after them (one level only).
// Tapping an expandable row expands or collapses it and keeps the menu
// open; tapping another row runs its action, then asks to be dismissed; the
// delete button runs only the item's `onDelete`, then asks to be dismissed.
// Headers, separators and disabled rows ignore taps.
class GumMenuModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("menus are built in C++")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        TitleRole,
        SymbolRole,
        IconRole,
        HasIconRole,
        CheckedRole,
        PlayingRole,
        EnabledRole,
        ExpandableRole,
        ExpandedRole,
        DeletableRole,
        IndentRole,
        ShortcutRole,
    };
    // The kinds as QML sees them in the `kind` role.
    enum RowKind { Action = int(GumMenuItem::Kind::action), Header, Separator };
    Q_ENUM(RowKind)

    static constexpr int kChildIndent = 16;

    explicit GumMenuModel(QObject* parent = nullptr);

    QList<GumMenuItem> items() const { return items_; }
    // Replaces the items. Expanded items that are still there stay expanded.
    void setItems(const QList<GumMenuItem>& items);
    bool isExpanded(const QUuid& id) const { return expanded_.contains(id); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void tap(int row);
    Q_INVOKABLE void deleteTap(int row);
    // Forgets which items are expanded, as a freshly opened menu does.
    Q_INVOKABLE void collapseAll();

signals:
    void countChanged();
    void dismissRequested();

private:
    struct Row {
        const GumMenuItem* item;
        int indent;
    };
    void rebuildRows();
    void toggleExpanded(int row);
    const GumMenuItem* itemAt(int row) const;

    QList<GumMenuItem> items_;
    QSet<QUuid> expanded_;
    QList<Row> rows_;
};

} // namespace velmora
