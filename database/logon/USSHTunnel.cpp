// The SSH tunnel a database logon can route its connection through, and the maker that provides it.
#include "database/logon/USSHTunnel.h"

#include "platform/base/Error.h"

#include <utility>

namespace {

/// Stands in while no SSH layer has registered its tunnel: a logon that asks for SSH fails
/// plainly instead of silently connecting without the tunnel.
class TUnavailableSSHTunnel : public TSSHTunnel {
public:
    void Connect() override { throw EKestrova("SSH tunneling is not available in this build."); }
    void Disconnect() override {}
    bool Connected() const override { return false; }
};

} // namespace

static TSSHTunnelMaker& RegisteredMaker() {
    static TSSHTunnelMaker Maker;
    return Maker;
}

TSSHTunnelMaker SetSSHTunnelMaker(TSSHTunnelMaker Maker) {
    TSSHTunnelMaker Previous = std::move(RegisteredMaker());
    RegisteredMaker() = std::move(Maker);
    return Previous;
}

std::unique_ptr<TSSHTunnel> CreateSSHTunnel() {
    if (RegisteredMaker()) {
        if (auto Tunnel = RegisteredMaker()())
            return Tunnel;
    }
    return std::make_unique<TUnavailableSSHTunnel>();
}
