// An authenticated SSH client session over libssh, with the server's host key checked against an
// OpenSSH known_hosts file.
#include "platform/ssh/SshSession.h"

#include "platform/base/NetworkProbes.h"
#include "platform/base/StopRequest.h"

#include <libssh/libssh.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <string_view>
#include <sys/socket.h>
#include <thread>

namespace ssh {

namespace {

// Opens and closes one libssh client session and decides whether the server's host key may be
// used. Open drives the private steps in a fixed order on the shared Handle_: connect, probe
// settings for the socket, host key check, then logon; an exception from one of them closes the
// session before it reaches the caller. The free functions above the class code turn a public key
// into what the check and its messages need: fingerprint, bit length and a match against @revoked
// lines. Connect and logon run non-blocking against their own deadlines and switch the session
// back to blocking when they finish.
struct KeyDeleter {
    void operator()(ssh_key Key) const { ssh_key_free(Key); }
};
using KeyPtr = std::unique_ptr<ssh_key_struct, KeyDeleter>;

} // namespace

// Copies the message because libssh keeps the text inside the session, so it has to be fetched
// before Close() frees the handle. A null handle or an empty message gives the fixed text, so an
// error never ends in a bare colon.
static std::string LibsshError(ssh_session Handle) {
    const char* Text = Handle ? ssh_get_error(Handle) : nullptr;
    return Text && *Text ? std::string(Text) : std::string("unknown SSH error");
}

// Serves the error messages only; libssh gets host and port as separate options.
static std::string HostAndPort(const ClientSettings& Settings) {
    return Settings.Host + ":" + std::to_string(Settings.Port);
}

// --- Host key facts
// -------------------------------------------------------------------------------

static std::string DecodeBase64(const std::string& Text) {
    // The position of a character in this string is its 6-bit value: 'A' is 0, 'a' is 26, '/' is
    // 63.
    static constexpr std::string_view Alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string Bytes;
    uint32_t Buffer = 0;
    int Bits = 0;
    for (char Char : Text) {
        size_t Value = Alphabet.find(Char);
        if (Value == std::string_view::npos)
            continue; // padding and line breaks
        // Old bits shifted out at the top don't matter, since at most 12 low bits are still unread
        // here. "TWFu" has the values 19, 22, 5 and 46: after 'W' there are 12 bits, the upper 8
        // give 77 ('M') and 4 stay for the next byte; 'F' completes 'a' and 'u' completes 'n'.
        Buffer = (Buffer << 6) | static_cast<uint32_t>(Value);
        Bits += 6;
        if (Bits >= 8) {
            Bits -= 8;
            Bytes.push_back(static_cast<char>((Buffer >> Bits) & 0xFF));
        }
    }
    return Bytes;
}

// Reads one length-prefixed string of an SSH key blob; false when the blob is too short.
static bool ReadBlobString(const std::string& Blob, size_t& Offset, std::string& Out) {
    // The first test keeps the unsigned subtraction in the second from wrapping round.
    if (Offset > Blob.size() || Blob.size() - Offset < 4)
        return false;
    uint32_t Length = 0;
    // The length is big-endian: 00 00 00 07 announces the seven bytes of "ssh-rsa".
    for (int Index = 0; Index < 4; ++Index)
        Length = (Length << 8) | static_cast<unsigned char>(Blob[Offset + Index]);
    Offset += 4;
    // Compares with what is left instead of adding Length to Offset, so a huge announced length
    // can't overflow. Offset already stands behind the prefix when this fails, so a caller must
    // give the blob up after false.
    if (Blob.size() - Offset < Length)
        return false;
    Out = Blob.substr(Offset, Length);
    Offset += Length;
    return true;
}

// Counts from the highest set bit. SSH puts a zero byte before a number whose top bit is set, so a
// 2048-bit modulus comes as 257 bytes: the zero is skipped and 256 * 8 = 2048 remains. For 01 00
// 01 the count starts at 24 and the seven clear bits above the 1 bring it to 17.
static int BitLength(const std::string& BigEndian) {
    size_t First = 0;
    while (First < BigEndian.size() && BigEndian[First] == 0)
        ++First;
    if (First == BigEndian.size())
        return 0;
    int Bits = static_cast<int>((BigEndian.size() - First) * 8);
    // Ends because the byte at First isn't zero, so a set bit reaches the top within seven shifts.
    for (unsigned char Top = static_cast<unsigned char>(BigEndian[First]); (Top & 0x80) == 0;
         Top <<= 1)
        --Bits;
    return Bits;
}

// The modulus (RSA) or prime (DSA) length of the key, from its public blob; 0 when it can't be
// read.
static int IntegerKeyBits(ssh_key Key, int FieldIndex) {
    char* Base64 = nullptr;
    if (ssh_pki_export_pubkey_base64(Key, &Base64) != SSH_OK || !Base64)
        return 0;
    std::string Blob = DecodeBase64(Base64);
    // libssh allocated the text, so it is released with libssh's own function, as soon as the
    // decoded copy exists.
    ssh_string_free_char(Base64);
    size_t Offset = 0;
    std::string Field;
    // The fields have no index, so each one before the wanted one has to be read to find where the
    // next starts. Field is overwritten every time and ends up holding number FieldIndex, counted
    // from 0.
    for (int Index = 0; Index <= FieldIndex; ++Index) {
        if (!ReadBlobString(Blob, Offset, Field))
            return 0;
    }
    return BitLength(Field);
}

// Only RSA and DSA lengths vary from key to key and are read from the blob; for the elliptic curve
// types the type itself fixes the size. 0 stands for an unknown length.
static int KeyBits(ssh_key Key) {
    switch (ssh_key_type(Key)) {
    case SSH_KEYTYPE_RSA:
    case SSH_KEYTYPE_RSA1:
    case SSH_KEYTYPE_RSA_CERT01:
        return IntegerKeyBits(Key, /*FieldIndex=*/2); // type, e, n
    case SSH_KEYTYPE_DSS:
    case SSH_KEYTYPE_DSS_CERT01:
        return IntegerKeyBits(Key, /*FieldIndex=*/1); // type, p, ...
    case SSH_KEYTYPE_ECDSA_P256:
    case SSH_KEYTYPE_ECDSA_P256_CERT01:
    case SSH_KEYTYPE_SK_ECDSA:
    case SSH_KEYTYPE_SK_ECDSA_CERT01:
    case SSH_KEYTYPE_ED25519:
    case SSH_KEYTYPE_ED25519_CERT01:
    case SSH_KEYTYPE_SK_ED25519:
    case SSH_KEYTYPE_SK_ED25519_CERT01:
        return 256;
    case SSH_KEYTYPE_ECDSA_P384:
    case SSH_KEYTYPE_ECDSA_P384_CERT01:
        return 384;
    case SSH_KEYTYPE_ECDSA_P521:
    case SSH_KEYTYPE_ECDSA_P521_CERT01:
        return 521;
    // This type doesn't say which curve the key is on, so no size can be given.
    case SSH_KEYTYPE_ECDSA:
    case SSH_KEYTYPE_UNKNOWN:
        return 0;
    }
    // Reached for a type value that has no case above, such as one a newer libssh adds.
    return 0;
}

static std::string Sha256Fingerprint(ssh_key Key) {
    unsigned char* Hash = nullptr;
    size_t HashLength = 0;
    if (ssh_get_publickey_hash(Key, SSH_PUBLICKEY_HASH_SHA256, &Hash, &HashLength) != SSH_OK)
        return std::string();
    char* Text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, Hash, HashLength);
    // Freed before Text is tested, so the hash is released on both ways out.
    ssh_clean_pubkey_hash(&Hash);
    if (!Text)
        return std::string();
    std::string Result(Text);
    ssh_string_free_char(Text);
    return Result;
}

