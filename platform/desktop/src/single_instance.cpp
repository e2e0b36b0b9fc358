#include "platform/desktop/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>

namespace platform {
namespace {

// The one request a later copy may send.
constexpr char kBringToFront[] = "bring-to-front\n";

// How long a later copy keeps trying while the first copy is still starting its socket.
constexpr int kConnectPatienceMs = 3000;

// Whether a lock that could not be taken may be opened by this user at all. A lock file that
// exists but cannot be read (left by another user) looks held to the lock, and its holder
// could never be asked to come forward.
bool MayOpen(const QString& path, QLockFile::LockError error) {
    if (error == QLockFile::PermissionError)
        return false;
    const QByteArray name = QFile::encodeName(path);
    return ::access(name.constData(), R_OK | W_OK) == 0 || errno != EACCES;
}

}  // namespace

SingleInstance::SingleInstance(const QString& name, const QString& folder, QObject* parent) : QObject(parent) {
    QString dir = folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : folder;
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    base_ = QDir(dir).filePath(name);
    lock_ = std::make_unique<QLockFile>(LockPath());
    // A lock is stale only when the copy that holds it is gone, however old it is.
    lock_->setStaleLockTime(0);
    first_ = lock_->tryLock(0);
    if (!first_ && lock_->error() == QLockFile::UnknownError) {
        // The folder cannot hold the lock at all: start as the only copy rather than not at all.
        first_ = true;
    }
    if (!first_ && !MayOpen(LockPath(), lock_->error()))
        failure_ = QStringLiteral("The lock file %1 cannot be opened: permission denied.").arg(LockPath());
    if (first_)
        Listen();
}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close();
    if (lock_ && lock_->isLocked())
        lock_->unlock();
}

QString SingleInstance::LockPath() const { return base_ + ".lock"; }
QString SingleInstance::SocketPath() const { return base_ + ".socket"; }

void SingleInstance::Listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left behind belongs to a copy that is gone.
    QLocalServer::removeServer(SocketPath());
    if (!server_->listen(SocketPath()))
        return;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray request = socket->readLine(64);
            if (request == kBringToFront)
                emit BringToFrontRequested();
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::NotifyFirst() {
    if (first_)
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kConnectPatienceMs) {
        QLocalSocket socket;
        socket.connectToServer(SocketPath());
        if (socket.waitForConnected(500)) {
            socket.write(kBringToFront);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.waitForDisconnected(1000);
            return sent;
        }
        QThread::msleep(50);
    }
    return false;
}

}  // namespace platform
