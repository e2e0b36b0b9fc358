#pragma once
// One running copy of the program per user. The first copy holds a lock file in the user's
// runtime folder (a lock left by a copy that died is taken over) and listens on a local socket
// beside it; a later copy finds the lock held, asks the first copy over the socket to bring its
// windows forward, and ends. A lock file that this user may not open at all is not taken for
// another copy: the guard says so instead.

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

namespace platform {

// What the program needs of the guard; tests of the start-up hand in their own.
class InstanceGuard {
public:
    virtual ~InstanceGuard() = default;
    // True when this copy is the first one (and now holds the lock).
    virtual bool IsFirst() const = 0;
    // From a later copy: asks the first copy to bring its windows forward. True when it was told.
    virtual bool NotifyFirst() = 0;
};

class SingleInstance : public QObject, public InstanceGuard {
    Q_OBJECT
public:
    // `name` names the lock file and the socket ("<name>.lock", "<name>.socket") in `folder`;
    // an empty folder means the user's runtime folder.
    explicit SingleInstance(const QString& name, const QString& folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    bool IsFirst() const override { return first_; }
    bool NotifyFirst() override;
    // Why the lock file could not be taken although no other copy holds it (the user may not
    // open or create it); empty when the lock is held here or by another copy.
    const QString& Failure() const { return failure_; }

    QString LockPath() const;
    QString SocketPath() const;

signals:
    // A later copy asked this one to bring its windows forward.
    void BringToFrontRequested();

private:
    void Listen();
    void OnConnection();

    QString base_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    bool first_ = false;
    QString failure_;
};

}  // namespace platform
