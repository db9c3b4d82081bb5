// The lookup-row thread: while a bill fills more than a hundred rows, each key
// that a key-list column takes is posted here instead of being copied on the
// window's thread. The thread gathers the rows those keys need from a copy of
// the key list into a bulk copy of the lookup dataset, and the hand-over gives
// the lookup dataset the gathered rows once the fill ends.
#pragma once

#include "dataset/Variant.h"
#include "forms/MessageThread.h"

#include <QRecursiveMutex>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vk {
class DataSet;
}

// One key posted by a column: the lookup dataset it belongs to ("TC" + field + id), the key and
// the lookup key fields (";"-separated). owner is only compared, never touched by the thread.
struct CdssKey {
    const vk::DataSet *owner = nullptr;
    vk::Variant key;
    QString keyFields;
    vk::Variant extra; // not used
};

class VKCdssKey : public vk::MessageThread {
    Q_OBJECT
public:
    VKCdssKey();
    ~VKCdssKey() override;

    // The fill lock: the window's thread holds it for a fill's copy and its hand-over.
    void Lock();
    void Unlock();

    // Registers the fill of owner: the thread searches a copy of keyList and appends to a copy
    // of owner's rows; owner is closed until the hand-over. True when this call registered.
    bool Register(const vk::DataSet &keyList, vk::DataSet &owner);
    bool HasRegistration() const;
    // Posts a key (copies the record); the thread frees it.
    void PostKey(CdssKey record);
    // Waits until the thread has worked off every key posted before, then owner takes the
    // gathered rows and the registration ends. Without a registration it only waits.
    void HandOver();
    // Ends a registration without handing over (the owner went): the copies are freed.
    void Abandon();

    // Asks the thread to end, wakes it and waits up to ms.
    bool Stop(int ms);
    // Keys the thread has worked off (tests).
    std::uint64_t KeysDone() const;

protected:
    void threadMessage(vk::Message &message) override;

private:
    void take(const CdssKey &record);
    void acknowledge(std::uint64_t wake);

    QRecursiveMutex fillLock_;
    mutable std::mutex regLock_; // the registration, for both threads
    vk::DataSet *owner_ = nullptr;
    std::unique_ptr<vk::DataSet> source_, target_;
    std::uint64_t keysDone_ = 0;

    std::mutex ackLock_;
    std::condition_variable acked_;
    std::uint64_t wakesPosted_ = 0, wakesDone_ = 0;
};

// The program's one lookup-row thread (the main window runs it); null when none runs.
VKCdssKey *CdssKeyThread();
void SetCdssKeyThread(VKCdssKey *thread);
