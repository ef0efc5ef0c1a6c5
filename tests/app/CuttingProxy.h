// A proxy of the test's own on 127.0.0.1, between KestrovaCmd and a server: it passes every byte
// both ways until the test has it keep a database answer from the client and cut the connection,
// or freeze as a peer that is gone without a word.
#pragma once

#include "tests/database/SshTestServer.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>

namespace runfaults {

class CuttingProxy : public sshtest::LoopbackServer {
public:
    /// Database: the server speaks the stand-in's protocol, so that its answers can be told
    /// apart; otherwise (an SSH server) the bytes are only passed on.
    CuttingProxy(int TargetPort, bool Database) : Target_(TargetPort), Database_(Database) {
        Start("127.0.0.1", "proxy");
    }
    ~CuttingProxy() override { Stop(); }

    /// The next answer of the server whose command tag starts with Tag ("COMMIT", "TRUNCATE
    /// TABLE") never reaches the client: the proxy reads on until the server is ready for the
    /// next statement (its work done, a commit made), then closes both connections.
    void CutAtAnswer(const std::string& Tag) {
        std::lock_guard<std::mutex> Hold(Lock_);
        CutTag_ = Tag;
    }
    bool HasCut() const { return Cut_; }

    /// Once the client has sent Bytes in all, nothing more is read or passed on either way and the
    /// connections stay open: to the client, a peer that is gone.
    void FreezeAfter(int64_t Bytes) { FreezeAt_ = Bytes; }
    bool Frozen() const { return Frozen_; }

    /// The bytes the server has sent through the proxy, over all its connections.
    int64_t ServerBytes() const { return FromServerTotal_; }
    /// The bytes the client has sent through the proxy, over all its connections.
    int64_t ClientBytes() const { return SentByClient_; }

    /// The client's bytes are passed on at about BytesPerSecond: a server that takes its data
    /// slowly, though it reads.
    void PaceClient(int64_t BytesPerSecond) { Pace_ = BytesPerSecond; }

    /// (An SSH server.) The server's bytes reach the client up to the end of its key exchange (its
    /// NEWKEYS, the last packet in the clear), no further: an SSH server that stops answering
    /// once the keys are agreed. Frozen() holds once the client has sent its first packet under
    /// the new keys, which opens its authentication.
    void FreezeAfterKeyExchange() { AtKeyExchange_ = true; }

private:
    /// Where the clear start of one side of an SSH connection ends: its version line, then
    /// packets (a length, the padding's length, the type) up to and with its NEWKEYS (21).
    static size_t EndOfKeyExchange(const std::string& Stream) {
        const size_t Version = Stream.find("SSH-");
        const size_t LineEnd = Version == std::string::npos ? Version : Stream.find('\n', Version);
        if (LineEnd == std::string::npos)
            return std::string::npos;
        for (size_t Packet = LineEnd + 1; Stream.size() - Packet >= 6;) {
            uint32_t Length = 0;
            for (size_t Byte = 0; Byte < 4; ++Byte)
                Length = (Length << 8) | static_cast<unsigned char>(Stream[Packet + Byte]);
            if (Stream.size() - Packet < 4 + size_t{Length})
                break;
            if (static_cast<unsigned char>(Stream[Packet + 5]) == 21)
                return Packet + 4 + Length;
            Packet += 4 + size_t{Length};
        }
        return std::string::npos;
    }

