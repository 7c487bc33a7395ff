#pragma once

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tavrel::test {

/**
 * Runs the whole process, every thread, as another user with another group and no
 * supplementary groups, keeping root as the saved identity to come back to: a program of a
 * user whose account has a group that this session does not. Needs root.
 */
class ProcessIdentity {
public:
    ProcessIdentity(uid_t uid, gid_t gid) {
        const int count = ::getgroups(0, nullptr);
        if (count > 0) {
            groups_.resize(static_cast<std::size_t>(count));
            groups_.resize(static_cast<std::size_t>(::getgroups(count, groups_.data())));
        }
        // The groups first: once the user is not root they can no longer change.
        ok_ = ::setgroups(0, nullptr) == 0 && ::setresgid(-1, gid, -1) == 0 &&
              ::setresuid(-1, uid, -1) == 0;
    }
    ~ProcessIdentity() {
        const bool back = ::setresuid(-1, 0, -1) == 0 && ::setresgid(-1, 0, -1) == 0 &&
                          ::setgroups(groups_.size(), groups_.data()) == 0;
        if (!back) {
            std::abort();  // every test after this one would run as the other user
        }
    }
    ProcessIdentity(const ProcessIdentity&) = delete;
    ProcessIdentity& operator=(const ProcessIdentity&) = delete;

    bool ok() const { return ok_; }

private:
    std::vector<gid_t> groups_;
    bool ok_ = false;
};

}  // namespace tavrel::test
