/*
 * Reads the user SID from a process's access token and uses it three ways: as text, to compare
 * another process's user with this one's, and to build a descriptor whose one entry names that
 * user. When a system call fails, the caller gets an empty value, false or a null descriptor.
 */
#include "UserSid.h"

#include <sddl.h>

#include "Handle.h"

namespace forms {
namespace {

// The TOKEN_USER of process, in the bytes that hold it; empty on failure.
std::vector<unsigned char> TokenUserOf(HANDLE process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
    Handle token(raw);
    DWORD size = 0;
    // With no buffer this call can only report the size needed. The SID lies behind the TOKEN_USER
    // in the same block, so sizeof(TOKEN_USER) would be too small.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<unsigned char> bytes(size);
    if (!GetTokenInformation(token.get(), TokenUser, bytes.data(), size, &size)) return {};
    return bytes;
}

// The result points into tokenUser's own bytes: the vector must be non-empty, and must outlive the
// pointer unresized.
PSID SidOf(std::vector<unsigned char>& tokenUser) { return reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid; }

}  // namespace

std::wstring ThisUserSid() {
    std::vector<unsigned char> user = TokenUserOf(GetCurrentProcess());
    if (user.empty()) return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(SidOf(user), &text)) return {};
    std::wstring sid = text;
    LocalFree(text);
    return sid;
}

bool IsThisUsersProcess(ULONG pid) {
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.ok()) return false;
    std::vector<unsigned char> theirs = TokenUserOf(process.get());
    std::vector<unsigned char> ours = TokenUserOf(GetCurrentProcess());
    // The empty tests come first because SidOf reads through data().
    return !theirs.empty() && !ours.empty() && EqualSid(SidOf(theirs), SidOf(ours));
}

OwnerOnly::OwnerOnly() {
    const std::wstring sid = ThisUserSid();
    if (sid.empty()) return;
    // Protected, full access for this user alone.
    const std::wstring sddl = L"D:P(A;;GA;;;" + sid + L")";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr)) {
        descriptor_ = nullptr;
        return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
}

OwnerOnly::~OwnerOnly() {
    if (descriptor_) LocalFree(descriptor_);
}

}  // namespace forms
