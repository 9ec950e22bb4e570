#pragma once
// Caps the size of files this process writes for the lifetime of the object,
// as a full disk would: a write beyond it fails (EFBIG, "File too large",
// where a full disk gives ENOSPC) instead of raising SIGXFSZ. The handler
// and the limit before are put back afterwards. Processes started while it
// holds inherit the limit.
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace testing_support {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ignoring_ = sigaction(SIGXFSZ, &ignore, &previousHandler_) == 0;
        if (!ignoring_ || getrlimit(RLIMIT_FSIZE, &previous_) != 0)
            return;
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        limited_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        if (limited_) {
            EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &previous_), 0) << "the file size limit could not be lifted";
        }
        if (ignoring_)
            sigaction(SIGXFSZ, &previousHandler_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // Whether the limit holds (a test stops if it could not be set).
    bool Active() const { return limited_; }

private:
    struct sigaction previousHandler_ {};
    rlimit previous_ {};
    bool ignoring_ = false;
    bool limited_ = false;
};

} // namespace testing_support
