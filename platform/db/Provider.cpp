// The registry of providers; the Oracle provider is registered on first use.
#include "platform/db/Provider.h"

#include "platform/db/OracleProviderInternal.h"

#include <cctype>
#include <mutex>

namespace db {

bool NoCaseLess::operator()(const std::string& Left, const std::string& Right) const {
    size_t Size = std::min(Left.size(), Right.size());
    for (size_t Pos = 0; Pos < Size; ++Pos) {
        int A = std::tolower(static_cast<unsigned char>(Left[Pos]));
        int B = std::tolower(static_cast<unsigned char>(Right[Pos]));
        if (A != B)
            return A < B;
    }
    return Left.size() < Right.size();
}

static std::map<std::string, std::unique_ptr<Provider>>& Registry() {
    static std::map<std::string, std::unique_ptr<Provider>> Providers = [] {
        std::map<std::string, std::unique_ptr<Provider>> Initial;
        std::unique_ptr<Provider> Oracle = MakeOracleProvider();
        std::string Name = Oracle->Name();
        Initial.emplace(Name, std::move(Oracle));
        return Initial;
    }();
    return Providers;
}

void RegisterProvider(std::unique_ptr<Provider> Item) {
    std::string Name = Item->Name();
    Registry()[Name] = std::move(Item);
}

Provider* FindProvider(const std::string& Name) {
    auto Found = Registry().find(Name);
    return Found == Registry().end() ? nullptr : Found->second.get();
}

} // namespace db
