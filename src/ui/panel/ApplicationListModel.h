#pragma once

#include "platform/ApplicationChooser.h"

#include <QAbstractListModel>
#include <QImage>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <vector>

namespace velmora {

// The chooser's list: the installed applications sorted by name, case and
// accents aside, narrowed to those whose name contains the search text
// (case and accents aside).
class ApplicationListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the panel owns the list")
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)

public:
    // IconRole is the icon's image, null when the theme has none.
    enum Role { NameRole = Qt::UserRole + 1, IconRole, PathRole };

    explicit ApplicationListModel(QObject* parent = nullptr);

    // Entries without a name are left out.
    void setApplications(std::vector<InstalledApplication> applications);

    QString filter() const { return filter_; }
    void setFilter(const QString& filter);

    // The entry file shown at that row; empty outside the list.
    Q_INVOKABLE QString pathAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void filterChanged();

private:
    void select();

    std::vector<InstalledApplication> all_; // sorted
    std::vector<const InstalledApplication*> shown_;
    QString filter_;
    mutable std::map<QString, QImage> icons_; // by icon name, loaded when first shown
};

} // namespace velmora