    void Serve(int Client) override {
        const int Server = sshtest::ConnectLoopback(Target_);
        if (Server < 0)
            return;
        // A fixed receive buffer: once frozen, the client's data stays in its own socket.
        const int Buffer = 32 * 1024;
        setsockopt(Client, SOL_SOCKET, SO_RCVBUF, &Buffer, sizeof Buffer);
        std::string FromServer;   // received, not yet passed on (a message not yet whole)
        bool FirstByte = true;    // an answer to an encryption request is one byte
        bool Withholding = false; // the cut answer is kept; reading on to its end
        char Chunk[65536];
        // The clear starts of both sides, while the key exchange is watched.
        std::string ClientStart, ServerStart;
        size_t ClientKeysEnd = std::string::npos, ServerKeysEnd = std::string::npos;
        size_t ServerPassed = 0;
        while (!Stop_) {
            if (Frozen_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            pollfd Wait[2] = {{Client, POLLIN, 0}, {Server, POLLIN, 0}};
            if (poll(Wait, 2, 100) <= 0)
                continue;
            if (Wait[0].revents != 0 && !Withholding) {
                // Paced: at most a twentieth of a second's bytes, then a twentieth of a second's
                // pause for a whole piece, less in proportion for less. A short message (the
                // logon's many) passes at once; a long value at the pace.
                const int64_t Pace = Pace_;
                const size_t Take =
                    Pace > 0 ? std::clamp<size_t>(static_cast<size_t>(Pace / 20), 1, sizeof Chunk)
                             : sizeof Chunk;
                const ssize_t Count = recv(Client, Chunk, Take, 0);
                if (Count <= 0 ||
                    send(Server, Chunk, static_cast<size_t>(Count), MSG_NOSIGNAL) != Count)
                    break;
                if (Pace > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(
                        50000 * static_cast<int64_t>(Count) / static_cast<int64_t>(Take)));
                if ((SentByClient_ += Count) >= FreezeAt_) {
                    Frozen_ = true;
                    continue;
                }
                if (AtKeyExchange_) {
                    if (ClientKeysEnd == std::string::npos) {
                        ClientStart.append(Chunk, static_cast<size_t>(Count));
                        ClientKeysEnd = EndOfKeyExchange(ClientStart);
                    }
                    if (ClientKeysEnd != std::string::npos &&
                        static_cast<size_t>(SentByClient_) > ClientKeysEnd) {
                        Frozen_ = true;
                        continue;
                    }
                }
            }
            if (Wait[1].revents == 0)
                continue;
            const ssize_t Count = recv(Server, Chunk, sizeof Chunk, 0);
            if (Count <= 0)
                break;
            FromServerTotal_ += Count;
            if (!Database_ && AtKeyExchange_) {
                // Only what the key exchange needs reaches the client; the rest is kept.
                if (ServerKeysEnd == std::string::npos) {
                    ServerStart.append(Chunk, static_cast<size_t>(Count));
                    ServerKeysEnd = EndOfKeyExchange(ServerStart);
                }
                const size_t Passable = std::min(ServerStart.size(), ServerKeysEnd) - ServerPassed;
                if (Passable > 0 && send(Client, ServerStart.data() + ServerPassed, Passable,
                                         MSG_NOSIGNAL) != static_cast<ssize_t>(Passable))
                    break;
                ServerPassed += Passable;
                continue;
            }
            if (!Database_) {
                if (send(Client, Chunk, static_cast<size_t>(Count), MSG_NOSIGNAL) != Count)
                    break;
                continue;
            }
            FromServer.append(Chunk, static_cast<size_t>(Count));
            // Whole messages: a type byte, then a length that counts itself and the body.
            size_t Whole = 0;
            bool Ready = false;
            while (Whole < FromServer.size()) {
                if (FirstByte && (FromServer[Whole] == 'N' || FromServer[Whole] == 'S')) {
                    FirstByte = false;
                    ++Whole;
                    continue;
                }
                FirstByte = false;
                if (FromServer.size() - Whole < 5)
                    break;
                uint32_t Length = 0;
                for (int Byte = 1; Byte <= 4; ++Byte)
                    Length = (Length << 8) | static_cast<unsigned char>(FromServer[Whole + Byte]);
                if (FromServer.size() - Whole < 1 + Length)
                    break;
                const char Type = FromServer[Whole];
                if (Type == 'C' && !Withholding) {
                    std::lock_guard<std::mutex> Hold(Lock_);
                    if (!CutTag_.empty() &&
                        FromServer.compare(Whole + 5, CutTag_.size(), CutTag_) == 0) {
                        CutTag_.clear();
                        // What came before the answer still reaches the client.
                        if (Whole > 0 && send(Client, FromServer.data(), Whole, MSG_NOSIGNAL) !=
                                             static_cast<ssize_t>(Whole))
                            break;
                        FromServer.erase(0, Whole);
                        Whole = 0;
                        Withholding = true;
                    }
                }
                Whole += 1 + Length;
                if (Withholding && Type == 'Z') {
                    Ready = true;
                    break;
                }
            }
            if (Ready)
                break;
            if (!Withholding && Whole > 0) {
                if (send(Client, FromServer.data(), Whole, MSG_NOSIGNAL) !=
                    static_cast<ssize_t>(Whole))
                    break;
                FromServer.erase(0, Whole);
            }
        }
        if (Withholding)
            Cut_ = true;
        // The client sees the connection end; the server finds its client gone.
        shutdown(Client, SHUT_RDWR);
        close(Server);
    }

    int Target_ = 0;
    bool Database_ = false;
    std::mutex Lock_;
    std::string CutTag_;
    std::atomic<bool> Cut_{false};
    std::atomic<bool> Frozen_{false};
    std::atomic<bool> AtKeyExchange_{false};
    std::atomic<int64_t> FreezeAt_{INT64_MAX};
    std::atomic<int64_t> SentByClient_{0};
    std::atomic<int64_t> Pace_{0};
    std::atomic<int64_t> FromServerTotal_{0};
};

} // namespace runfaults
