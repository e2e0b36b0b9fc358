#pragma once
// The screen of the probes that show windows at a given scale, started as
//   <probe> <scale> <folder for pictures>
// Qt's offscreen platform with one 1280 x 800 screen, scaled by QT_SCALE_FACTOR. Make it before
// the QApplication and keep it while the application lives. The platform reads its options as
// Latin-1: the screen's file is named relative to a working folder of the probe's own, whatever
// script the build folder's path is in (the folder given is made absolute first).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>

namespace probe {

class ProbeScreen {
public:
    ProbeScreen(int argc, char** argv) {
        if (argc != 3) {
            std::fprintf(stderr, "usage: %s <scale> <folder>\n", argv[0]);
            return;
        }
        scale_ = QString::fromLocal8Bit(argv[1]);
        folder_ = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
        QDir().mkpath(folder_);
        QFile screens(work_.filePath(QStringLiteral("screen.json")));
        if (!work_.isValid() || !screens.open(QIODevice::WriteOnly) || !QDir::setCurrent(work_.path()))
            return;
        screens.write(R"({"screens": [{"name": "probe", "x": 0, "y": 0, "width": 1280, "height": 800}]})");
        screens.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=screen.json");
        qputenv("QT_SCALE_FACTOR", argv[1]);
        ready_ = true;
    }
    // False after a usage message or when the screen could not be set up.
    bool Ready() const { return ready_; }
    const QString& Scale() const { return scale_; }
    const QString& Folder() const { return folder_; }

private:
    QTemporaryDir work_;
    QString scale_;
    QString folder_;
    bool ready_ = false;
};

}  // namespace probe
