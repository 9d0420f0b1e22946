/*
 * Holds a list of tagged options, the current tag and an open flag, and mirrors the options into
 * an owned menu. A change to the options or the tag rebuilds the menu's items before any signal
 * goes out. A tapped row emits its tag, and the menu's dismissal then closes the dropdown. The tag
 * itself changes only through setCurrent, so the owner decides whether to accept a pick.
 */
#include "ui/kit/GumDropdownModel.h"

#include <QVariantMap>

namespace velmora {

GumDropdownModel::GumDropdownModel(QObject* parent) : QObject(parent) {
    connect(&menu_, &GumMenuModel::dismissRequested, this, [this] { setOpen(false); });
}

QVariantList GumDropdownModel::options() const {
    QVariantList list;
    for (const Option& option : options_)
        list.append(QVariantMap{{"tag", option.tag}, {"label", option.label}});
    return list;
}

void GumDropdownModel::setOptions(const QVariantList& options) {
    QList<Option> parsed;
    for (const QVariant& value : options) {
        const QVariantMap map = value.toMap();
        parsed.append({map.value("tag").toString(), map.value("label").toString()});
    }
    setOptions(parsed);
}

void GumDropdownModel::setOptions(const QList<Option>& options) {
    // The label depends on both the options and the tag, so it is compared before and after. With
    // tag b, replacing a: One, b: Two by a: One alone changes it from Two to One.
    const QString before = label();
    options_ = options;
    rebuildMenu();
    emit optionsChanged();
    if (label() != before) emit labelChanged();
}

void GumDropdownModel::setCurrent(const QString& current) {
    if (current == current_) return;
    const QString before = label();
    current_ = current;
    rebuildMenu();
    emit currentChanged();
    if (label() != before) emit labelChanged();
}

QString GumDropdownModel::label() const {
    for (const Option& option : options_)
        if (option.tag == current_) return option.label;
    return options_.isEmpty() ? QString() : options_.first().label;
}

void GumDropdownModel::setOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    if (open_) menu_.collapseAll();
    emit openChanged();
}

void GumDropdownModel::rebuildMenu() {
    QList<GumMenuItem> items;
    for (const Option& option : options_) {
        GumMenuItem item;
        item.title = option.label;
        item.checked = option.tag == current_;
        // The tag is copied into the action, because options_ may be replaced before the row is
        // tapped.
        item.action = [this, tag = option.tag] { emit picked(tag); };
        items.append(item);
    }
    menu_.setItems(items);
}

} // namespace velmora
