/*
 * Builds a menu whose three actions forward to this object's signals, and retitles them when the
 * language setting changes. The drawn form of the menu is derived from the same actions, so
 * choosing an entry in either form takes the same path.
 */
#include "app/MenuBarShortcuts.h"

#include "settings/AppSettings.h"

namespace velmora {

// The settings are kept by reference and must outlive this object.
MenuBarShortcuts::MenuBarShortcuts(const AppSettings& settings, QObject* parent)
    : QObject(parent), appSettings_(settings) {
    settings_.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    quit_.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    menu_.addAction(&open_);
    menu_.addSeparator();
    menu_.addAction(&settings_);
    menu_.addSeparator();
    menu_.addAction(&quit_);
    connect(&open_, &QAction::triggered, this, &MenuBarShortcuts::openMainRequested);
    connect(&settings_, &QAction::triggered, this, &MenuBarShortcuts::openSettingsRequested);
    connect(&quit_, &QAction::triggered, this, &MenuBarShortcuts::quitRequested);
    connect(&settings, &AppSettings::languageChanged, this, &MenuBarShortcuts::translate);
    // The actions are created without text, so this gives them their first titles.
    translate();
}

QList<GumMenuItem> MenuBarShortcuts::menuItems() {
    QList<GumMenuItem> items;
    for (QAction* action : menu_.actions()) {
        if (action->isSeparator()) {
            items.append(GumMenuItem::separator());
            continue;
        }
        GumMenuItem item;
        // Titles are read at the time of the call; a list fetched before a language change has to
        // be fetched again.
        item.title = action->text();
        item.shortcut = action->shortcut().toString(QKeySequence::NativeText);
        // Captures a pointer to a member action, so the item must not be triggered after this
        // object is gone.
        item.action = [action] { action->trigger(); };
        items.append(item);
    }
    return items;
}

void MenuBarShortcuts::translate() {
    open_.setText(appSettings_.t(QStringLiteral("Ouvrir Velmora")));
    settings_.setText(appSettings_.t(QStringLiteral("Réglages…")));
    quit_.setText(appSettings_.t(QStringLiteral("Quitter Velmora")));
}

} // namespace velmora
