// The registry of providers; the Oracle provider is registered on first use.
#include "platform/db/Provider.h"

#include "platform/db/DbError.h"
#include "platform/db/OracleProviderInternal.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace db {

// Keeps the table of providers by name and supplies default bodies for statements whose provider
// has none of its own. Describe and ExecuteEach are built on the provider's Open and Execute, fed
// by small bind sources that stand in for the caller's. Option names are ordered here byte by byte
// in lower case, a prefix first, whereas provider names must match exactly.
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
    // Built once, on the first call, even when several threads arrive together.
    static std::map<std::string, std::unique_ptr<Provider>> Providers = [] {
        std::map<std::string, std::unique_ptr<Provider>> Initial;
        std::unique_ptr<Provider> Oracle = MakeOracleProvider();
        // The name is read before the pointer is moved into the map.
        std::string Name = Oracle->Name();
        Initial.emplace(Name, std::move(Oracle));
        return Initial;
    }();
    return Providers;
}

namespace {

/// Another source's element as element 0, for running one element alone.
class OneElement : public BindSource {
public:
    OneElement(const BindSource& Binds, int64_t Element) : Binds_(Binds), Element_(Element) {}
    // Ignores the element asked for, so Execute, which reads element 0, gets Element_.
    BindValue Value(size_t ParamIndex, int64_t /*Element*/) const override {
        return Binds_.Value(ParamIndex, Element_);
    }

private:
    const BindSource& Binds_;
    int64_t Element_;
};

/// Every parameter null.
class NullBinds : public BindSource {
public:
    BindValue Value(size_t /*ParamIndex*/, int64_t /*Element*/) const override { return {}; }
};

} // namespace

int64_t ProviderStatement::EndStream() {
    throw EDatabaseError("No stream is open");
}

std::vector<FieldDef> ProviderStatement::Describe() {
    CursorOptions Options;
    // Only the columns are wanted, so the first fetch is kept to one row.
    Options.FirstFetch = 1;
    std::unique_ptr<ProviderCursor> Cursor = Open(NullBinds(), Options);
    // Copied before Close, since Fields returns a reference into the cursor.
    std::vector<FieldDef> Fields = Cursor->Fields();
    Cursor->Close();
    return Fields;
}

int64_t ProviderStatement::ExecuteEach(const BindSource& Binds, int64_t Iters, int64_t Offset,
                                       int64_t MaxFailures, std::vector<RowFailure>& Failures) {
    int64_t Ran = 0;
    int64_t Failed = 0;
    // Elements that fail or never run keep this -1.
    EachRows_.assign(static_cast<size_t>(std::max<int64_t>(Iters, 0)), -1);
    for (int64_t Element = Offset; Element < Offset + Iters; ++Element) {
        // Tested before each element: a limit of 0 runs nothing, a limit of 2 stops after the
        // second failure.
        if (MaxFailures >= 0 && Failed >= MaxFailures)
            break;
        ++Ran;
        try {
            // With Offset 10, element 12 is stored at index 2.
            EachRows_[static_cast<size_t>(Element - Offset)] = Execute(OneElement(Binds, Element));
        } catch (const EDatabaseError& Error) {
            // After a lost connection or a cancel the remaining elements must not run, so the
            // error ends the whole call.
            if (Error.IsConnectionLost() || Error.IsCancelled())
                throw;
            // The failure carries the element's index in the binds, not counted from Offset.
            Failures.push_back({Element, std::current_exception()});
            ++Failed;
        }
    }
    return Ran;
}

void RegisterProvider(std::unique_ptr<Provider> Item) {
    std::string Name = Item->Name();
    Registry()[Name] = std::move(Item);
}

// The registry keeps ownership; the pointer is valid until a provider of the same name replaces
// this one.
Provider* FindProvider(const std::string& Name) {
    auto Found = Registry().find(Name);
    return Found == Registry().end() ? nullptr : Found->second.get();
}

} // namespace db
