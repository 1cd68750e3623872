// One Tessel per user: an exclusive lock on the file "Table_unique_instance_3169" in the
// runtime folder, held for the life of the process.
#pragma once

#include <string>

class SingleInstance {
public:
    static constexpr const char* kLockName = "Table_unique_instance_3169";

    // folder: where the lock file lives (the runtime folder).
    explicit SingleInstance(const std::string& folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process holds the lock; false when another one does (or the lock file
    // cannot be opened, which also means we cannot tell: then we run anyway).
    bool first() const { return m_first; }

private:
    int m_fd = -1;
    bool m_first = true;
};
