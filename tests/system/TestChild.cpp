// A child process with scripted behaviour, started by the child-process tests.
//   exit3                 "out" on stdout, "err" on stderr, exit status 3
//   sleep SECONDS         print "ready", sleep, then exit 0
//   ignore-term SECONDS   ignore SIGTERM, print "ready", then sleep
//   echo                  copy stdin to stdout until end of file
//   first-read            print "eof" when the first read of stdin sees end of file, else "data"
//   flood BYTES           write BYTES bytes to stdout and to stderr, alternating in small pieces
//   lines                 write "a\n\nb\r\nc" to stdout, a piece at a time
//   grandchild MODE       start a grandchild that holds stdout open and sleeps 30 s, then exit 0;
//                         MODE is "plain", "ignore-term" (it ignores SIGTERM) or "setsid"
//                         (it also leaves the process group)
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t sent = ::write(fd, data, size);
        if (sent <= 0) std::exit(9);
        data += sent;
        size -= static_cast<size_t>(sent);
    }
}

void writeText(int fd, const std::string& text) { writeAll(fd, text.data(), text.size()); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    std::string mode = argv[1];
    double seconds = argc > 2 ? std::atof(argv[2]) : 0;

    if (mode == "exit3") {
        writeText(1, "out");
        writeText(2, "err");
        return 3;
    }
    if (mode == "sleep" || mode == "ignore-term") {
        if (mode == "ignore-term") ::signal(SIGTERM, SIG_IGN);
        writeText(1, "ready\n");
        ::usleep(static_cast<useconds_t>(seconds * 1e6));
        return 0;
    }
    if (mode == "echo") {
        char buffer[65536];
        ssize_t count;
        while ((count = ::read(0, buffer, sizeof buffer)) > 0) writeAll(1, buffer, static_cast<size_t>(count));
        return 0;
    }
    if (mode == "first-read") {
        char byte;
        writeText(1, ::read(0, &byte, 1) == 0 ? "eof" : "data");
        return 0;
    }
    if (mode == "flood") {
        size_t total = static_cast<size_t>(seconds);
        std::vector<char> piece(4096);
        for (size_t done = 0; done < total; done += piece.size()) {
            size_t size = std::min(piece.size(), total - done);
            std::memset(piece.data(), 'o', size);
            writeAll(1, piece.data(), size);
            std::memset(piece.data(), 'e', size);
            writeAll(2, piece.data(), size);
        }
        return 0;
    }
    if (mode == "lines") {
        for (const char* piece : {"a\n", "\nb\r", "\nc"}) {
            writeText(1, piece);
            ::usleep(20000);
        }
        return 0;
    }
    if (mode == "grandchild" && argc > 2) {
        std::string kind = argv[2];
        pid_t pid = ::fork();
        if (pid == 0) {
            if (kind == "ignore-term") ::signal(SIGTERM, SIG_IGN);
            if (kind == "setsid") ::setsid();
            ::sleep(30);
            return 0;
        }
        writeText(1, "parent done");
        return 0;
    }
    return 64;
}
