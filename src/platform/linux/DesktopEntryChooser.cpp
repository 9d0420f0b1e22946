#include "platform/linux/DesktopEntryChooser.h"

#include <QFileDialog>

namespace velmora {

std::optional<QString> DesktopEntryChooser::chooseApplication() {
    QFileDialog dialog(nullptr, QString(), QStringLiteral("/usr/share/applications"),
                       QStringLiteral("*.desktop"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choisir"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace velmora
