#include "widgets/parts/SingleInstance.h"

SingleInstance::SingleInstance(const QString &lockFilePath) : lock(std::make_unique<QLockFile>(lockFilePath))
{
    // A lock left by a process that no longer runs is stale whatever its age.
    lock->setStaleLockTime(0);
}

bool SingleInstance::tryLock() { return lock->tryLock(0); }

bool SingleInstance::heldElsewhere() const { return lock->error() == QLockFile::LockFailedError; }