// The line number of an "@revoked" entry of the known_hosts file that holds this key, or 0.
// Such a key is refused for every host, as OpenSSH does, whatever other lines accept it.
static size_t RevokedKeyLine(const std::string& KnownHostsFile, ssh_key Key) {
    char* Encoded = nullptr;
    if (ssh_pki_export_pubkey_base64(Key, &Encoded) != SSH_OK || !Encoded)
        return 0;
    const std::string Blob(Encoded);
    ssh_string_free_char(Encoded);
    // A file that can't be opened, such as one not created yet, yields no lines, and the result is
    // 0.
    std::ifstream File(KnownHostsFile, std::ios::binary);
    std::string Line;
    size_t Number = 0;
    while (std::getline(File, Line)) {
        ++Number;
        std::istringstream Fields(Line);
        std::string Marker, Hosts, Type, KeyText;
        // Reading by fields skips leading blanks and accepts tabs as well as spaces. Empty lines,
        // comments and ordinary entries fail one of the two tests.
        if (!(Fields >> Marker) || Marker != "@revoked")
            continue;
        // Hosts and Type are read only to get to the key, and are not compared. Text after the key
        // is ignored.
        if (Fields >> Hosts >> Type >> KeyText && KeyText == Blob)
            return Number;
    }
    return 0;
}

