#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace tz_test
{
/** A one-connection-at-a-time HTTP server on 127.0.0.1 with an ephemeral port that answers every request with
    one canned reply, or holds the connection open without answering (a stalling server). */
class LoopbackHttpServer
{
public:
    /** Serves `reply` (a whole HTTP response) to every request, `delayMs` after the request arrived; an empty
        reply stalls instead. */
    explicit LoopbackHttpServer (std::string reply, int delayMs = 0) : response (std::move (reply)), delay (delayMs)
    {
        listener = socket (AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = 0;
        bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        listen (listener, 8);

        socklen_t length = sizeof (address);
        getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
        port = ntohs (address.sin_port);

        worker = std::thread ([this] { serve(); });
    }

    ~LoopbackHttpServer()
    {
        stopping = true;
        worker.join();
        close (listener);
    }

    /** The server's base URL, e.g. "http://127.0.0.1:40123". */
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string (port); }

    /** How many requests arrived so far. */
    int requestCount() const { return requests.load(); }

    /** A whole HTTP response with the given status line and body. */
    static std::string makeResponse (const std::string& status, const std::string& body,
                                     const std::string& extraHeaders = {})
    {
        return "HTTP/1.1 " + status +
               "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string (body.size()) +
               "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    }

    /** A whole HTTP response whose body, already in the transfer coding `coding` (e.g. "gzip"), is sent in chunks
        of 16 KiB under `Transfer-Encoding: <coding>, chunked`. */
    static std::string makeChunkedResponse (const std::string& status, const std::string& codedBody,
                                            const std::string& coding)
    {
        auto text = "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nTransfer-Encoding: " + coding +
                    ", chunked\r\nConnection: close\r\n\r\n";
        constexpr size_t chunkBytes = 16 * 1024;
        for (size_t start = 0; start < codedBody.size(); start += chunkBytes)
        {
            const auto piece = codedBody.substr (start, chunkBytes);
            char size[32];
            std::snprintf (size, sizeof (size), "%zx\r\n", piece.size());
            text += size + piece + "\r\n";
        }
        return text + "0\r\n\r\n";
    }

    /** A port on 127.0.0.1 that nothing listens on. */
    static int findClosedPort()
    {
        const auto probe = socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        bind (probe, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        socklen_t length = sizeof (address);
        getsockname (probe, reinterpret_cast<sockaddr*> (&address), &length);
        close (probe);
        return ntohs (address.sin_port);
    }

private:
    bool waitReadable (int fd)
    {
        pollfd entry{fd, POLLIN, 0};
        while (!stopping)
            if (poll (&entry, 1, 20) > 0)
                return true;
        return false;
    }

    void serve()
    {
        while (waitReadable (listener))
        {
            const auto connection = accept (listener, nullptr, nullptr);
            if (connection < 0)
                continue;

            std::string request;
            char buffer[1024];
            while (request.find ("\r\n\r\n") == std::string::npos && waitReadable (connection))
            {
                const auto n = recv (connection, buffer, sizeof (buffer), 0);
                if (n <= 0)
                    break;
                request.append (buffer, static_cast<size_t> (n));
            }

            ++requests;

            if (response.empty())
            {
                // Stall: keep the connection open and silent until the server is destroyed.
                while (waitReadable (connection))
                    if (recv (connection, buffer, sizeof (buffer), 0) <= 0)
                        break;
            }
            else
            {
                for (int waited = 0; waited < delay && !stopping; waited += 10)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                send (connection, response.data(), response.size(), MSG_NOSIGNAL);
            }

            shutdown (connection, SHUT_RDWR);
            close (connection);
        }
    }

    const std::string response;
    const int delay;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> requests{0};
    std::thread worker;
};
} // namespace tz_test
