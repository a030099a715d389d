#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace nivlet::test {

// Stands in for another host at one IPv4 address: a UDP socket and a TCP listener on the same
// port (a system-chosen one), counting every datagram and every connection that reaches them,
// so that no packet a page sends, of any protocol, goes unseen. Connections are closed at once.
class HostListener {
public:
    explicit HostListener(const std::string& address) : address_(address) {
        // The TCP port is chosen first; the UDP socket takes the same number, which another
        // program may hold: a few ports are tried.
        for (int tries = 0; tries < 20 && udp_ < 0; ++tries) {
            close();
            tcp_ = bound(SOCK_STREAM, 0);
            if (tcp_ < 0 || ::listen(tcp_, 64) != 0) continue;
            sockaddr_in chosen{};
            socklen_t size = sizeof chosen;
            ::getsockname(tcp_, reinterpret_cast<sockaddr*>(&chosen), &size);
            port_ = ntohs(chosen.sin_port);
            udp_ = bound(SOCK_DGRAM, port_);
        }
        if (udp_ < 0) {
            close();
            throw std::runtime_error("cannot listen for UDP and TCP on " + address);
        }
        watching_ = std::thread([this] { watch(); });
    }
    ~HostListener() {
        stop_ = true;
        watching_.join();
        close();
    }
    HostListener(const HostListener&) = delete;
    HostListener& operator=(const HostListener&) = delete;

    int port() const { return port_; }
    int datagrams() const { return datagrams_; }
    int connections() const { return connections_; }

private:
    int bound(int type, int port) const {
        const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (fd < 0 || ::inet_pton(AF_INET, address_.c_str(), &address.sin_addr) != 1 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (fd >= 0) ::close(fd);
            return -1;
        }
        return fd;
    }

    void close() {
        for (int* fd : {&tcp_, &udp_}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

    void watch() {
        while (!stop_) {
            pollfd polled[] = {{udp_, POLLIN, 0}, {tcp_, POLLIN, 0}};
            if (::poll(polled, 2, 50) <= 0) continue;
            if (polled[0].revents & POLLIN) {
                char datagram[2048];
                if (::recv(udp_, datagram, sizeof datagram, MSG_DONTWAIT) >= 0) ++datagrams_;
            }
            if (polled[1].revents & POLLIN) {
                const int connection = ::accept4(tcp_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) {
                    ++connections_;
                    ::close(connection);
                }
            }
        }
    }

    std::string address_;
    int tcp_ = -1;
    int udp_ = -1;
    int port_ = 0;
    std::atomic<int> datagrams_ = 0;
    std::atomic<int> connections_ = 0;
    std::atomic<bool> stop_ = false;
    std::thread watching_;
};

}  // namespace nivlet::test
