#include "Version.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << "Velmora " << velmora::kShortVersion << " (" << velmora::kBuildNumber
                        << "): the mixer core is being built; the window comes later.\n";
    return 0;
}
