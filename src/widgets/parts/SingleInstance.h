#pragma once
#include <QLockFile>
#include <QString>
#include <memory>

// Refuses a second running copy: a lock file that the system releases when the process ends or dies.
class SingleInstance {
public:
    explicit SingleInstance(const QString &lockFilePath);
    // True when this process now holds the lock; false while another live process holds it.
    bool tryLock();
    // After a refused tryLock: true when another live process holds the lock, false when the lock file
    // could not be made at all (an unwritable folder).
    bool heldElsewhere() const;

private:
    std::unique_ptr<QLockFile> lock;
};
