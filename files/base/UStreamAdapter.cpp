// A stream wrapper that reports how much of its target has been read or written, in percent.
#include "files/base/UStreamAdapter.h"

#include <algorithm>

TStreamAdapter::TStreamAdapter(std::unique_ptr<TStream> Target, int64_t Size)
    : FTarget(std::move(Target)) {
    FTarget->SetSize(Size);
    FTarget->SetPosition(0);
}

int64_t TStreamAdapter::Read(void* Buffer, int64_t Count) {
    int64_t Done = FTarget->Read(Buffer, Count);
    Progress();
    return Done;
}

int64_t TStreamAdapter::Write(const void* Buffer, int64_t Count) {
    int64_t Done = FTarget->Write(Buffer, Count);
    Progress();
    return Done;
}

int64_t TStreamAdapter::Seek(int64_t Offset, TSeekOrigin Origin) {
    return FTarget->Seek(Offset, Origin);
}

int64_t TStreamAdapter::GetSize() {
    return FTarget->GetSize();
}

void TStreamAdapter::SetSize(int64_t Size) {
    FTarget->SetSize(Size);
}

void TStreamAdapter::Progress() {
    const int64_t Size = FTarget->GetSize();
    // An unknown size (0) reports 0 until the end: no division by zero.
    FPercent =
        Size > 0 ? static_cast<int32_t>(std::min<int64_t>(FTarget->GetPosition() * 100 / Size, 100))
                 : 0;
    if (OnProgress)
        OnProgress(*this, FPercent);
}
