#pragma once

#include <sys/fsuid.h>
#include <sys/types.h>

namespace tavrel::test {

/**
 * Runs the calling thread under another file-system identity (Linux: per thread), so that
 * root, who may open anything, meets the permission check of an ordinary user.
 */
class FsIdentity {
public:
    FsIdentity(uid_t uid, gid_t gid) {
        ::setfsgid(gid);
        ::setfsuid(uid);
    }
    ~FsIdentity() {
        ::setfsuid(0);
        ::setfsgid(0);
    }
    FsIdentity(const FsIdentity&) = delete;
    FsIdentity& operator=(const FsIdentity&) = delete;
};

}  // namespace tavrel::test
