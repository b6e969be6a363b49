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

private:
    std::unique_ptr<QLockFile> lock;
};
