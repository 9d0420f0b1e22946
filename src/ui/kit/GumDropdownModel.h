#pragma once

#include "ui/kit/GumMenuModel.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The behaviour of a compact pop-up button choosing one of (tag, label)
// options: the label it shows, and the menu it opens with the current
// option checked. Choosing an option reports its tag through `picked` and
// closes the menu.
class GumDropdownModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A list of {tag, label} objects.
    Q_PROPERTY(QVariantList options READ options WRITE setOptions NOTIFY optionsChanged)
    Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY currentChanged)
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)
    Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY openChanged)
    Q_PROPERTY(velmora::GumMenuModel* menu READ menu CONSTANT)

public:
    struct Option {
        QString tag;
        QString label;
    };

    explicit GumDropdownModel(QObject* parent = nullptr);

    QVariantList options() const;
    void setOptions(const QVariantList& options);
    void setOptions(const QList<Option>& options);
    QString current() const { return current_; }
    void setCurrent(const QString& current);
    // The label of the first option with the current tag; else the first
    // option's; with no options, empty.
    QString label() const;
    bool isOpen() const { return open_; }
    void setOpen(bool open);
    GumMenuModel* menu() { return &menu_; }

    Q_INVOKABLE void toggle() { setOpen(!open_); }

signals:
    void optionsChanged();
    void currentChanged();
    void labelChanged();
    void openChanged();
    void picked(const QString& tag);

private:
    void rebuildMenu();

    QList<Option> options_;
    QString current_;
    bool open_ = false;
    GumMenuModel menu_;
};

} // namespace velmora
