// One start of a program guarded by the single-instance lock. The first copy prints "FIRST" and
// then "FRONT" for every request to come forward; a later copy asks the first to come forward,
// prints "SECOND" and ends with 0 (3 when the first could not be told).
#include <QCoreApplication>
#include <cstdio>

#include "platform/desktop/single_instance.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    platform::SingleInstance guard(QStringLiteral("hourGlint"), folder);
    if (!guard.IsFirst()) {
        const bool told = guard.NotifyFirst();
        std::printf("SECOND\n");
        std::fflush(stdout);
        return told ? 0 : 3;
    }
    QObject::connect(&guard, &platform::SingleInstance::BringToFrontRequested, [] {
        std::printf("FRONT\n");
        std::fflush(stdout);
    });
    std::printf("FIRST\n");
    std::fflush(stdout);
    return app.exec();
}