// --- Session
// --------------------------------------------------------------------------------------

Session::Session() = default;

Session::~Session() {
    Close();
}

// Resetting Handle_ makes a second call do nothing, which the destructor and the failure path of
// Open() rely on.
void Session::Close() {
    if (!Handle_)
        return;
    if (ssh_is_connected(Handle_))
        ssh_disconnect(Handle_);
    ssh_free(Handle_);
    Handle_ = nullptr;
}

void Session::Open(const ClientSettings& Settings, const UnknownHostKeyHandler& OnUnknownKey) {
    // Comes before the checks, so even unusable settings leave the object closed rather than on
    // its earlier session.
    Close();
    if (Settings.Host.empty())
        throw Error("Can not connect to SSH server: no host name is given.");
    if (Settings.Port <= 0 || Settings.Port > 65535)
        throw Error("Can not connect to SSH server " + HostAndPort(Settings) +
                    ": the port is out of range.");
    if (Settings.KnownHostsFile.empty())
        throw Error("Can not connect to SSH server " + HostAndPort(Settings) +
                    ": no known_hosts file is set.");
    // A pipe or device there would hold the logon in open() or read() for ever.
    if (struct stat Info{};
        stat(Settings.KnownHostsFile.c_str(), &Info) == 0 && !S_ISREG(Info.st_mode))
        throw Error("Can not connect to SSH server " + HostAndPort(Settings) +
                    ": the known_hosts file " + Settings.KnownHostsFile +
                    " is not a regular file.");

    Handle_ = ssh_new();
    if (!Handle_)
        throw Error("Can not connect to SSH server " + HostAndPort(Settings) + ": out of memory.");
    try {
        // Only the settings given here count: no ~/.ssh/config, no system-wide known hosts.
        bool ProcessConfig = false;
        // Zero and negative timeouts fall back to 15 seconds. The variable is a long because
        // libssh reads this option through a pointer to long.
        long Timeout = Settings.TimeoutSeconds > 0 ? Settings.TimeoutSeconds : 15;
        unsigned int Port = static_cast<unsigned int>(Settings.Port);
        // Database protocols trade small requests and answers: don't let Nagle delay them.
        int NoDelay = 1;
        // libssh takes the values as untyped pointers, so each variable must have exactly the type
        // its option expects; the compiler can't catch a mismatch. An empty user is not passed on,
        // which leaves libssh to its default, the local user name. The first option that fails
        // ends the chain, so the error text belongs to that one.
        if (ssh_options_set(Handle_, SSH_OPTIONS_PROCESS_CONFIG, &ProcessConfig) != SSH_OK ||
            ssh_options_set(Handle_, SSH_OPTIONS_HOST, Settings.Host.c_str()) != SSH_OK ||
            ssh_options_set(Handle_, SSH_OPTIONS_PORT, &Port) != SSH_OK ||
            (!Settings.User.empty() &&
             ssh_options_set(Handle_, SSH_OPTIONS_USER, Settings.User.c_str()) != SSH_OK) ||
            ssh_options_set(Handle_, SSH_OPTIONS_TIMEOUT, &Timeout) != SSH_OK ||
            ssh_options_set(Handle_, SSH_OPTIONS_NODELAY, &NoDelay) != SSH_OK ||
            ssh_options_set(Handle_, SSH_OPTIONS_KNOWNHOSTS, Settings.KnownHostsFile.c_str()) !=
                SSH_OK ||
            ssh_options_set(Handle_, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") != SSH_OK)
            throw Error("Can not connect to SSH server " + HostAndPort(Settings) + ": " +
                        LibsshError(Handle_));

        // The order matters: the socket exists only once connected, and the host key has to be
        // accepted before Authenticate() sends a password to that server.
        ConnectUnlessStopped(Settings, Timeout);
        KeepAlive(ssh_get_fd(Handle_));
        CheckHostKey(Settings, OnUnknownKey);
        Authenticate(Settings, Timeout);
    } catch (...) {
        // The exception already holds its own copy of libssh's message, so freeing the session
        // here loses nothing.
        Close();
        throw;
    }
}

void Session::ConnectUnlessStopped(const ClientSettings& Settings, long TimeoutSeconds) {
    // Step by step, so that a stop asked meanwhile gives the connect up at once rather than
    // after the timeout (a server that takes the connection and never answers).
    ssh_set_blocking(Handle_, 0);
    // The steady clock keeps the wait right when the system time is changed meanwhile.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TimeoutSeconds);
    // In non-blocking mode this returns SSH_AGAIN until the connection and key exchange are done,
    // and the same call is repeated to carry them on.
    int Result = ssh_connect(Handle_);
    while (Result == SSH_AGAIN) {
        if (ProcessStopSignal().load() != 0)
            throw Error("Can not connect to SSH server " + HostAndPort(Settings) +
                        ": the connect was given up, the run was asked to stop.");
        if (std::chrono::steady_clock::now() >= Deadline)
            throw Error("Can not connect to SSH server " + HostAndPort(Settings) +
                        ": no answer within " + std::to_string(TimeoutSeconds) + " seconds.");
        // The descriptor is negative while there is no socket to wait on; a short sleep then keeps
        // the loop from spinning.
        const socket_t Socket = ssh_get_fd(Handle_);
        if (Socket >= 0) {
            pollfd Ready{Socket, POLLIN, 0};
            // Waits at most 100 ms, which bounds how late a stop or the deadline is noticed. The
            // result isn't needed: after data, a timeout or a signal the next step is the same
            // ssh_connect().
            poll(&Ready, 1, 100);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Result = ssh_connect(Handle_);
    }
    // The throws in the loop skip this, which does no harm because Open() closes the session then.
    ssh_set_blocking(Handle_, 1);
    if (Result != SSH_OK)
        throw Error("Can not connect to SSH server " + HostAndPort(Settings) + ": " +
                    LibsshError(Handle_));
}

void Session::KeepAlive(int Socket) {
    // A server that is gone (a host switched off, a dropped route) is noticed within about three
    // minutes: an idle connection is probed, and data never acknowledged ends it. A live server
    // that is slow answers the probes, and is waited for.
    netprobe::Apply(Socket, netprobe::FromEnvironment());
}

void Session::CheckHostKey(const ClientSettings& Settings,
                           const UnknownHostKeyHandler& OnUnknownKey) {
    ssh_key RawKey = nullptr;
    if (ssh_get_server_publickey(Handle_, &RawKey) != SSH_OK || !RawKey)
        throw Error("SSH server " + HostAndPort(Settings) +
                    " sent no host key: " + LibsshError(Handle_));
    // Owns the key from here on, so the many throws below release it.
    KeyPtr Key(RawKey);

    // Filled in before any verdict, because the refusals quote the fingerprint and key type as
    // well as the handler.
    HostKeyInfo Info;
    Info.Host = Settings.Host;
    Info.Port = Settings.Port;
    const char* TypeName = ssh_key_type_to_char(ssh_key_type(Key.get()));
    Info.KeyType = TypeName ? TypeName : "unknown";
    Info.Fingerprint = Sha256Fingerprint(Key.get());
    Info.Bits = KeyBits(Key.get());

    // Has to come before the lookup below, whose OK case returns at once.
    if (const size_t Line = RevokedKeyLine(Settings.KnownHostsFile, Key.get()))
        throw Error("REVOKED HOST KEY: the host key of SSH server " + HostAndPort(Settings) + " (" +
                    Info.Fingerprint + ") is marked @revoked in the known_hosts file " +
                    Settings.KnownHostsFile + " (line " + std::to_string(Line) +
                    "); the connection is refused.");

    switch (ssh_session_is_known_server(Handle_)) {
    case SSH_KNOWN_HOSTS_OK:
        return;
    case SSH_KNOWN_HOSTS_CHANGED:
        // Possibly someone in the middle: never replace the recorded key on our own.
        throw Error(
            "The host key of SSH server " + HostAndPort(Settings) +
            " has changed since it was accepted (now " + Info.Fingerprint +
            "); the connection is refused. If the change is expected, remove the old key from " +
            Settings.KnownHostsFile + ".");
    // Refused like a changed key and not passed to the handler, since the host already has a
    // recorded key that this one doesn't match.
    case SSH_KNOWN_HOSTS_OTHER:
        throw Error(
            "SSH server " + HostAndPort(Settings) + " offered a " + Info.KeyType +
            " host key, but a key of another type was accepted for it before; the connection is "
            "refused. If the change is expected, remove the old key from " +
            Settings.KnownHostsFile + ".");
    // Either the file doesn't exist yet or it has no entry for this host. Both mean a first
    // contact, and the handler decides.
    case SSH_KNOWN_HOSTS_NOT_FOUND:
    case SSH_KNOWN_HOSTS_UNKNOWN:
        break;
    case SSH_KNOWN_HOSTS_ERROR:
        throw Error("Can not check the host key of SSH server " + HostAndPort(Settings) + ": " +
                    LibsshError(Handle_));
    }

    // An empty handler counts as a refusal; it is tested first because calling an empty
    // std::function throws.
    if (!OnUnknownKey || !OnUnknownKey(Info))
        throw Error("The host key of SSH server " + HostAndPort(Settings) + " (" +
                    Info.Fingerprint + ") was not accepted: it is not in the known_hosts file " +
                    Settings.KnownHostsFile +
                    ", and a run without a window cannot accept a new key. Add the key to that "
                    "file once its fingerprint is checked, for example with \"ssh-keyscan -p " +
                    std::to_string(Settings.Port) + " " + Settings.Host + " >> " +
                    Settings.KnownHostsFile + "\", or log on in the window and accept it there.");
    // Written before the logon, so an accepted key stays recorded even if the password is then
    // refused. If it can't be written, the session isn't used.
    if (ssh_session_update_known_hosts(Handle_) != SSH_OK)
        throw Error("Can not record the host key of SSH server " + HostAndPort(Settings) + " in " +
                    Settings.KnownHostsFile + ": " + LibsshError(Handle_));
}

void Session::Authenticate(const ClientSettings& Settings, long TimeoutSeconds) {
    // Kept in one place because a non-blocking logon is continued by repeating the same call with
    // the same arguments. The null user name makes libssh take the one set in Open().
    const auto Try = [&] {
        switch (Settings.Auth) {
        case AuthKind::Password:
            return ssh_userauth_password(Handle_, nullptr, Settings.Password.c_str());
        case AuthKind::PublicKey:
            return ssh_userauth_publickey_auto(Handle_, nullptr, nullptr);
        }
        // Reached only if Auth holds a value outside the enumeration.
        return static_cast<int>(SSH_AUTH_ERROR);
    };
    const std::string Whose =
        "SSH authentication of user \"" + Settings.User + "\" at " + HostAndPort(Settings);
    // Step by step, as the connect: a server that stopped answering must neither hold a stop nor
    // pass, once the session's timeout is over, for one that refused the password.
    ssh_set_blocking(Handle_, 0);
    // A deadline of its own: connect and logon may each take the full timeout, so with 15 seconds
    // Open() can wait about 30, besides the time the handler takes.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TimeoutSeconds);
    int Result = Try();
    while (Result == SSH_AUTH_AGAIN) {
        if (ProcessStopSignal().load() != 0)
            throw Error(Whose + " was given up, the run was asked to stop.");
        if (std::chrono::steady_clock::now() >= Deadline)
            throw Error(Whose + " timed out: the SSH server gave no answer within " +
                        std::to_string(TimeoutSeconds) + " seconds.");
        pollfd Ready{ssh_get_fd(Handle_), POLLIN, 0};
        poll(&Ready, 1, 100);
        Result = Try();
    }
    // Whoever takes the session through Handle() after a successful Open() gets it in blocking
    // mode.
    ssh_set_blocking(Handle_, 1);
    // Everything else is a failure, including a partial success where the server asks for a
    // further method.
    if (Result == SSH_AUTH_SUCCESS)
        return;
    const char* Text = ssh_get_error(Handle_);
    std::string Reason = Text && *Text ? std::string(Text) : std::string("access denied");
    throw Error(Whose + " failed: " + Reason);
}

} // namespace ssh
