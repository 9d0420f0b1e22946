/*
 * Flattens a two-level tree of items into rows and serves them to a view by role. items_ holds the
 * items, expanded_ the ids of the opened ones, and rows_ points into items_, so the rows must be
 * rebuilt after a change to either. A tap checks its row first, then toggles the expansion or runs
 * the item's callback and asks for dismissal. Row changes happen between the list model's begin
 * and end calls, which keeps attached views in step.
 */
#include "ui/kit/GumMenuModel.h"

namespace velmora {

GumMenuModel::GumMenuModel(QObject* parent) : QAbstractListModel(parent) {}

void GumMenuModel::setItems(const QList<GumMenuItem>& items) {
    beginResetModel();
    items_ = items;
    QSet<QUuid> present;
    for (const GumMenuItem& item : items_) {
        present.insert(item.id);
        for (const GumMenuItem& child : item.children)
            present.insert(child.id);
    }
    // Items are matched by id, so an item built anew with a fresh id counts as new and starts
    // collapsed.
    expanded_.intersect(present);
    rebuildRows();
    endResetModel();
    emit countChanged();
}

void GumMenuModel::rebuildRows() {
    rows_.clear();
    for (const GumMenuItem& item : items_) {
        // The pointer is good only until items_ is next replaced.
        rows_.append({&item, 0});
        // An expanded item A with two children, followed by B, gives four rows with indents 0, 16,
        // 16 and 0.
        if (item.kind == GumMenuItem::Kind::action && expanded_.contains(item.id))
            for (const GumMenuItem& child : item.children)
                rows_.append({&child, kChildIndent});
    }
}

// Gives null for a row outside the list, so callers can pass on a view's row unchecked.
const GumMenuItem* GumMenuModel::itemAt(int row) const {
    return row >= 0 && row < rows_.size() ? rows_[row].item : nullptr;
}

int GumMenuModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row, and rows have no rows below them in the
    // model.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant GumMenuModel::data(const QModelIndex& index, int role) const {
    const GumMenuItem* item = itemAt(index.row());
    if (!item) return {};
    switch (role) {
    case KindRole:
        return int(item->kind);
    case TitleRole:
        return item->title;
    case SymbolRole:
        return item->symbol.value_or(QString());
    case IconRole:
        return item->icon.value_or(QImage());
    case HasIconRole:
        return item->symbol.has_value() || item->icon.has_value();
    case CheckedRole:
        return item->checked;
    case PlayingRole:
        return item->playing;
    case EnabledRole:
        return item->enabled;
    case ExpandableRole:
        return !item->children.isEmpty();
    case ExpandedRole:
        return expanded_.contains(item->id);
    case DeletableRole:
        return bool(item->onDelete);
    case IndentRole:
        return rows_[index.row()].indent;
    case ShortcutRole:
        return item->shortcut;
    }
    return {};
}

QHash<int, QByteArray> GumMenuModel::roleNames() const {
    return {
        {KindRole, "kind"},         {TitleRole, "title"},         {SymbolRole, "symbol"},
        {IconRole, "icon"},         {HasIconRole, "hasIcon"},     {CheckedRole, "checked"},
        {PlayingRole, "playing"},   {EnabledRole, "enabled"},     {ExpandableRole, "expandable"},
        {ExpandedRole, "expanded"}, {DeletableRole, "deletable"}, {IndentRole, "indent"},
        {ShortcutRole, "shortcut"}};
}

void GumMenuModel::tap(int row) {
    const GumMenuItem* item = itemAt(row);
    if (!item || item->kind != GumMenuItem::Kind::action || !item->enabled) return;
    if (!item->children.isEmpty()) {
        toggleExpanded(row);
        return;
    }
    // The action may rebuild this menu, so it runs from a copy.
    const std::function<void()> action = item->action;
    if (action) action();
    emit dismissRequested();
}

// Called from tap, which has already checked that the row exists and has children, so neither is
// checked here.
void GumMenuModel::toggleExpanded(int row) {
    const GumMenuItem* item = rows_[row].item;
    const bool expanding = !expanded_.contains(item->id);
    // Only top-level items show their children; a child's own children
    // never appear.
    const bool topLevel = rows_[row].indent == 0;
    // For row 2 with three children the affected rows are 3 to 5.
    const int first = row + 1, last = row + int(item->children.size());
    if (topLevel) {
        if (expanding)
            beginInsertRows({}, first, last);
        else
            beginRemoveRows({}, first, last);
    }
    // rebuildRows reads expanded_, so the set has to change before the rows are rebuilt.
    if (expanding)
        expanded_.insert(item->id);
    else
        expanded_.remove(item->id);
    if (topLevel) {
        rebuildRows();
        if (expanding)
            endInsertRows();
        else
            endRemoveRows();
        emit countChanged();
    }
    // The tapped row keeps its index, since its children come after it. For a nested row this is
    // the only signal, as no rows appear or go.
    emit dataChanged(index(row), index(row), {ExpandedRole});
}

void GumMenuModel::deleteTap(int row) {
    const GumMenuItem* item = itemAt(row);
    if (!item || item->kind != GumMenuItem::Kind::action || !item->enabled || !item->onDelete)
        return;
    // Copied as in tap: the callback may replace the items and so destroy the function while it
    // runs.
    const std::function<void()> onDelete = item->onDelete;
    onDelete();
    emit dismissRequested();
}

void GumMenuModel::collapseAll() {
    if (expanded_.isEmpty()) return;
    beginResetModel();
    expanded_.clear();
    rebuildRows();
    endResetModel();
    emit countChanged();
}

} // namespace velmora
