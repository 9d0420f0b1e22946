#pragma once

#include "ui/panel/BalanceFader.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class UserDefaults;

// One output volume of the main panel: its icon, which mutes and unmutes it
// (remembering the volume under storageKey + ".premute"), and its fader. The
// owner calls refresh() when the bound volume changes.
class VolumeRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the panel makes its volume rows")
    Q_PROPERTY(QString icon READ icon CONSTANT)
    Q_PROPERTY(QString storageKey READ storageKey CONSTANT)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(velmora::BalanceFader* fader READ fader CONSTANT)

public:
    VolumeRowModel(QString icon, QString storageKey, ViewBinding<float> value,
                   UserDefaults& defaults, QObject* parent = nullptr);

    QString icon() const { return icon_; }
    QString storageKey() const { return storageKey_; }
    bool muted() const;
    BalanceFader* fader() { return &fader_; }

    Q_INVOKABLE void toggleMute();
    void refresh();

signals:
    void changed();

private:
    QString icon_;
    QString storageKey_;
    ViewBinding<float> value_;
    UserDefaults& defaults_;
    BalanceFader fader_;
};

} // namespace velmora
