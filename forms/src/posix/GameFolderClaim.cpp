#include "GameFolderClaim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "FileDescriptor.h"
#include "forms/FolderClaim.h"

namespace forms {

const char kAlreadyRunningMessage[] = "このフォルダーでは ぬも がもう動いています";

namespace {

// The answer a running copy gives once it has taken the request to come forward.
constexpr char kComingForward = '1';

struct SocketAddress {
    sockaddr_un address{};
    socklen_t length = 0;
    bool abstract = false;
};

// The user's runtime folder, when it is a folder of this user's that nobody else may enter:
// a name there cannot be taken by another user first, as one in the abstract namespace can.
std::optional<std::string> PrivateRuntimeFolder() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || dir[0] != '/') return std::nullopt;
    struct stat st;
    if (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return std::nullopt;
    return std::string(dir);
}

// Where the holder of the folder listens: a socket file in the runtime folder, else a name
// in the abstract namespace, which is no file and goes with the process.
std::vector<SocketAddress> Addresses(const std::string& name) {
    std::vector<SocketAddress> addresses;
    if (auto folder = PrivateRuntimeFolder()) {
        const std::string path = *folder + "/" + name;
        SocketAddress a;
        if (path.size() < sizeof a.address.sun_path) {
            a.address.sun_family = AF_UNIX;
            std::memcpy(a.address.sun_path, path.c_str(), path.size() + 1);
            a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
            addresses.push_back(a);
        }
    }
    SocketAddress a;
    a.abstract = true;
    a.address.sun_family = AF_UNIX;
    std::memcpy(a.address.sun_path + 1, name.data(), std::min(name.size(), sizeof a.address.sun_path - 1));
    a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                      std::min(name.size(), sizeof a.address.sun_path - 1));
    addresses.push_back(a);
    return addresses;
}

// Only a process of this very user counts, on either end.
bool PeerIsThisUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer &&
           peer.uid == ::getuid();
}

// Asks the copy that holds the folder to come to the front; false when it cannot be
// reached, is another user's, or does not answer in time (it is stuck).
bool AskToComeForward(const std::string& name) {
    using Clock = std::chrono::steady_clock;
    const std::vector<SocketAddress> addresses = Addresses(name);
    // The holder begins to listen a moment after it has claimed the folder.
    const auto giveUp = Clock::now() + std::chrono::seconds(2);
    for (;;) {
        for (const SocketAddress& a : addresses) {
            FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            if (fd.get() < 0) return false;
            if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0) continue;
            if (!PeerIsThisUser(fd.get())) return false;
            const auto deadline = Clock::now() + std::chrono::seconds(5);
            for (;;) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) return false;
                pollfd p{fd.get(), POLLIN, 0};
                const int ready = ::poll(&p, 1, static_cast<int>(left));
                if (ready < 0 && errno == EINTR) continue;
                if (ready <= 0) return false;
                char answer = 0;
                const ssize_t got = ::read(fd.get(), &answer, 1);
                if (got < 0 && errno == EINTR) continue;
                return got == 1 && answer == kComingForward;
            }
        }
        if (Clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

struct GameFolderClaim::Listener {
    int socket = -1;
    int wake[2] = {-1, -1};
    std::string socketFile;  // to remove at the end; empty for an abstract name
    std::function<void()> comeForward;
    std::thread thread;

    ~Listener() {
        if (thread.joinable()) {
            const char stop = 0;
            while (::write(wake[1], &stop, 1) < 0 && errno == EINTR) {
            }
            thread.join();
        }
        if (!socketFile.empty()) ::unlink(socketFile.c_str());
        for (int fd : {socket, wake[0], wake[1]})
            if (fd >= 0) ::close(fd);
    }

    void Serve() {
        for (;;) {
            pollfd p[2] = {{socket, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (p[1].revents != 0) return;
            if ((p[0].revents & POLLIN) == 0) continue;
            FileDescriptor asking(::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC));
            if (asking.get() < 0) continue;
            // Another user is not answered: it can neither raise this game nor learn it runs.
            if (!PeerIsThisUser(asking.get())) continue;
            comeForward();
            (void)::send(asking.get(), &kComingForward, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }

    // False when nothing listens; the game runs all the same, and a second copy says in a
    // box that this one runs.
    bool Start(const std::string& name) {
        if (::pipe2(wake, O_CLOEXEC) != 0) return false;
        for (const SocketAddress& a : Addresses(name)) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return false;
            // This copy holds the folder, so a socket file of that name is one a copy that
            // was killed left.
            if (!a.abstract) ::unlink(a.address.sun_path);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) == 0 && ::listen(fd, 8) == 0) {
                socket = fd;
                if (!a.abstract) socketFile = a.address.sun_path;
                break;
            }
            ::close(fd);
        }
        if (socket < 0) return false;
        thread = std::thread([this] { Serve(); });
        return true;
    }
};

GameFolderClaim::GameFolderClaim(const std::string& folder, std::function<void()> comeForward)
    : claim_(std::make_unique<FolderClaim>(folder)) {
    switch (claim_->state()) {
        case FolderClaim::Unknown: outcome_ = Unclaimed; break;
        case FolderClaim::Taken:
            outcome_ = AskToComeForward(claim_->Name()) ? Forwarded : Unreachable;
            claim_.reset();
            break;
        case FolderClaim::Held: {
            outcome_ = Held;
            auto listener = std::make_unique<Listener>();
            listener->comeForward = std::move(comeForward);
            if (listener->Start(claim_->Name())) listener_ = std::move(listener);
            break;
        }
    }
}

GameFolderClaim::~GameFolderClaim() {
    // The listener goes first: no second copy is told "1" by a copy that no longer holds.
    listener_.reset();
    claim_.reset();
}

}  // namespace forms
