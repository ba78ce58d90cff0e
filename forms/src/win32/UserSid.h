#pragma once
// Who runs this process, and whether another process is the same user's.
#include <windows.h>

#include <string>
#include <vector>

namespace forms {

// The user's SID of this process ("S-1-5-21-…"); empty if it cannot be told.
std::wstring ThisUserSid();

// True only when the process pid runs as the same user as this one.
bool IsThisUsersProcess(ULONG pid);

// Security attributes that let only this user at an object: the bytes they point to.
class OwnerOnly {
public:
    OwnerOnly();
    ~OwnerOnly();
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;
    // Null when no such descriptor could be made: the object then gets the default one.
    SECURITY_ATTRIBUTES* get() { return descriptor_ ? &attributes_ : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace forms
