/*
 * Holds the full sorted list in all_ and the rows on display in shown_, which points into it.
 * Setting the applications or the filter runs select(), which rebuilds the rows inside a model
 * reset. data() loads icons on demand and keeps them by name, so they outlast both kinds of
 * change.
 */
#include "ui/panel/ApplicationListModel.h"

#include "ui/panel/DesktopIcon.h"

#include <QCollator>
#include <algorithm>

namespace velmora {

namespace {

// Lower case without combining marks, so "eve" finds "Ève".
QString folded(const QString& text) {
    // Form D splits an accented letter into its base and a combining mark: "Ève" becomes E, grave
    // accent, v, e. Dropping the mark and folding the case leaves "eve".
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing) out += c.toCaseFolded();
    return out;
}

// Twice the 24-point row icon, for dense screens; views scale it.
constexpr int kIconPixels = 48;

QImage loadIcon(const QString& nameOrPath) {
    const QIcon icon = desktopIcon(nameOrPath);
    return icon.isNull() ? QImage() : icon.pixmap(kIconPixels, kIconPixels).toImage();
}

} // namespace

ApplicationListModel::ApplicationListModel(QObject* parent) : QAbstractListModel(parent) {}

void ApplicationListModel::setApplications(std::vector<InstalledApplication> applications) {
    std::erase_if(applications,
                  [](const InstalledApplication& a) { return a.name.trimmed().isEmpty(); });
    // Folded first: without ICU the collator compares code points, which
    // would put "zoom" before "Audacity" and "Ève" after both.
    QCollator collator;
    // The sort is stable, so entries whose names fold to the same text keep the order they came
    // in.
    std::stable_sort(applications.begin(), applications.end(),
                     [&](const InstalledApplication& a, const InstalledApplication& b) {
                         return collator.compare(folded(a.name), folded(b.name)) < 0;
                     });
    // Replacing the list invalidates the pointers in shown_, so select() must follow directly. Any
    // other change to all_ needs the same.
    all_ = std::move(applications);
    select();
}

void ApplicationListModel::setFilter(const QString& filter) {
    if (filter == filter_) return;
    filter_ = filter;
    select();
    emit filterChanged();
}

void ApplicationListModel::select() {
    beginResetModel();
    shown_.clear();
    // The search text is folded like the names, or "È" would find nothing. A filter of blanks
    // trims to nothing, which every name contains, so the whole list shows.
    const QString wanted = folded(filter_.trimmed());
    for (const InstalledApplication& a : all_)
        if (folded(a.name).contains(wanted)) shown_.push_back(&a);
    endResetModel();
}

QString ApplicationListModel::pathAt(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    return shown_[std::size_t(row)]->path;
}

int ApplicationListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent counts none.
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant ApplicationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const InstalledApplication& a = *shown_[std::size_t(index.row())];
    switch (role) {
    case NameRole: return a.name;
    case IconRole: {
        auto it = icons_.find(a.icon);
        // A null image is stored too, so an icon that was not found is not searched for again.
        if (it == icons_.end()) it = icons_.emplace(a.icon, loadIcon(a.icon)).first;
        return it->second;
    }
    case PathRole: return a.path;
    default: return {};
    }
}

QHash<int, QByteArray> ApplicationListModel::roleNames() const {
    return {{NameRole, "name"}, {IconRole, "icon"}, {PathRole, "path"}};
}

} // namespace velmora
