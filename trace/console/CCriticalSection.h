// A lock, and a guard that holds it for one scope.
#pragma once

#include <mutex>

// Non-copyable wrapper around a std::mutex, which is not recursive: a thread that locks it twice
// deadlocks.
class CCriticalSection {
public:
    CCriticalSection() = default;
    virtual ~CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};

// Locks the section on construction and unlocks it on destruction. The pointer must be non-null
// and must outlive the guard.
class CAutoCriticalSection {
public:
    explicit CAutoCriticalSection(CCriticalSection* section) : m_section(section) { m_section->lock(); }
    virtual ~CAutoCriticalSection() { m_section->unlock(); }
    CAutoCriticalSection(const CAutoCriticalSection&) = delete;
    CAutoCriticalSection& operator=(const CAutoCriticalSection&) = delete;

private:
    CCriticalSection* m_section;
};
